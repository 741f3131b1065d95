#pragma once

// A listener of one hosted plug-in parameter whose handlers always run on the model (GUI) thread.
//
// Hosted parameters notify on whatever thread changed them: the plug-in's editor (GUI thread), its
// own threads, or the audio thread during automation. On the model thread the handler runs at
// once, inside the notification. On any other thread the event only counts itself in atomics and
// marks the relay; the relay's owner drains it on the model thread (CParameterListener::Deliver).
// So the notifying thread never locks, allocates or queues anything, and the listener owns no
// queued work that could outlive it.
//
// Delivery coalesces what one thread left between two drains: every capture start, then one value
// change, then every capture end, which is the order in which an edit happens.
//
// Threads: construction, Disconnect, Deliver and destruction on the model thread; the three event
// members on any thread. Disconnect detaches from the parameter's providers, which wait for a
// notification in progress, so nothing reaches the listener afterwards.

#include "core/Command.h"
#include "datamodel/CaptureObject.h"

#include <atomic>

namespace Velto::System
{
class IThreadInvoker;
}

namespace Velto::Audio::PluginHost
{

// Where listeners whose events came on another thread leave their mark.
class CHostedEventRelay
{
public:
    // The model thread's invoker, asked only whether a caller runs on it (null: no thread is).
    void SetInvoker(System::IThreadInvoker* invoker) { m_invoker.store(invoker, std::memory_order_release); }
    // Any thread, no lock: whether an event may be handled at once. Not while the model thread is
    // rewiring listeners: a multi-thread provider may hand it another thread's notification inside
    // an attach or detach, and a handler then would change the lists being rewired. Such events
    // wait for the drain like those of other threads.
    bool IsModelThread() const;
    // Model thread: brackets a rewiring (nested brackets count).
    void BeginRewiring() { m_rewiring.fetch_add(1, std::memory_order_relaxed); }
    void EndRewiring() { m_rewiring.fetch_sub(1, std::memory_order_relaxed); }
    void MarkPending() { m_pending.store(true, std::memory_order_release); }
    // Model thread: whether something was left since the last call.
    bool TakePending() { return m_pending.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<System::IThreadInvoker*> m_invoker{nullptr};
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_rewiring{0}; // model thread only; read there too
};

class CParameterListener
{
public:
    // Attaches to the parameter's capture-started, value-changed and capture-ended events.
    CParameterListener(const DataModel::IConstCaptureParam& param, CHostedEventRelay& relay);
    CParameterListener(const CParameterListener&) = delete;
    CParameterListener& operator=(const CParameterListener&) = delete;
    // Detaches when Disconnect was not called.
    virtual ~CParameterListener();

    // Model thread: detaches the three events and forgets the parameter; pending events are dropped.
    virtual void Disconnect();
    // Model thread: runs the handlers for events left by other threads.
    void Deliver();

    const DataModel::IConstCaptureParam* GetParam() const { return m_param; }

protected:
    // Model thread.
    virtual void OnCaptureStarted() {}
    virtual void OnValueChanged() {}
    virtual void OnCaptureEnded() {}

    const DataModel::IConstCaptureParam* m_param; // not owned; null after Disconnect

private:
    // Any thread.
    void OnStartedEvent();
    void OnChangedEvent();
    void OnEndedEvent();

    CHostedEventRelay& m_relay;
    Core::TCommand<CParameterListener> m_started{this, &CParameterListener::OnStartedEvent};
    Core::TCommand<CParameterListener> m_changed{this, &CParameterListener::OnChangedEvent};
    Core::TCommand<CParameterListener> m_ended{this, &CParameterListener::OnEndedEvent};
    std::atomic<int> m_pendingStarts{0};
    std::atomic<bool> m_pendingChange{false};
    std::atomic<int> m_pendingEnds{0};
};

} // namespace Velto::Audio::PluginHost
