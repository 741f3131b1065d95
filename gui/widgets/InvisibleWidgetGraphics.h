#pragma once

// The picture of the invisible skin widgets: nothing is drawn, the area under the widget shows
// through, and every point inside the widget's rectangle takes the mouse, whatever lies under it.
// Its size is 0 x 0 until the layout sizes the widget.
//
// Threads: GUI thread only.

#include "graphics/2DGraphicsBase.h"

namespace Velto::DataModel::GUIWidgets
{

class CInvisibleWidgetGraphics final : public Graphics::C2DGraphicsBase
{
public:
    void Draw(Graphics::IDrawSurface&, const Graphics::ISimple2DRegion*) override {}
    bool HitTest(const Core::C2DPoint& point) override
    {
        const Core::C2DSize size = GetSize();
        return point.GetX() >= 0 && point.GetY() >= 0 && point.GetX() < size.GetWidth() &&
               point.GetY() < size.GetHeight();
    }
    bool UsesAlpha() const override { return true; }
};

} // namespace Velto::DataModel::GUIWidgets
