/*
 * Queues commands under one lock and runs them in order of arrival when the timer provider calls
 * Execute, holding a second lock for the whole batch. Synchronous calls bypass the queue, so they
 * can overtake work queued earlier.
 */
#include "core/ThreadInvokerSerializer.h"

#include "core/TimerProvider.h"

namespace Velto::System
{

CThreadInvokerSerializer::CThreadInvokerSerializer(IThreadInvoker* target, ITimerProvider* provider,
                                                   std::int32_t refreshMilliseconds)
    : m_provider(provider), m_target(target), m_refreshTime(refreshMilliseconds)
{
}

CThreadInvokerSerializer::~CThreadInvokerSerializer()
{
    // Left registered, the provider would tick a destroyed object.
    Stop();
    Clear();
}

bool CThreadInvokerSerializer::InvokeSync(Velto::Core::ICommand* command, bool owned)
{
    if (m_target)
        return m_target->InvokeSync(command, owned);
    if (owned)
        delete command;
    return false;
}

bool CThreadInvokerSerializer::InvokeAsync(Velto::Core::ICommand* command, bool owned)
{
    if (command == nullptr)
        return false;
    Velto::Core::CAutoLock guard(m_queueLock);
    m_queue.emplace_back(command, owned ? Velto::Core::kOwned : Velto::Core::kBorrowed);
    return true;
}

bool CThreadInvokerSerializer::IsInvokerThread() const
{
    return m_target != nullptr && m_target->IsInvokerThread();
}

void CThreadInvokerSerializer::Start()
{
    m_started.store(true);
    if (m_provider)
        m_provider->AddTimer(m_refreshTime, this);
}

void CThreadInvokerSerializer::Stop()
{
    // The exchange lets only the first of several calls unregister the tick, so the destructor may
    // stop an already stopped object.
    if (!m_started.exchange(false))
        return;
    // The false keeps the provider from deleting this object, which is its own tick command.
    if (m_provider)
        m_provider->RemoveTimer(this, false);
}

void CThreadInvokerSerializer::SetRefreshTime(std::int32_t milliseconds)
{
    if (milliseconds == m_refreshTime)
        return;
    m_refreshTime = milliseconds;
    if (m_started.load() && m_provider)
    {
        m_provider->RemoveTimer(this, false);
        m_provider->AddTimer(m_refreshTime, this);
    }
}

void CThreadInvokerSerializer::Clear()
{
    Velto::Core::CAutoLock runGuard(m_runLock);
    // Declared after the run guard, so the commands are destroyed while the run lock is still held
    // and no batch can start meanwhile.
    std::deque<Velto::Core::TOwnership<Velto::Core::ICommand>> discarded;
    {
        Velto::Core::CAutoLock queueGuard(m_queueLock);
        discarded.swap(m_queue);
    }
    // Owned commands go with `discarded`, outside the queue lock.
}

void CThreadInvokerSerializer::Execute()
{
    Velto::Core::CAutoLock runGuard(m_runLock);
    // Checked before each command: if one of them calls Stop, the rest stays queued for a later
    // Start.
    while (m_started.load())
    {
        // Lives for one round, so an owned command is deleted before the next one is taken. If A
        // queues C while B waits, this tick runs A, B, C.
        Velto::Core::TOwnership<Velto::Core::ICommand> entry;
        {
            Velto::Core::CAutoLock queueGuard(m_queueLock);
            if (m_queue.empty())
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        entry->Execute();
    }
}

} // namespace Velto::System
