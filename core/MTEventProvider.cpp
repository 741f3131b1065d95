#include "core/MTEventProvider.h"

namespace Velto::System
{

using Velto::Core::CEventProvider;
using Velto::Core::ICommand;

void CMTEventProvider::DeliverPendingAndUnlock() const
{
    while (true)
    {
        for (int pending = m_pending.exchange(0); pending > 0; --pending)
            CEventProvider::Notify();
        m_lock.Unlock();
        // A notifier that failed its try-lock before the unlock left its count where this load sees
        // it; one that comes later gets the lock itself, or finds another holder that delivers it.
        if (m_pending.load() == 0 || !m_lock.TryLock())
            return;
    }
}

void CMTEventProvider::AddListener(ICommand* listener)
{
    m_lock.Lock();
    CEventProvider::AddListener(listener);
    DeliverPendingAndUnlock();
}

void CMTEventProvider::AddListener(ICommand& listener)
{
    AddListener(&listener);
}

void CMTEventProvider::RemoveListener(ICommand*& listener, bool deleteListener)
{
    m_lock.Lock();
    CEventProvider::RemoveListener(listener, deleteListener);
    DeliverPendingAndUnlock();
}

void CMTEventProvider::DetachListener(ICommand* listener)
{
    m_lock.Lock();
    CEventProvider::DetachListener(listener);
    DeliverPendingAndUnlock();
}

void CMTEventProvider::Notify() const
{
    if (!HasListeners() || !IsEnabled())
        return;
    m_pending.fetch_add(1);
    if (!m_lock.TryLock())
        return; // the holder delivers it
    DeliverPendingAndUnlock();
}

} // namespace Velto::System
