#include "core/MTEventProvider.h"

#include <thread>

namespace Velto::System
{

using Velto::Core::CEventProvider;
using Velto::Core::ICommand;

void CMTEventProvider::DeliverPendingAndUnlock(bool changingListeners) const
{
    while (true)
    {
        m_rounds.fetch_add(1);
        for (int pending = m_pending.exchange(0); pending > 0; --pending)
            CEventProvider::Notify();
        // Only holders change the round count, so this is the count as this holder leaves.
        const unsigned leftAt = m_rounds.load();
        m_lock.Unlock();
        // A notifier that failed its try-lock before the unlock left its count where this load sees
        // it; one that comes later gets the lock itself, or finds another holder that delivers it.
        if (m_pending.load() == 0)
            return;
        // A thread that only changed listeners lets a notifying thread deliver its own: taking the
        // lock straight back would leave it delivering for as long as another thread keeps notifying.
        if (changingListeners)
            std::this_thread::yield();
        // A round begun after the unlock took every count made before it, ours included.
        if (m_rounds.load() != leftAt || !m_lock.TryLock())
            return;
    }
}

void CMTEventProvider::AddListener(ICommand* listener)
{
    m_lock.Lock();
    CEventProvider::AddListener(listener);
    DeliverPendingAndUnlock(true);
}

void CMTEventProvider::AddListener(ICommand& listener)
{
    AddListener(&listener);
}

void CMTEventProvider::RemoveListener(ICommand*& listener, bool deleteListener)
{
    m_lock.Lock();
    CEventProvider::RemoveListener(listener, deleteListener);
    DeliverPendingAndUnlock(true);
}

void CMTEventProvider::DetachListener(ICommand* listener)
{
    m_lock.Lock();
    CEventProvider::DetachListener(listener);
    DeliverPendingAndUnlock(true);
}

void CMTEventProvider::Notify() const
{
    if (!HasListeners() || !IsEnabled())
        return;
    m_pending.fetch_add(1);
    if (!m_lock.TryLock())
        return; // the holder delivers it
    DeliverPendingAndUnlock(false);
}

} // namespace Velto::System
