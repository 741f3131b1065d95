/*
 * Connects the widget to its image graphics and disconnects before that member is destroyed.
 */
#include "graphics/toolkit/BitmapLightWidget.h"

namespace Velto::GUI::LightWidgets
{

CBitmapLightWidget::CBitmapLightWidget()
{
    ConnectGraphics();
}

CBitmapLightWidget::~CBitmapLightWidget()
{
    DisconnectGraphics();
}

} // namespace Velto::GUI::LightWidgets
