/*
 * Turns mouse and key events into a pushed look and into runs of one action. Press and SetPushed
 * are the two halves of a click: the action runs in the first with execute on mouse down,
 * otherwise in the second, and then only if the pointer is over the widget. Mouse leave and enter
 * suspend and restore the push between them. The widget base ties the enabled state to the action,
 * and each concrete button finishes its setup through Start.
 */
#include "gui/widgets/ImageActionButton.h"

#include "datamodel/CustomActionWrapper.h"
#include "gui/widgets/ButtonInput.h"

namespace Velto::DataModel::GUIWidgets
{

CActionButtonUserControl::CActionButtonUserControl(GUI::IMouseTarget* mouseDelegate,
                                                   GUI::IKeyboardTarget* keyDelegate,
                                                   GUI::CLightWidget& widget, CActionControl& control,
                                                   CPushableWidgetState& state)
    : m_mouseDelegate(mouseDelegate), m_keyDelegate(keyDelegate), m_widget(widget), m_control(control),
      m_state(state)
{
}

bool CActionButtonUserControl::IsShownPushed() const
{
    return m_state.Get() == PushableWidget::kPushed;
}

// The capture calls stay paired even when the control has no action; the gesture is then empty.
void CActionButtonUserControl::Run()
{
    m_control.StartCapture();
    if (IConstAction* action = m_control.GetAction())
        action->Execute();
    m_control.StopCapture();
}

// Ends a click. A release that finds the button not shown pushed returns early, which is why
// letting go outside after a mouse leave runs nothing. The state changes before Run, so the action
// executes with the button already released.
void CActionButtonUserControl::SetPushed(bool pushed, bool overWidget)
{
    if (pushed == IsShownPushed())
        return;
    m_state.SetPushed(pushed);
    if (pushed || !overWidget || m_executeOnMouseDown)
        return;
    Run();
}

bool CActionButtonUserControl::RunsOnRightClick() const
{
    // dynamic_cast of a null pointer gives null, so a missing action and one of another kind both
    // answer false.
    const auto* wrapper = dynamic_cast<const CCustomActionWrapper*>(m_control.GetAction());
    return wrapper != nullptr && wrapper->GetCustomAction() != nullptr &&
           wrapper->GetCustomAction()->OpensContextMenu();
}

// The push half shared by both mouse buttons; `forward` picks which press the delegate hears. The
// delegate is told before the action runs.
void CActionButtonUserControl::Press(const GUI::IMouseEvent& event, Forward forward)
{
    if (!IsShownPushed())
        m_state.SetPushed(true);
    if (m_mouseDelegate != nullptr)
        (m_mouseDelegate->*forward)(event);
    if (m_executeOnMouseDown)
        Run();
}

void CActionButtonUserControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    Press(event, &GUI::IMouseTarget::OnLeftButtonDown);
}

void CActionButtonUserControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    SetPushed(false, m_widget.IsMouseOver());
    // Forgets a push remembered by a mouse leave; otherwise the next mouse enter would push the
    // button with nothing holding it.
    m_pushedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnLeftButtonUp(event);
}

void CActionButtonUserControl::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    // The second press of a double click arrives only as this event: it runs like a click.
    Press(event, &GUI::IMouseTarget::OnLeftButtonDown);
    SetPushed(false, m_widget.IsMouseOver());
    m_pushedWhenLeft = false;
    if (m_mouseDelegate != nullptr)
    {
        // The delegate sees a complete second click, press then release, before the double click
        // itself.
        m_mouseDelegate->OnLeftButtonUp(CButtonReleaseEvent(event));
        m_mouseDelegate->OnLeftDoubleClick(event);
    }
}

void CActionButtonUserControl::OnRightButtonDown(const GUI::IMouseEvent& event)
{
    // Decided once at the press and kept until the release, so both halves agree even if the
    // control's action changes in between.
    m_rightPress = RunsOnRightClick();
    if (m_rightPress)
        Press(event, &GUI::IMouseTarget::OnRightButtonDown);
    else if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnRightButtonDown(event);
}

void CActionButtonUserControl::OnRightButtonUp(const GUI::IMouseEvent& event)
{
    if (m_rightPress)
    {
        m_rightPress = false;
        SetPushed(false, m_widget.IsMouseOver());
        m_pushedWhenLeft = false;
    }
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnRightButtonUp(event);
}

void CActionButtonUserControl::OnMouseLeave(const GUI::IEvent& event)
{
    // Remembered before the state is cleared, for OnMouseEnter to restore. The state is set
    // directly, not through SetPushed, so leaving cannot run the action.
    m_pushedWhenLeft = IsShownPushed();
    if (m_pushedWhenLeft)
        m_state.SetPushed(false);
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseLeave(event);
}

void CActionButtonUserControl::OnMouseEnter(const GUI::IEvent& event)
{
    if (IsShownPushed() != m_pushedWhenLeft)
        m_state.SetPushed(m_pushedWhenLeft);
    if (m_mouseDelegate != nullptr)
        m_mouseDelegate->OnMouseEnter(event);
}

bool CActionButtonUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (event.GetKeyCode() == GUI::kKeyReturn)
        return true;
    return m_keyDelegate != nullptr && m_keyDelegate->AcceptsKeyEvent(event);
}

void CActionButtonUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (event.GetKeyCode() == GUI::kKeyReturn && !IsShownPushed())
        m_state.SetPushed(true);
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyDown(event);
}

void CActionButtonUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    // A Return release without a push shown, such as one whose press went to another widget, runs
    // nothing.
    if (event.GetKeyCode() == GUI::kKeyReturn && IsShownPushed())
    {
        m_state.SetPushed(false);
        if (!m_executeOnMouseDown)
            Run();
    }
    if (m_keyDelegate != nullptr)
        m_keyDelegate->OnKeyUp(event);
}

CActionButtonBase::CActionButtonBase(IConstAction& action)
    : m_control(action), m_state(*this), m_userControl(nullptr, nullptr, *this, m_control, m_state)
{
}

// The graphics are a member of the derived class and do not exist yet while the base constructor
// runs, so each derived constructor calls this.
void CActionButtonBase::Start()
{
    SetFocusable(true);
    ConnectGraphics();
    m_control.GetEventProvider().AddListener(m_enableCommand);
    // The listener only reacts to later events; this call takes over the state the action has now.
    UpdateEnabled();
}

CActionButtonBase::~CActionButtonBase()
{
    // The command points back at this widget, so it must not stay registered after the widget is
    // gone.
    m_control.GetEventProvider().DetachListener(&m_enableCommand);
}

void CActionButtonBase::UpdateEnabled()
{
    SetEnabled(m_control.IsEnabled());
}

CGUIImageActionButton::CGUIImageActionButton(IConstAction& action)
    : CActionButtonBase(action), m_graphics(GetPushableState())
{
    Start();
}

CGUIImageActionButton::~CGUIImageActionButton()
{
    // Done here rather than in the base destructor, which runs after m_graphics has been
    // destroyed.
    DisconnectGraphics();
}

CGUIInvisibleActionButton::CGUIInvisibleActionButton(IConstAction& action) : CActionButtonBase(action)
{
    Start();
}

CGUIInvisibleActionButton::~CGUIInvisibleActionButton()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
