/*
 * Collects releases from blocks a plug-in does not hear and replays them before the next block it
 * does. Miss reduces events to bits per channel and key and raises m_owed; TakeWith tests that
 * flag and calls Merge, which writes the releases and then the block's events into m_input and
 * clears the bits. Reserve must run beforehand so that the merge finds its room.
 */
#include "audio/midi/MissedReleases.h"

#include "audio/midi/ChannelMessageBytes.h"

#include <algorithm>
#include <bit>

namespace Velto::Audio::MIDI
{

namespace
{

using namespace ChannelMessageBytes;

} // namespace

void CMissedReleases::Reserve(int blockCapacity)
{
    // A negative block capacity counts as 0; 512 gives 2096 + 512 = 2608 events.
    const int capacity = kMaxReleases + std::max(blockCapacity, 0);
    if (capacity > m_input.GetCapacity())
        m_input.Reserve(capacity);
    // The first block after a bypass writes the releases and its own events here, on the audio
    // thread: a few of each, mostly, which must find their pages resident.
    m_input.MakeResident(CBufferMIDITarget::kBusyBlockEvents);
}

// Repeated releases of one key set the same bit, so however long the bypass lasts, the amount owed
// stays within kMaxReleases.
void CMissedReleases::Miss(const Events* events)
{
    const int count = events != nullptr ? events->GetCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const IConstMIDIEvent& event = events->GetAt(i);
        SChannelMessage message;
        if (!ReadChannelMessage(event.GetData(), event.GetSize(), message))
            continue;
        const int type = message.type;
        const int channel = message.channel;
        const int key = message.number;
        const auto channelBit = static_cast<std::uint16_t>(1u << channel);
        const bool control = type == kControlChangeStatus;
        // Key 100 goes to word 100 >> 6 = 1, bit 100 & 63 = 36.
        if (type == kNoteOffStatus || (type == kNoteOnStatus && message.value == 0))
            m_keys[channel][key >> 6] |= std::uint64_t{1} << (key & 63);
        // Resetting the controllers lifts the pedal too.
        else if (control &&
                 ((key == kSustainPedal && message.value < kPedalDownFrom) || key == kResetAllControllers))
            m_pedals |= channelBit;
        else if (control && key == kAllNotesOff)
            m_allNotesOff |= channelBit;
        else if (control && key == kAllSoundOff)
            m_allSoundOff |= channelBit;
        else
            continue;
        // Reached only when a branch above kept something; other messages continue past it.
        m_owed = true;
    }
}

void SendReleases(const std::uint64_t (&keys)[16][2], std::uint16_t pedals, std::uint16_t allNotesOff,
                  std::uint16_t allSoundOff, double time, IMIDITarget& target)
{
    CMIDIEvent release;
    release.SetTime(time);
    std::uint8_t* bytes = release.GetWritableData();
    // One event is rewritten for each release, which relies on the target copying what it keeps.
    // The third byte of 0 is the note-off velocity or the controller value, and 0 lifts the pedal.
    auto send = [&](int status, int data1)
    {
        bytes[0] = static_cast<std::uint8_t>(status);
        bytes[1] = static_cast<std::uint8_t>(data1);
        bytes[2] = 0;
        target.ReceiveEvent(release);
    };
    for (int channel = 0; channel < 16; ++channel)
    {
        // Clearing the lowest set bit each round visits just the owed keys, in ascending order:
        // bits 1 and 3 of the second half send keys 65 and 67.
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t held = keys[channel][half]; held != 0; held &= held - 1)
                send(kNoteOffStatus | channel, half * 64 + std::countr_zero(held));
        if ((pedals >> channel) & 1u)
            send(kControlChangeStatus | channel, kSustainPedal);
        if ((allNotesOff >> channel) & 1u)
            send(kControlChangeStatus | channel, kAllNotesOff);
        if ((allSoundOff >> channel) & 1u)
            send(kControlChangeStatus | channel, kAllSoundOff);
    }
}

const CMissedReleases::Events* CMissedReleases::Merge(const Events* events)
{
    // Emptied first, since it still holds the previous merge; the releases must be written before
    // the masks below are cleared.
    m_input.Clear();
    SendReleases(m_keys, m_pedals, m_allNotesOff, m_allSoundOff, 0.0, m_input);
    for (auto& channel : m_keys)
        channel[0] = channel[1] = 0;
    m_pedals = m_allNotesOff = m_allSoundOff = 0;
    m_owed = false;
    // In the order they come, after the releases: not sorted, so that none of them goes ahead.
    if (events != nullptr)
        m_input.ReceiveEvents(*events);
    return &m_input.GetEvents();
}

} // namespace Velto::Audio::MIDI
