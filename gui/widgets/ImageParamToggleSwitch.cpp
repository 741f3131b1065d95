/*
 * Turns clicks and key holds into press and release pairs on one parameter control. Mouse and
 * keyboard handlers meet in Press and Release, whose shared m_pressed flag lets a hold open and
 * close one capture, whichever input began or ended it. A press or release reaches the parameter
 * before the delegate hears of it; both widgets here pass null delegates. The two widgets differ
 * only in their graphics.
 */
#include "gui/widgets/ImageParamToggleSwitch.h"

#include "gui/widgets/ButtonInput.h"

namespace Velto::DataModel::GUIWidgets
{

using Controls::IParamControl;

CToggleSwitchUserControl::CToggleSwitchUserControl(GUI::IMouseTarget* mouseDelegate,
                                                   GUI::IKeyboardTarget* keyDelegate,
                                                   GUI::CLightWidget& widget, IParamControl& control,
                                                   CPushableWidgetState& state)
    : m_mouseDelegate(mouseDelegate), m_keyDelegate(keyDelegate), m_widget(widget), m_control(control),
      m_state(state)
{
}

void CToggleSwitchUserControl::Press()
{
    // Key repeats, or a click while a key already holds the switch, stop here, so no second
    // capture is opened.
    if (m_pressed)
        return;
    m_pressed = true;
    // The capture opens before the write, so the jump to the top belongs to the gesture.
    m_control.StartCapture();
    m_control.SetPosition(1.0);
    m_state.SetPushed(true);
}

void CToggleSwitchUserControl::Release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // The return to the bottom is written while the capture is still open; after StopCapture it
    // would fall outside the gesture.
    m_control.SetPosition(0.0);
    m_control.StopCapture();
    m_state.SetPushed(false);
}

void CToggleSwitchUserControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    Press();
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonDown(event);
}

void CToggleSwitchUserControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    Release();
    // Forget a hold remembered by OnMouseLeave: with the button up, coming back must not press
    // again.
    m_pressedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonUp(event);
}

void CToggleSwitchUserControl::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    // The second click of a double click arrives only as this event: one more short pulse.
    Press();
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonDown(event);
    Release();
    m_pressedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
    {
        // The delegate gets a full second click, down and up, before the double click itself.
        m_mouseDelegate->OnLeftButtonUp(CButtonReleaseEvent(event));
        m_mouseDelegate->OnLeftDoubleClick(event);
    }
}

void CToggleSwitchUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    // Saved before Release clears m_pressed; the other way round a hold could not resume on
    // re-entry.
    m_pressedWhenLeft = m_pressed;
    Release();
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseLeave(event);
}

void CToggleSwitchUserControl::OnMouseEnter(const GUI::IEvent& event)
{
    // After leaving during a hold the saved flag is true and m_pressed false, so Press starts a
    // new gesture.
    if (m_pressedWhenLeft != m_pressed)
    {
        if (m_pressedWhenLeft)
            Press();
        else
            Release();
    }
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseEnter(event);
}

bool CToggleSwitchUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsButtonHoldKey(event.GetKeyCode()))
        return true;
    return m_keyDelegate != nullptr && m_keyDelegate->AcceptsKeyEvent(event);
}

void CToggleSwitchUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsButtonHoldKey(event.GetKeyCode()))
    {
        m_keyHeld = true;
        Press();
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyDown(event);
}

void CToggleSwitchUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsButtonHoldKey(event.GetKeyCode()))
    {
        m_keyHeld = false;
        Release();
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyUp(event);
}

void CToggleSwitchUserControl::OnFocusLost(const GUI::IEvent& event)
{
    // The key-up of a held key now goes to another widget: without this the parameter would stay
    // at the top of its range and its gesture would never end.
    if (m_keyHeld)
    {
        m_keyHeld = false;
        Release();
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnFocusLost(event);
}

CGUIImageParamToggleSwitch::CGUIImageParamToggleSwitch(ICaptureParam& param)
    : m_control(param), m_state(*this), m_graphics(m_state),
      m_userControl(nullptr, nullptr, *this, m_control, m_state)
{
    // Two positions are the 0.0 and 1.0 that Release and Press write.
    m_control.SetPositionsCount(2);
    SetFocusable(true);
    ConnectGraphics();
}

CGUIImageParamToggleSwitch::~CGUIImageParamToggleSwitch()
{
    DisconnectGraphics();
}

CGUIInvisibleParamToggleSwitch::CGUIInvisibleParamToggleSwitch(ICaptureParam& param)
    : m_control(param), m_state(*this), m_userControl(nullptr, nullptr, *this, m_control, m_state)
{
    m_control.SetPositionsCount(2);
    SetFocusable(true);
    ConnectGraphics();
}

CGUIInvisibleParamToggleSwitch::~CGUIInvisibleParamToggleSwitch()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
