/*
 * Holds commands handed over by Push and runs them in the order they came, deleting each after it
 * has run. One lock guards the list and stays held while RunAll executes the commands. The
 * destructor runs what is still queued rather than dropping it.
 */
#include "core/PendingCommandQueue.h"

#include "core/Command.h"

#include <algorithm>

namespace Velto::System
{

CPendingCommandQueue::~CPendingCommandQueue()
{
    RunAll();
}

void CPendingCommandQueue::Push(Velto::Core::ICommand* command)
{
    if (command == nullptr)
        return;
    Velto::Core::CAutoLock guard(m_lock);
    m_commands.push_back(command);
}

void CPendingCommandQueue::Remove(Velto::Core::ICommand* command)
{
    Velto::Core::CAutoLock guard(m_lock);
    // Takes out repeated entries too, and deletes nothing.
    m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
}

void CPendingCommandQueue::RunAll()
{
    Velto::Core::CAutoLock guard(m_lock);
    while (!m_commands.empty())
    {
        Velto::Core::ICommand* command = m_commands.front();
        m_commands.pop_front();
        command->Execute();
        delete command;
    }
}

bool CPendingCommandQueue::IsEmpty() const
{
    Velto::Core::CAutoLock guard(m_lock);
    return m_commands.empty();
}

} // namespace Velto::System
