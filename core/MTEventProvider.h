#pragma once

// The event provider made safe for several threads: listener management and notification run under
// the provider's own recursive, priority-inheriting lock. Delivery is not moved to another thread:
// listeners run on the notifying thread while it holds the lock, so two notifications never
// interleave, and a thread that adds, removes or notifies meanwhile waits until the notification is
// over. The observer rules of core/EventProvider.h hold unchanged on the notifying thread (a
// listener may notify again, add or remove listeners), except that a listener must not destroy
// the provider.
//
// A listener must not wait for another thread that needs this provider's lock (for example a
// synchronous call to a thread that notifies the same provider): that deadlocks.
//
// Threads: every operation may be called from any thread. The audio thread should not notify a
// provider whose listeners other threads add or remove often: it would wait for them.

#include "core/CriticalSection.h"
#include "core/EventProvider.h"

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
    // Any thread; listeners run on the calling thread with the lock held.
    void Notify() const override;

private:
    mutable CCriticalSection m_lock;
};

} // namespace Velto::System
