#pragma once

// A read-only parameter shown as a bar: a track, its covered part up to the position and a
// cursor (thumb) at the position. No input of its own; mouse-insensitive unless its placement
// says otherwise. Disabled, it shows its "_disabled" images.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/ParamViewer.h"
#include "gui/widgets/SkinParamLinearMeterGraphics.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIImageParamLinearMeter : public GUI::CLightWidget
{
public:
    // The parameter is borrowed.
    explicit CGUIImageParamLinearMeter(const IConstCaptureParam& param);
    ~CGUIImageParamLinearMeter() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;

    Controls::CParamViewer& GetViewer() { return m_viewer; }
    CGUIImageParamLinearMeterGraphics& GetMeterGraphics() { return m_graphics; }

private:
    Controls::CParamViewer m_viewer;
    CGUIImageParamLinearMeterGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
