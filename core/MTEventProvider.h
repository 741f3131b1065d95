#pragma once

// The event provider made safe for several threads: listener management and notification run under
// the provider's own recursive, priority-inheriting lock, so two notifications never interleave.
// Listeners run while the lock is held, on the notifying thread, or, when another thread holds the
// lock at that moment, on that thread just before it lets go: Notify never waits. That is what lets
// the audio thread publish values (meters, parameters it changes) whatever the user-interface
// thread is doing with the same provider. No notification is lost: one that finds the lock busy is
// counted, and the holder delivers as many before unlocking. Adding and removing listeners still
// wait for a notification in progress to end.
//
// The observer rules of core/EventProvider.h hold unchanged on the delivering thread (a listener
// may notify again, add or remove listeners), except that a listener must not destroy the provider.
// A listener must not wait for another thread that needs this provider's lock (for example a
// synchronous call to a thread that adds a listener to the same provider): that deadlocks.
//
// Threads: every operation may be called from any thread. Notify takes no blocking lock and, while
// no listener is registered, no lock at all.

#include "core/CriticalSection.h"
#include "core/EventProvider.h"

#include <atomic>

namespace Velto::System
{

class CMTEventProvider : public Velto::Core::CEventProvider
{
public:
    CMTEventProvider() = default;
    ~CMTEventProvider() override = default;

    // Any thread; waits while another thread notifies.
    void AddListener(Velto::Core::ICommand* listener) override;
    void AddListener(Velto::Core::ICommand& listener) override;
    void RemoveListener(Velto::Core::ICommand*& listener, bool deleteListener) override;
    void DetachListener(Velto::Core::ICommand* listener) override;
    // Any thread, never waits: listeners run on this thread, or on the thread holding the provider.
    void Notify() const override;

private:
    // Delivers the notifications left by threads that found the lock busy, then unlocks; takes the
    // lock again when one arrives meanwhile, nobody else holds it and nobody has delivered since.
    void DeliverPendingAndUnlock(bool changingListeners) const;

    mutable CCriticalSection m_lock;
    // Notifications waiting for the holder of m_lock: incremented by any thread, taken by the holder.
    mutable std::atomic<int> m_pending{0};
    // Delivery rounds begun, changed only by the holder of m_lock: tells a thread that has let go
    // whether another has delivered since.
    mutable std::atomic<unsigned> m_rounds{0};
};

} // namespace Velto::System
