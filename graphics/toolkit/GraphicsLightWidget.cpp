#include "graphics/toolkit/GraphicsLightWidget.h"

namespace Velto::GUI::LightWidgets
{

CGraphicsLightWidget::CGraphicsLightWidget(Graphics::I2DGraphics* graphics, std::int32_t ownership)
    : m_graphics(graphics, ownership)
{
    ConnectGraphics();
}

CGraphicsLightWidget::~CGraphicsLightWidget()
{
    // Before the graphics goes (when owned) and so that a borrowed one no longer calls back.
    DisconnectGraphics();
}

} // namespace Velto::GUI::LightWidgets
