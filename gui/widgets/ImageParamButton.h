#pragma once

// The stepping button of skins: each completed click moves a writable parameter to its next
// position, wrapping to the first one unless looping is off. The press opens the gesture and the
// release over the button steps and closes it, so dragging out of a pressed button un-pushes it,
// closes the gesture and steps nothing; dragging back in reopens it. A reset-modifier click or a
// right press resets the parameter to its default without pushing the button. Return and the
// arrow and page keys push it while held and step once on release (all in the same direction);
// "d" resets. Losing the keyboard focus while a key holds it un-pushes it without a step, since
// the key-up then goes to another widget.
//
// The image button shows a film strip whose frame follows the position and whose image follows
// the pushable state; the invisible twin draws nothing and is hit over its whole rectangle.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/InvisibleWidgetGraphics.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/PushableWidgetState.h"

namespace Velto::DataModel::GUIWidgets
{

class CButtonUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    // Everything borrowed; the delegates, when given, receive every event after the control.
    CButtonUserControl(GUI::IMouseTarget* mouseDelegate, GUI::IKeyboardTarget* keyDelegate,
                       GUI::CLightWidget& widget, Controls::IParamControl& control,
                       CPushableWidgetState& state);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

    void SetLoop(bool loop) { m_loop = loop; }
    bool IsLoop() const { return m_loop; }
    // A modifier id (EModifierKey).
    void SetResetModifierKey(int modifier) { m_resetModifier = modifier; }
    int GetResetModifierKey() const { return m_resetModifier; }

private:
    bool IsShownPushed() const;
    // Press (opens the gesture) or release (steps when committed, closes the gesture).
    void SetPushed(bool pushed, bool commit);
    void Step();
    void Press(const GUI::IMouseEvent& event);

    GUI::IMouseTarget* m_mouseDelegate;
    GUI::IKeyboardTarget* m_keyDelegate;
    GUI::CLightWidget& m_widget;
    Controls::IParamControl& m_control;
    CPushableWidgetState& m_state;
    bool m_pushedWhenLeft = false;
    bool m_keyHeld = false;
    bool m_loop = true;
    int m_resetModifier = kModifierOption;
};

class CGUIImageParamButton : public GUI::CLightWidget
{
public:
    // The parameter is borrowed (the skin model's placeholder until the link binds it).
    explicit CGUIImageParamButton(ICaptureParam& param);
    ~CGUIImageParamButton() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_userControl; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_userControl; }

    void SetLoop(bool loop) { m_userControl.SetLoop(loop); }
    bool IsLoop() const { return m_userControl.IsLoop(); }

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CParamKnobGraphics& GetButtonGraphics() { return m_graphics; }
    CButtonUserControl& GetUserControl() { return m_userControl; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CParamKnobGraphics m_graphics;
    CButtonUserControl m_userControl;
};

class CGUIInvisibleParamButton : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamButton(ICaptureParam& param);
    ~CGUIInvisibleParamButton() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_userControl; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_userControl; }

    void SetLoop(bool loop) { m_userControl.SetLoop(loop); }
    bool IsLoop() const { return m_userControl.IsLoop(); }

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CButtonUserControl& GetUserControl() { return m_userControl; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CInvisibleWidgetGraphics m_graphics;
    CButtonUserControl m_userControl;
};

} // namespace Velto::DataModel::GUIWidgets
