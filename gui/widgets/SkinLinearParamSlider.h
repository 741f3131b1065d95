#pragma once

// The image slider of skins: a track, its covered part up to the position and a thumb that the
// user drags, or a press anywhere on the track that jumps there first. Dragging follows the
// pixels of the track: every resize of the track sets the mouse pixel range and the keyboard step
// count to the usable track length (less both margins), replacing an explicit SetPixelRange.
// The images follow the widget state (disabled, normal, focused, hovered); the pushable state is
// pushed from the left press to the release.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamKnobControls.h"
#include "gui/widgets/PushableWidgetState.h"
#include "gui/widgets/SkinParamLinearMeterGraphics.h"

namespace Velto::DataModel::GUIWidgets
{

// The knob's mouse handling with a jump to the pressed point of the track.
class CParamSliderMouseTarget final : public CParamKnobMouseControl
{
public:
    CParamSliderMouseTarget(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                            Controls::IParamControl& control, CPushableWidgetState* pushState,
                            CSkinParamLinearMeterGraphicsBase& graphics);

    // A press off the thumb without the reset modifier moves the position there, then drags.
    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;

private:
    CSkinParamLinearMeterGraphicsBase& m_graphics;
};

class CSkinLinearParamSlider : public GUI::CLightWidget
{
public:
    // The parameter is borrowed.
    explicit CSkinLinearParamSlider(ICaptureParam& param);
    ~CSkinLinearParamSlider() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }

    // The track's direction and the drag direction together.
    void SetHorizontal(bool horizontal);
    void SetPixelRange(int pixels);
    // The usable track length becomes the pixel range and the step count.
    virtual void UpdatePixelRange();

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CSkinParamLinearSliderGraphics& GetSliderGraphics() { return m_graphics; }
    CParamSliderMouseTarget& GetMouseControl() { return m_mouse; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_keyboard; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CSkinParamLinearSliderGraphics m_graphics;
    CParamSliderMouseTarget m_mouse;
    CParamKnobKeyboardControl m_keyboard;
    Core::TCommand<CSkinLinearParamSlider> m_rangeCommand{this, &CSkinLinearParamSlider::UpdatePixelRange};
};

} // namespace Velto::DataModel::GUIWidgets
