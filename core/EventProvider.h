#pragma once

// Event providers: the framework's observer lists. An observable object owns providers and calls
// `Notify` after each change; listeners are commands (core/Command.h) that read the new state from
// the object they watch. `TArgEventProvider<Arg>` hands its listeners one argument.
//
// Observer rules (the same for CEventProvider, TArgEventProvider and CMTEventProvider):
// - Listeners run synchronously on the notifying thread, in the order they were added; a listener
//   added twice runs twice per notification.
// - A provider never owns its listeners; destroying it frees only its entries. `RemoveListener`
//   with the delete flag is the one way it deletes a listener.
// - A listener removed during a notification (itself or another) is never touched again by it: one
//   that has not run yet does not run, and the listeners after it still do.
// - A listener added during a notification runs in that same notification, unless it was added
//   while the last listener ran.
// - Nested notification (a listener makes the same provider notify again): the inner notification
//   runs every listener that is not already running, from the first; the running listener is not
//   re-entered; when the inner notification is over the outer one stops, so every listener's last
//   run is for the newest change.
// - A listener may remove any listener from inside a nested notification, the ones that outer
//   notifications are running included.
// - A listener may destroy the provider that notifies it (closing the object that owns it): the
//   notification then ends without running anything more. This does not hold for CMTEventProvider,
//   whose lock is held across the notification.
// - A null listener is ignored by `AddListener`.
//
// Threads: CEventProvider and TArgEventProvider are not thread-safe; all their operations come from
// one thread at a time (CMTEventProvider in core/MTEventProvider.h is the thread-safe one).
// `IsEnabled` and `HasListeners` may be read from any thread.

#include "core/Command.h"
#include "core/ListenerList.h"

#include <atomic>

namespace Velto::Core
{

class IEventProvider
{
public:
    virtual void AddListener(ICommand* listener) = 0;
    // Same effect as the pointer form.
    virtual void AddListener(ICommand& listener) = 0;
    // Removes the first entry of the listener (none for null). With `deleteListener` the listener is
    // then deleted, whether an entry held it or not, and `listener` is set to null.
    virtual void RemoveListener(ICommand*& listener, bool deleteListener) = 0;
    // Removes every entry of the listener; never deletes it.
    virtual void DetachListener(ICommand* listener) = 0;
    virtual ~IEventProvider() = default;
};

class INotify
{
public:
    virtual void Notify() const = 0;
    virtual ~INotify() = default;
};

template <class Arg> class TIArgEventProvider
{
public:
    virtual void AddListener(TIArgCommand<Arg>* listener) = 0;
    virtual void AddListener(TIArgCommand<Arg>& listener) = 0;
    // Removes every entry of the listener (none for null), then deletes it when asked and nulls
    // `listener`.
    virtual void RemoveListener(TIArgCommand<Arg>*& listener, bool deleteListener) = 0;
    virtual void DetachListener(TIArgCommand<Arg>* listener) = 0;
    virtual ~TIArgEventProvider() = default;
};

template <class Arg> class TIArgNotify
{
public:
    virtual void Notify(Arg argument) const = 0;
    virtual ~TIArgNotify() = default;
};

class CEventProvider : public virtual IEventProvider, public virtual INotify
{
public:
    CEventProvider() = default;
    ~CEventProvider() override = default;

    CEventProvider(const CEventProvider&) = delete;
    CEventProvider& operator=(const CEventProvider&) = delete;

    void AddListener(ICommand* listener) override;
    void AddListener(ICommand& listener) override;
    void RemoveListener(ICommand*& listener, bool deleteListener) override;
    void DetachListener(ICommand* listener) override;

    // Allocates nothing and takes no lock.
    void Notify() const override;

    // While disabled, `Notify` runs nothing; enabling again replays nothing. Any thread.
    void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // Any thread: a snapshot.
    bool HasListeners() const { return !m_listeners.IsEmpty(); }

private:
    TListenerList<ICommand> m_listeners;
    std::atomic<bool> m_enabled{true};
};

template <class Arg>
class TArgEventProvider : public virtual TIArgEventProvider<Arg>, public virtual TIArgNotify<Arg>
{
public:
    using Listener = TIArgCommand<Arg>;

    TArgEventProvider() = default;
    ~TArgEventProvider() override = default;

    TArgEventProvider(const TArgEventProvider&) = delete;
    TArgEventProvider& operator=(const TArgEventProvider&) = delete;

    void AddListener(Listener* listener) override
    {
        if (listener)
            m_listeners.Add(listener);
    }
    void AddListener(Listener& listener) override { AddListener(&listener); }

    void RemoveListener(Listener*& listener, bool deleteListener) override
    {
        if (!listener)
            return;
        DetachListener(listener);
        if (deleteListener)
        {
            delete listener;
            listener = nullptr;
        }
    }

    void DetachListener(Listener* listener) override { m_listeners.RemoveAll(listener); }

    void Notify(Arg argument) const override
    {
        m_listeners.Walk([&argument](Listener* listener) { listener->Execute(argument); });
    }

    // Any thread: a snapshot.
    bool HasListeners() const { return !m_listeners.IsEmpty(); }

private:
    TListenerList<Listener> m_listeners;
};

} // namespace Velto::Core
