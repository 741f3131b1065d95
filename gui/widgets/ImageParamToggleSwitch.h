#pragma once

// The momentary switch of skins: while the left button (or Return, an arrow or a page key) holds
// it, its parameter sits at the top of its range and the switch shows itself pushed; on release
// the parameter returns to the bottom of its range. Each hold is one gesture. Dragging out of a
// held switch releases it, dragging back in presses it again. Key repeats do nothing more, and a
// switch that loses the keyboard focus while a key holds it is released (the key-up then goes to
// another widget).
//
// The image switch shows one image per pushable state; the invisible twin draws nothing and is
// hit over its whole rectangle. Both have 2 positions after construction.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/InvisibleWidgetGraphics.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/PushableImageWidgetGraphics.h"
#include "gui/widgets/PushableWidgetState.h"

namespace Velto::DataModel::GUIWidgets
{

class CToggleSwitchUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    // Everything borrowed; the delegates, when given, receive every event after the control.
    CToggleSwitchUserControl(GUI::IMouseTarget* mouseDelegate, GUI::IKeyboardTarget* keyDelegate,
                             GUI::CLightWidget& widget, Controls::IParamControl& control,
                             CPushableWidgetState& state);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

    bool IsPressed() const { return m_pressed; }

private:
    void Press();
    void Release();

    GUI::IMouseTarget* m_mouseDelegate;
    GUI::IKeyboardTarget* m_keyDelegate;
    GUI::CLightWidget& m_widget;
    bool m_pressed = false;
    bool m_pressedWhenLeft = false;
    bool m_keyHeld = false;
    Controls::IParamControl& m_control;
    CPushableWidgetState& m_state;
};

class CGUIImageParamToggleSwitch : public GUI::CLightWidget
{
public:
    // The parameter is borrowed (the skin model's placeholder until the link binds it).
    explicit CGUIImageParamToggleSwitch(ICaptureParam& param);
    ~CGUIImageParamToggleSwitch() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_userControl; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_userControl; }

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CPushableImageWidgetGraphics& GetImageGraphics() { return m_graphics; }
    CToggleSwitchUserControl& GetUserControl() { return m_userControl; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CPushableImageWidgetGraphics m_graphics;
    CToggleSwitchUserControl m_userControl;
};

class CGUIInvisibleParamToggleSwitch : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamToggleSwitch(ICaptureParam& param);
    ~CGUIInvisibleParamToggleSwitch() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_userControl; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_userControl; }

    Controls::CParamControl& GetControl() { return m_control; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CToggleSwitchUserControl& GetUserControl() { return m_userControl; }

private:
    Controls::CParamControl m_control;
    CPushableWidgetState m_state;
    CInvisibleWidgetGraphics m_graphics;
    CToggleSwitchUserControl m_userControl;
};

} // namespace Velto::DataModel::GUIWidgets
