/*
 * Keeps a list of commands and executes them on each notification, unless the provider is
 * disabled.
 */
#include "core/EventProvider.h"

namespace Velto::Core
{

void CEventProvider::AddListener(ICommand* listener)
{
    // A null entry would crash the next notification.
    if (listener)
        m_listeners.Add(listener);
}

void CEventProvider::AddListener(ICommand& listener)
{
    AddListener(&listener);
}

void CEventProvider::RemoveListener(ICommand*& listener, bool deleteListener)
{
    if (!listener)
        return;
    m_listeners.RemoveFirst(listener);
    if (deleteListener)
    {
        delete listener;
        listener = nullptr;
    }
}

void CEventProvider::DetachListener(ICommand* listener)
{
    m_listeners.RemoveAll(listener);
}

void CEventProvider::Notify() const
{
    // Read once, before the walk: a listener that disables the provider does not cut short the
    // notification already running, only those started later.
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    m_listeners.Walk([](ICommand* listener) { listener->Execute(); });
}

} // namespace Velto::Core
