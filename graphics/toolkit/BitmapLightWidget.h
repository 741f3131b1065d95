#pragma once

// The light widget that shows a picture: it owns one image graphics and hands it out as its
// graphics. Its creator sets the image, draw mode and size on GetImageGraphics(); the widget
// follows through the graphics' redraw and size events. GUI thread only.

#include "graphics/ImageGraphics.h"
#include "gui/LightWidget.h"

namespace Velto::GUI::LightWidgets
{

class CBitmapLightWidget : public CLightWidget
{
public:
    CBitmapLightWidget();
    ~CBitmapLightWidget() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_image; }
    using CLightWidget::GetGraphics;
    Graphics::CImageGraphics& GetImageGraphics() { return m_image; }

private:
    // Hit-testable: the widget takes the mouse where its picture does.
    Graphics::CImageGraphics m_image{true};
};

} // namespace Velto::GUI::LightWidgets
