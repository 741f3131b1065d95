#include "datamodel/Action.h"

namespace Velto::DataModel
{

CAction::CAction(Core::ICommand* command, std::int32_t owned) : m_command(command, owned) {}

CAction::~CAction()
{
    DeleteRetired();
}

void CAction::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_enabledChanged.Notify();
}

void CAction::Execute()
{
    if (!m_enabled || m_command.GetObject() == nullptr)
        return;
    if (m_runningDepth++ == 0)
        m_runningChanged.Notify();
    // A listener of the first notification may have replaced or dropped the command.
    if (Core::ICommand* command = m_command.GetObject())
        command->Execute();
    if (--m_runningDepth == 0)
    {
        m_runningChanged.Notify();
        if (m_runningDepth == 0)
            DeleteRetired();
    }
}

void CAction::Disconnect()
{
    RetireCommand(nullptr, Core::kBorrowed);
}

void CAction::SetCommand(Core::ICommand* command, std::int32_t owned)
{
    RetireCommand(command, owned);
}

void CAction::RetireCommand(Core::ICommand* replacement, std::int32_t owned)
{
    Core::ICommand* current = m_command.GetObject();
    if (m_runningDepth > 0 && m_command.IsOwned() && current != nullptr && current != replacement)
    {
        // The command may be running further up the stack: delete it after the run.
        m_retired.push_back(m_command.Release());
    }
    m_command.Set(replacement, owned);
}

void CAction::DeleteRetired()
{
    while (!m_retired.empty())
    {
        Core::ICommand* command = m_retired.back();
        m_retired.pop_back();
        delete command;
    }
}

} // namespace Velto::DataModel
