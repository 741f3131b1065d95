#include "audio/midi/MissedReleases.h"

#include <algorithm>
#include <bit>

namespace Velto::Audio::MIDI
{

namespace
{

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kSustain = 64;
constexpr int kAllSoundOff = 120;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;

} // namespace

void CMissedReleases::Reserve(int blockCapacity)
{
    const int capacity = kMaxReleases + std::max(blockCapacity, 0);
    if (capacity > m_input.GetCapacity())
        m_input.Reserve(capacity);
}

void CMissedReleases::Miss(const Events* events)
{
    const int count = events != nullptr ? events->GetCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const IConstMIDIEvent& event = events->GetAt(i);
        const std::uint8_t* bytes = event.GetData();
        if (bytes == nullptr || event.GetSize() < 3)
            continue;
        const int type = bytes[0] & 0xF0;
        const int channel = bytes[0] & 0x0F;
        const int key = bytes[1] & 0x7F;
        const auto channelBit = static_cast<std::uint16_t>(1u << channel);
        const bool control = type == kControlChange;
        if (type == kNoteOff || (type == kNoteOn && bytes[2] == 0))
            m_keys[channel][key >> 6] |= std::uint64_t{1} << (key & 63);
        // Resetting the controllers lifts the pedal too.
        else if (control && ((key == kSustain && bytes[2] < 64) || key == kResetControllers))
            m_pedals |= channelBit;
        else if (control && key == kAllNotesOff)
            m_allNotesOff |= channelBit;
        else if (control && key == kAllSoundOff)
            m_allSoundOff |= channelBit;
        else
            continue;
        m_owed = true;
    }
}

const CMissedReleases::Events* CMissedReleases::Merge(const Events* events)
{
    m_input.Clear();
    CMIDIEvent release;
    std::uint8_t* bytes = release.GetWritableData();
    auto send = [&](int status, int data1)
    {
        bytes[0] = static_cast<std::uint8_t>(status);
        bytes[1] = static_cast<std::uint8_t>(data1);
        bytes[2] = 0;
        m_input.ReceiveEvent(release);
    };
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t keys = m_keys[channel][half]; keys != 0; keys &= keys - 1)
                send(kNoteOff | channel, half * 64 + std::countr_zero(keys));
        if ((m_pedals >> channel) & 1u)
            send(kControlChange | channel, kSustain);
        if ((m_allNotesOff >> channel) & 1u)
            send(kControlChange | channel, kAllNotesOff);
        if ((m_allSoundOff >> channel) & 1u)
            send(kControlChange | channel, kAllSoundOff);
        m_keys[channel][0] = m_keys[channel][1] = 0;
    }
    m_pedals = m_allNotesOff = m_allSoundOff = 0;
    m_owed = false;
    // In the order they come, after the releases: not sorted, so that none of them goes ahead.
    if (events != nullptr)
        m_input.ReceiveEvents(*events);
    return &m_input.GetEvents();
}

} // namespace Velto::Audio::MIDI
