/*
 * Binds a push button to an action control: two relays listen to the control's events and copy its
 * enabled state and name into the button.
 */
#include "gui/mac/GUISysActionButton.h"

#include "core/ObjectInfo.h"

namespace Velto::GUI::Widgets
{

CGUISysActionButton::CGUISysActionButton(DataModel::IConstAction& action) : m_control(action)
{
    m_control.GetEventProvider().AddListener(&m_enabledRelay);
    m_control.GetInfoChangedEvent().AddListener(&m_textRelay);
    // The listeners hear only later changes, so the current state is copied once here.
    UpdateEnabled();
    UpdateText();
}

CGUISysActionButton::~CGUISysActionButton()
{
    // The relays are destroyed before m_control, so they must leave its events first.
    m_control.GetEventProvider().DetachListener(&m_enabledRelay);
    m_control.GetInfoChangedEvent().DetachListener(&m_textRelay);
}

void CGUISysActionButton::OnClicked()
{
    if (m_control.IsEnabled())
        m_control.GetAction()->Execute();
}

void CGUISysActionButton::UpdateEnabled()
{
    SetEnabled(m_control.IsEnabled());
}

void CGUISysActionButton::UpdateText()
{
    SetText(m_control.GetAction()->GetInfo().GetName());
}

} // namespace Velto::GUI::Widgets
