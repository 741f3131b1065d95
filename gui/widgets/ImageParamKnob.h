#pragma once

// The rotary control of skins: a light widget showing one frame of a film strip chosen by the
// position of a writable parameter. It turns the parameter when dragged (upwards, or left to
// right when horizontal), scrolled or stepped with keys, resets it on a modifier click or a right
// press, and opens the fine-edit dialog on a double click or the "e" key. Its pieces: the
// parameter control, the pushable state (pushed while the left button is down), the film-strip
// graphics and the knob mouse and keyboard controls, destroyed in the reverse order.
//
// After construction it has 2 frames and 2 positions (SetImagesCount).
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamFilmStripGraphics.h"
#include "gui/widgets/ParamKnobControls.h"
#include "gui/widgets/PushableWidgetState.h"
#include "gui/widgets/PushableWidgetStateValue.h"

namespace Velto::DataModel::GUIWidgets
{

class CParamKnobGraphics final : public TParamFilmStripGraphics<PushableWidget::EStateValue>
{
public:
    CParamKnobGraphics(Controls::IParamViewer& viewer, const IState& state)
        : TParamFilmStripGraphics(viewer, state, PushableWidget::kStateValuesCount)
    {
    }
};

class CGUIImageParamKnob : public GUI::CLightWidget
{
public:
    // The parameter is borrowed (usually the skin model's placeholder until the link binds it).
    explicit CGUIImageParamKnob(ICaptureParam& param);
    ~CGUIImageParamKnob() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }

    void SetHorizontalDrag(bool horizontal) { m_mouse.SetHorizontal(horizontal); }
    // Mouse travel in pixels and key steps for the whole range of a continuous parameter.
    void SetPixelRange(int pixels);

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CParamKnobGraphics& GetKnobGraphics() { return m_graphics; }
    CParamKnobMouseControl& GetMouseControl() { return m_mouse; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_keyboard; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CParamKnobGraphics m_graphics;
    CParamKnobMouseControl m_mouse;
    CParamKnobKeyboardControl m_keyboard;
};

} // namespace Velto::DataModel::GUIWidgets
