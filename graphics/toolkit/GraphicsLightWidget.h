#pragma once

// A light widget whose picture is any graphics object, owned or borrowed: panels, backgrounds and
// image widgets are built from it. The graphics is fixed for the widget's life. A borrowed graphics
// must outlive the widget; the widget stops listening to it when it goes. GUI thread only.

#include <cstdint>

#include "core/Ownership.h"
#include "gui/LightWidget.h"

namespace Velto::GUI::LightWidgets
{

class CGraphicsLightWidget : public CLightWidget
{
public:
    // The graphics must not be null. ownership: Core::kOwned or Core::kBorrowed.
    CGraphicsLightWidget(Graphics::I2DGraphics* graphics, std::int32_t ownership);
    ~CGraphicsLightWidget() override;

    Graphics::I2DGraphics& GetGraphics() override { return *m_graphics; }
    using CLightWidget::GetGraphics;

private:
    Core::TOwnership<Graphics::I2DGraphics> m_graphics;
};

} // namespace Velto::GUI::LightWidgets
