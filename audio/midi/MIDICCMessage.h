#pragma once

// The last MIDI control change that reached the plug-in: channel, controller number and value.
// The plug-in core writes it on the audio thread; the user interface learns of it through a timer
// proxy (CConstMIDICCMessageTimerProxy), which polls the message's counters from its own thread.
//
// Writing never notifies: a notification would lock the event providers' critical sections and
// run listeners on the audio thread. Each write instead bumps two counters, "received" on every
// write and "changed" when a value changed (or the write was forced); observers compare them with
// what they saw last. The message's own events are notified only by NotifyPending, which belongs
// off the audio thread.

#include "core/MTEventProvider.h"

#include <atomic>
#include <cstdint>

namespace Velto::Core
{
class IEventProvider;
}

namespace Velto::Audio::Plugin
{

class IConstMIDICCMessage
{
public:
    // 1 to 16 (0 before any message).
    virtual int GetChannel() const = 0;
    // 0 to 127.
    virtual int GetControllerNumber() const = 0;
    // 0 to 127.
    virtual int GetValue() const = 0;
    // Notified when one of the three values changed.
    virtual Velto::Core::IEventProvider& GetChangedEvent() const = 0;
    // Notified for every message, changed or not.
    virtual Velto::Core::IEventProvider& GetReceivedEvent() const = 0;
    virtual ~IConstMIDICCMessage() = default;
};

class IMIDICCMessage : public virtual IConstMIDICCMessage
{
public:
    // Each counts as a received message; as a changed one when the value differs. No range test.
    virtual void SetChannel(int channel) = 0;
    virtual void SetControllerNumber(int number) = 0;
    virtual void SetValue(int value) = 0;
    // Takes the other message's three values; a change when one differs or `force` is set.
    virtual void Set(const IConstMIDICCMessage& other, bool force) = 0;
};

// A message whose writers do not notify: observers poll these counters. A counter that moved
// since the last look stands for one or more notifications of the matching event. Any thread.
class IMIDICCMessageCounters
{
public:
    virtual std::uint32_t GetReceivedCount() const = 0;
    virtual std::uint32_t GetChangedCount() const = 0;
    virtual ~IMIDICCMessageCounters() = default;
};

class CMIDICCMessage : public virtual IMIDICCMessage, public virtual IMIDICCMessageCounters
{
public:
    CMIDICCMessage() = default;
    // Destroying the message destroys its providers: their listeners must be gone by then.
    ~CMIDICCMessage() override = default;

    CMIDICCMessage(const CMIDICCMessage&) = delete;
    CMIDICCMessage& operator=(const CMIDICCMessage&) = delete;

    // Any thread; a reader may see the values of two successive messages mixed.
    int GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    int GetControllerNumber() const override { return m_controllerNumber.load(std::memory_order_relaxed); }
    int GetValue() const override { return m_value.load(std::memory_order_relaxed); }
    Velto::Core::IEventProvider& GetChangedEvent() const override { return m_changedEvent; }
    Velto::Core::IEventProvider& GetReceivedEvent() const override { return m_receivedEvent; }

    // One writer at a time, typically the audio thread: atomic stores only, no lock, no allocation.
    void SetChannel(int channel) override;
    void SetControllerNumber(int number) override;
    void SetValue(int value) override;
    void Set(const IConstMIDICCMessage& other, bool force) override;

    // Any thread.
    std::uint32_t GetReceivedCount() const override
    {
        return m_receivedCount.load(std::memory_order_acquire);
    }
    std::uint32_t GetChangedCount() const override { return m_changedCount.load(std::memory_order_acquire); }

    // Off the audio thread: notifies the changed event, then the received event, once each when
    // the message was changed or received since the last call. Any number of writes fold into one.
    void NotifyPending();

private:
    void StoreIfDifferent(std::atomic<std::int32_t>& field, int value);
    void MarkReceived() { m_receivedCount.fetch_add(1, std::memory_order_release); }
    void MarkChanged() { m_changedCount.fetch_add(1, std::memory_order_release); }

    // Written by the writer (audio thread), read by any thread.
    std::atomic<std::int32_t> m_channel{0};
    std::atomic<std::int32_t> m_controllerNumber{0};
    std::atomic<std::int32_t> m_value{0};
    std::atomic<std::uint32_t> m_receivedCount{0};
    std::atomic<std::uint32_t> m_changedCount{0};
    // The counts NotifyPending last reported; written and read by its callers.
    std::atomic<std::uint32_t> m_notifiedReceived{0};
    std::atomic<std::uint32_t> m_notifiedChanged{0};

    mutable Velto::System::CMTEventProvider m_changedEvent;
    mutable Velto::System::CMTEventProvider m_receivedEvent;
};

} // namespace Velto::Audio::Plugin
