#pragma once

// The raw bytes of the channel messages that start, hold and end notes, for code that reads or
// writes status and data bytes directly (the message type codes of MIDIEventAccessors.h are not
// in status-byte order). Statuses carry channel 1 in their low nibble; controllers are data byte 1
// of a control change.

#include <cstdint>

namespace Velto::Audio::MIDI::ChannelMessageBytes
{

constexpr int kNoteOffStatus = 0x80;
constexpr int kNoteOnStatus = 0x90;
constexpr int kControlChangeStatus = 0xB0;

constexpr int kSustainPedal = 64;
constexpr int kAllSoundOff = 120;
constexpr int kResetAllControllers = 121;
constexpr int kAllNotesOff = 123;

// A pedal value from which the sustain pedal is down.
constexpr int kPedalDownFrom = 64;

// A channel message's bytes read apart: the type (the status without its channel), the channel
// (0 to 15), the first data byte (a key or a controller) and the second as it stands.
struct SChannelMessage
{
    int type = 0;
    int channel = 0;
    int number = 0;
    int value = 0;
};

// False, nothing read, for a missing message or one shorter than three bytes.
inline bool ReadChannelMessage(const std::uint8_t* bytes, int size, SChannelMessage& message)
{
    if (bytes == nullptr || size < 3)
        return false;
    message.type = bytes[0] & 0xF0;
    message.channel = bytes[0] & 0x0F;
    message.number = bytes[1] & 0x7F;
    message.value = bytes[2];
    return true;
}

} // namespace Velto::Audio::MIDI::ChannelMessageBytes
