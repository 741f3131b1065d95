/*
 * Keeps the last control change in atomic fields and counts writes, so observers can learn of them
 * without being called by the writer. The single-field setters share one compare, store and count
 * step, so a message written through all three counts as three received. Set takes a whole message
 * and counts it once.
 */
#include "audio/midi/MIDICCMessage.h"

namespace Velto::Audio::Plugin
{

// Written on the audio thread: the fields and counters must not hide a lock.
static_assert(std::atomic<std::int32_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void CMIDICCMessage::StoreIfDifferent(std::atomic<std::int32_t>& field, int value)
{
    if (field.load(std::memory_order_relaxed) != value)
    {
        // Stored before the counter's release increment, so an observer that acquires the new
        // count reads this value or a later one.
        field.store(value, std::memory_order_relaxed);
        MarkChanged();
    }
    MarkReceived();
}

void CMIDICCMessage::SetChannel(int channel)
{
    StoreIfDifferent(m_channel, channel);
}

void CMIDICCMessage::SetControllerNumber(int number)
{
    StoreIfDifferent(m_controllerNumber, number);
}

void CMIDICCMessage::SetValue(int value)
{
    StoreIfDifferent(m_value, value);
}

void CMIDICCMessage::Set(const IConstMIDICCMessage& other, bool force)
{
    const int value = other.GetValue();
    const int channel = other.GetChannel();
    const int number = other.GetControllerNumber();
    if (force || value != GetValue() || channel != GetChannel() || number != GetControllerNumber())
    {
        m_value.store(value, std::memory_order_relaxed);
        m_channel.store(channel, std::memory_order_relaxed);
        m_controllerNumber.store(number, std::memory_order_relaxed);
        MarkChanged();
    }
    MarkReceived();
}

void CMIDICCMessage::NotifyPending()
{
    const std::uint32_t changed = GetChangedCount();
    const std::uint32_t received = GetReceivedCount();
    // The exchange returns the count last reported, so of two callers holding the same count only
    // one notifies.
    if (m_notifiedChanged.exchange(changed, std::memory_order_acq_rel) != changed)
        m_changedEvent.Notify();
    if (m_notifiedReceived.exchange(received, std::memory_order_acq_rel) != received)
        m_receivedEvent.Notify();
}

} // namespace Velto::Audio::Plugin
