#include "core/TimerWithThreadSynchronization.h"

#include "core/Command.h"
#include "core/ThreadInvoker.h"

namespace Velto::System
{

// Shared by this object and its posted deliveries; `owner` is cleared by the destructor.
struct CTimerWithThreadSynchronization::CLiveness
{
    CCriticalSection lock;
    CTimerWithThreadSynchronization* owner; // guarded by lock
};

class CTimerWithThreadSynchronization::CThreadSyncCommandAdapter : public Velto::Core::ICommand
{
public:
    CThreadSyncCommandAdapter(Velto::Core::ICommand* command, CTimerWithThreadSynchronization* owner)
        : m_command(command), m_owner(owner)
    {
    }

    // Timer thread.
    void Execute() override;

    // Target thread: a delivery arrived.
    void SetReady()
    {
        Velto::Core::CAutoLock guard(m_lock);
        m_ready = true;
    }

private:
    Velto::Core::ICommand* m_command; // not owned
    CTimerWithThreadSynchronization* m_owner;
    bool m_ready = true; // guarded by m_lock
    CCriticalSection m_lock;
    std::int32_t m_skipped = 0; // guarded by m_lock
};

class CTimerWithThreadSynchronization::CDelivery : public Velto::Core::ICommand
{
public:
    CDelivery(std::shared_ptr<CLiveness> liveness, Velto::Core::ICommand* command)
        : m_liveness(std::move(liveness)), m_command(command)
    {
    }

    void Execute() override
    {
        // Held while the command runs, so a destructor on another thread waits for it; the lock is
        // recursive, so the command may destroy the timer itself.
        Velto::Core::CAutoLock guard(m_liveness->lock);
        if (m_liveness->owner)
            m_liveness->owner->DeliverTimer(m_command);
    }

private:
    std::shared_ptr<CLiveness> m_liveness;
    Velto::Core::ICommand* m_command; // not owned
};

void CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::Execute()
{
    {
        Velto::Core::CAutoLock guard(m_lock);
        if (!m_ready && m_skipped < kMaxSkippedTicks)
        {
            ++m_skipped;
            return;
        }
        m_ready = false;
        m_skipped = 0;
    }
    if (m_owner->m_target)
        m_owner->m_target->InvokeAsync(new CDelivery(m_owner->m_liveness, m_command), true);
}

CTimerWithThreadSynchronization::CTimerWithThreadSynchronization(ITimerProvider* provider, IThreadInvoker* target)
    : m_provider(provider), m_target(target), m_liveness(std::make_shared<CLiveness>())
{
    m_liveness->owner = this;
}

CTimerWithThreadSynchronization::~CTimerWithThreadSynchronization()
{
    {
        Velto::Core::CAutoLock guard(m_liveness->lock);
        m_liveness->owner = nullptr;
    }
    // Unregistering waits for a tick in progress, so no adapter is freed while it runs.
    for (auto& [command, adapter] : m_adapters)
    {
        if (m_provider)
            m_provider->RemoveTimer(adapter, true);
        else
            delete adapter;
    }
}

void CTimerWithThreadSynchronization::AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command)
{
    if (command == nullptr)
        return;
    auto [it, inserted] = m_adapters.try_emplace(command, nullptr);
    if (inserted)
        it->second = new CThreadSyncCommandAdapter(command, this);
    if (m_provider)
        m_provider->AddTimer(milliseconds, it->second);
}

void CTimerWithThreadSynchronization::RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand)
{
    auto it = m_adapters.find(command);
    if (it != m_adapters.end())
    {
        CThreadSyncCommandAdapter* adapter = it->second;
        m_adapters.erase(it);
        if (m_provider)
            m_provider->RemoveTimer(adapter, true);
        else
            delete adapter;
    }
    if (deleteCommand)
        delete command;
}

void CTimerWithThreadSynchronization::DeliverTimer(Velto::Core::ICommand* command)
{
    auto it = m_adapters.find(command);
    if (it == m_adapters.end())
        return;
    it->second->SetReady();
    command->Execute();
}

} // namespace Velto::System
