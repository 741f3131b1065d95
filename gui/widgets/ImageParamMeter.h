#pragma once

// A read-only parameter shown as one frame of a film strip, like a knob without input: level
// meters, indicators, pictures driven by a value. The strip is chosen by the widget's enabled
// state ("image" enabled, "image_disabled" disabled); hover and focus change nothing. The widget
// takes no mouse input unless its placement says otherwise.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/InactiveWidgetState.h"
#include "gui/widgets/ParamFilmStripGraphics.h"
#include "gui/widgets/ParamViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIImageParamMeterGraphics final : public TParamFilmStripGraphics<InactiveWidget::EStateValue>
{
public:
    CGUIImageParamMeterGraphics(Controls::IParamViewer& viewer, const IState& state)
        : TParamFilmStripGraphics(viewer, state, InactiveWidget::kStateValuesCount)
    {
    }
};

class CGUIImageParamMeter : public GUI::CLightWidget
{
public:
    // The parameter is borrowed.
    explicit CGUIImageParamMeter(const IConstCaptureParam& param);
    ~CGUIImageParamMeter() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;

    Controls::CParamViewer& GetViewer() { return m_viewer; }
    CInactiveWidgetState& GetInactiveState() { return m_inactiveState; }
    CGUIImageParamMeterGraphics& GetMeterGraphics() { return m_graphics; }

private:
    Controls::CParamViewer m_viewer;
    CInactiveWidgetState m_inactiveState;
    CGUIImageParamMeterGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
