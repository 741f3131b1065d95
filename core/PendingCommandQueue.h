#pragma once

// A locked list of commands to run later, owned by the queue. `RunAll` runs them in order and
// deletes them; commands that a running command pushes on the same thread run in the same pass.
// Whatever is still queued when the queue is destroyed is run and deleted then.
//
// Threads: every operation from any thread. Commands run under the queue's (recursive) lock.

#include "core/CriticalSection.h"

#include <deque>

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

class CPendingCommandQueue
{
public:
    CPendingCommandQueue() = default;
    ~CPendingCommandQueue();

    CPendingCommandQueue(const CPendingCommandQueue&) = delete;
    CPendingCommandQueue& operator=(const CPendingCommandQueue&) = delete;

    // The queue owns the command from now on (a null command is ignored).
    void Push(Velto::Core::ICommand* command);
    // Takes every entry of the command out without deleting it; the caller owns it again.
    void Remove(Velto::Core::ICommand* command);
    void RunAll();
    bool IsEmpty() const;

private:
    mutable CCriticalSection m_lock;
    std::deque<Velto::Core::ICommand*> m_commands; // owned, guarded by m_lock
};

} // namespace Velto::System
