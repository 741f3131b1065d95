/*
 * Keeps two relay commands registered on the current action, one on its enabled event and one on
 * its description event, and moves both when the control is connected to another action.
 */
#include "datamodel/ActionControl.h"

namespace Velto::DataModel
{

CActionControl::CActionControl(IConstAction& action)
{
    Connect(action);
}

CActionControl::~CActionControl()
{
    m_action->GetEventProvider().DetachListener(&m_enabledRelay);
    m_action->GetInfo().GetEventProvider().DetachListener(&m_infoRelay);
}

bool CActionControl::IsEnabled() const
{
    return m_action != nullptr && m_action->IsEnabled();
}

void CActionControl::Connect(IConstAction& action)
{
    // With no previous action, true stands in for its state: first connecting to a disabled action
    // notifies enabled-changed, to an enabled one does not.
    bool wasEnabled = true;
    if (m_action != nullptr)
    {
        wasEnabled = m_action->IsEnabled();
        m_action->GetEventProvider().DetachListener(&m_enabledRelay);
        m_action->GetInfo().GetEventProvider().DetachListener(&m_infoRelay);
    }
    m_action = &action;
    m_action->GetEventProvider().AddListener(&m_enabledRelay);
    m_action->GetInfo().GetEventProvider().AddListener(&m_infoRelay);
    m_actionChanged.Notify();
    if (m_action->IsEnabled() != wasEnabled)
        m_enabledChanged.Notify();
    m_infoChanged.Notify();
}

} // namespace Velto::DataModel
