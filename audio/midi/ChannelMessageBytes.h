#pragma once

// The raw bytes of the channel messages that start, hold and end notes, for code that reads or
// writes status and data bytes directly (the message type codes of MIDIEventAccessors.h are not
// in status-byte order). Statuses carry channel 1 in their low nibble; controllers are data byte 1
// of a control change.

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

} // namespace Velto::Audio::MIDI::ChannelMessageBytes
