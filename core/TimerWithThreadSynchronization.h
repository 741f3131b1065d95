#pragma once

// Takes ticks from a timer that runs on one thread and delivers them on the thread of an invoker.
// While the target thread is busy at most one delivery per timer is outstanding: further ticks are
// skipped, and a new delivery is posted only on every 17th tick.
//
// Deliveries already posted when a timer is removed, or when this object is destroyed, arrive as
// no-ops: each carries a liveness token that the destructor revokes.
//
// Threads: `AddTimer`, `RemoveTimer`, the destructor and the deliveries run on the target
// invoker's thread; the adapters' ticks run on the underlying timer's thread.

#include "core/CriticalSection.h"
#include "core/TimerProvider.h"

#include <memory>
#include <unordered_map>

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

class IThreadInvoker;

class CTimerWithThreadSynchronization : public ITimerProvider
{
public:
    static constexpr std::int32_t kMaxSkippedTicks = 16;

    CTimerWithThreadSynchronization(ITimerProvider* provider, IThreadInvoker* target);
    ~CTimerWithThreadSynchronization() override;

    CTimerWithThreadSynchronization(const CTimerWithThreadSynchronization&) = delete;
    CTimerWithThreadSynchronization& operator=(const CTimerWithThreadSynchronization&) = delete;

    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override;
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override;

    // Target thread: runs the command when it is still registered.
    void DeliverTimer(Velto::Core::ICommand* command);

    class CThreadSyncCommandAdapter;

private:
    struct CLiveness;
    class CDelivery;

    ITimerProvider* m_provider; // not owned
    IThreadInvoker* m_target;   // not owned
    std::unordered_map<Velto::Core::ICommand*, CThreadSyncCommandAdapter*> m_adapters; // adapters owned
    std::shared_ptr<CLiveness> m_liveness;
};

} // namespace Velto::System
