#pragma once

// What a widget draws: the content a drawing widget hands to its view (GetGraphics). The skin's
// graphics objects and the light-widget adapter implement it.

#include "core/Geometry.h"

namespace Velto::Graphics
{
class IDrawSurface;
class ISimple2DRegion;
} // namespace Velto::Graphics

namespace Velto::GUI
{

class IWidgetGraphics
{
public:
    // Draws what falls into the region (null: everything), in the widget's top-down coordinates.
    virtual void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) = 0;
    virtual bool HitTest(const Core::C2DPoint& point) const = 0;
    // True when the picture lets what lies behind show through.
    virtual bool UsesAlpha() const = 0;
    virtual void SetSize(const Core::C2DSize& size) = 0;
    virtual ~IWidgetGraphics() = default;
};

} // namespace Velto::GUI
