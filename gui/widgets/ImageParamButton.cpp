/*
 * Turns clicks and held keys into single steps of a parameter. SetPushed is the centre of it:
 * pushing opens a gesture on the control, and releasing optionally steps and then closes it, so
 * the pushed look and the open gesture go together. The mouse and key handlers decide only when to
 * push and whether a release counts. Resets by mouse use a gesture of their own and never push.
 */
#include "gui/widgets/ImageParamButton.h"

#include "gui/widgets/ButtonInput.h"

namespace Velto::DataModel::GUIWidgets
{

using Controls::IParamControl;

CButtonUserControl::CButtonUserControl(GUI::IMouseTarget* mouseDelegate, GUI::IKeyboardTarget* keyDelegate,
                                       GUI::CLightWidget& widget, IParamControl& control,
                                       CPushableWidgetState& state)
    : m_mouseDelegate(mouseDelegate), m_keyDelegate(keyDelegate), m_widget(widget), m_control(control),
      m_state(state)
{
}

bool CButtonUserControl::IsShownPushed() const
{
    return m_state.Get() == PushableWidget::kPushed;
}

void CButtonUserControl::SetPushed(bool pushed, bool commit)
{
    // Keeps StartCapture and StopCapture paired: a repeated key-down opens no second gesture, and
    // a release after the button was already un-pushed closes nothing.
    if (pushed == IsShownPushed())
        return;
    if (pushed)
    {
        m_control.StartCapture();
    }
    else
    {
        // The step comes before StopCapture so that the change belongs to the gesture.
        if (commit)
            Step();
        m_control.StopCapture();
    }
    m_state.SetPushed(pushed);
}

void CButtonUserControl::Step()
{
    // A continuous parameter (or a single position) has no next position to go to.
    const int n = static_cast<int>(static_cast<float>(m_control.GetPositionsCount()));
    if (n <= 1)
        return;
    const float steps = static_cast<float>(n - 1);
    // Rounds to the nearest position before moving on. With 5 positions, 0.5 gives 0.5 * 4 + 0.5 =
    // 2.5, index 2, and the next position is 3 / 4 = 0.75. From index 4, the last, it goes back to
    // 0 or, without looping, stays put.
    const int index = static_cast<int>(static_cast<double>(steps) * m_control.GetPosition() + 0.5);
    if (index < n - 1)
        m_control.SetPosition(static_cast<float>(index + 1) / steps);
    else if (m_loop)
        m_control.SetPosition(0.0);
}

// Shared by the single press and the second press of a double click. The reset branch leaves the
// button un-pushed, so the release that follows finds nothing to undo and does not step.
void CButtonUserControl::Press(const GUI::IMouseEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    if (event.IsModifierKeyPressed(m_resetModifier))
    {
        m_control.StartCapture();
        m_control.ResetToDefault();
        m_control.StopCapture();
    }
    else
    {
        SetPushed(true, false);
    }
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonDown(event);
}

void CButtonUserControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    Press(event);
}

void CButtonUserControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    // Away from the widget the release closes the gesture without a step.
    SetPushed(false, m_widget.IsMouseOver());
    // Cleared so that a later mouse enter does not reopen a gesture nobody is holding.
    m_pushedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonUp(event);
}

void CButtonUserControl::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    // The second click of a double click arrives only as this event: it steps like a click.
    Press(event);
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    // The release half follows at once. If Press took the reset branch, this does nothing and the
    // default stays in place.
    SetPushed(false, m_widget.IsMouseOver());
    m_pushedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
    {
        m_mouseDelegate->OnLeftButtonUp(CButtonReleaseEvent(event));
        m_mouseDelegate->OnLeftDoubleClick(event);
    }
}

void CButtonUserControl::OnRightButtonDown(const GUI::IMouseEvent& event)
{
    // This gesture stays open until the right button comes up, unlike the reset-modifier click,
    // which closes its own at once.
    m_control.StartCapture();
    m_control.ResetToDefault();
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnRightButtonDown(event);
}

void CButtonUserControl::OnRightButtonUp(const GUI::IMouseEvent& event)
{
    m_control.StopCapture();
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnRightButtonUp(event);
}

void CButtonUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    // Has to be read before SetPushed clears the state it asks about.
    m_pushedWhenLeft = IsShownPushed();
    if (m_pushedWhenLeft)
        SetPushed(false, false);
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseLeave(event);
}

void CButtonUserControl::OnMouseEnter(const GUI::IEvent& event)
{
    // Coming back with the button still held pushes it again and opens a new gesture; the earlier
    // one was closed on leaving.
    if (IsShownPushed() != m_pushedWhenLeft)
        SetPushed(m_pushedWhenLeft, false);
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseEnter(event);
}

bool CButtonUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    // Only the lower-case letter is taken; other characters are left to the key delegate.
    if (IsButtonHoldKey(event.GetKeyCode()) ||
        (event.GetKeyCode() == GUI::kKeyCharacter && event.GetCharacter() == 'd'))
        return true;
    return m_keyDelegate != nullptr && m_keyDelegate->AcceptsKeyEvent(event);
}

void CButtonUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (event.GetKeyCode() == GUI::kKeyCharacter && event.GetCharacter() == 'd')
        m_control.ResetToDefault();
    else if (IsButtonHoldKey(event.GetKeyCode()))
    {
        // Marks the push as held by a key, so that OnFocusLost cancels this kind and leaves a push
        // by the mouse alone.
        m_keyHeld = true;
        SetPushed(true, false);
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyDown(event);
}

void CButtonUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (IsButtonHoldKey(event.GetKeyCode()))
    {
        m_keyHeld = false;
        // Commits wherever the pointer is, as a key release has no place on the screen.
        SetPushed(false, true);
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyUp(event);
}

void CButtonUserControl::OnFocusLost(const GUI::IEvent& event)
{
    // Un-pushes without committing and closes the gesture, which would otherwise stay open with no
    // key-up to end it.
    if (m_keyHeld)
    {
        m_keyHeld = false;
        SetPushed(false, false);
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnFocusLost(event);
}

// The graphics take the control for the frame and the state for the image, the same two objects
// the user control changes, so both sides work from shared data.
CGUIImageParamButton::CGUIImageParamButton(ICaptureParam& param)
    : m_control(param), m_state(*this), m_graphics(m_control, m_state),
      m_userControl(nullptr, nullptr, *this, m_control, m_state)
{
    SetFocusable(true);
    ConnectGraphics();
}

CGUIImageParamButton::~CGUIImageParamButton()
{
    // Disconnects while m_graphics still exists; members are destroyed only after this body.
    DisconnectGraphics();
}

// Steps exactly like the image button, but its graphics need neither the parameter nor the pushed
// state.
CGUIInvisibleParamButton::CGUIInvisibleParamButton(ICaptureParam& param)
    : m_control(param), m_state(*this), m_userControl(nullptr, nullptr, *this, m_control, m_state)
{
    SetFocusable(true);
    ConnectGraphics();
}

CGUIInvisibleParamButton::~CGUIInvisibleParamButton()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
