#pragma once

// Field access to channel messages (MIDI 1.0) through the event interfaces. Byte 0 is the status
// byte, bytes 1 and 2 the data bytes after it.
//
// - No accessor looks at the message type before touching bytes 1 and 2: test GetMessageType
//   first (GetNoteNumber on a control change gives the controller number).
// - The type and channel functions read or write byte 0 only and never test the size; the others
//   need the size that holds their byte (2 for byte 1, 3 for byte 2).
// - Getters answer -1 for a missing data byte (0 for the channel and pitch bend, kOtherMessage for
//   the type); setters then change nothing. An event without bytes fails every test.
// - Values are masked to their field (seven bits per data byte, four for the channel), except
//   pitch bend, which is clamped to its 14-bit range.
//
// Threads: no state, no allocation, no lock; safe on the audio thread.

namespace Velto::Audio::MIDI
{

class IConstMIDIEvent;
class IMIDIEvent;

// Codes stored and compared by callers; not in status-byte order.
enum EMessageType
{
    kNoteOff = 0,         // 0x80
    kNoteOn = 1,          // 0x90
    kControlChange = 2,   // 0xB0
    kProgramChange = 3,   // 0xC0
    kPitchBend = 4,       // 0xE0
    kPolyAftertouch = 5,  // 0xA0
    kChannelPressure = 6, // 0xD0
    kOtherMessage = 7     // system messages, running status data, no bytes
};

// Pitch bend is centred here: a reading of 0 is no bend.
constexpr int kPitchBendCentre = 8192;
constexpr int kPitchBendMin = -8192;
constexpr int kPitchBendMax = 8191;

int GetMessageType(const IConstMIDIEvent& event);
// Codes 0 to 6 set the high nibble and keep the channel; others change nothing.
void SetMessageType(IMIDIEvent& event, int type);

// 1 to 16.
int GetChannel(const IConstMIDIEvent& event);
// Channel 1 and up, wrapped into the low nibble ((channel - 1) AND 0x0F); keeps the type.
void SetChannel(IMIDIEvent& event, int channel);

int GetNoteNumber(const IConstMIDIEvent& event);
void SetNoteNumber(IMIDIEvent& event, int value);
int GetVelocity(const IConstMIDIEvent& event);
void SetVelocity(IMIDIEvent& event, int value);
int GetControllerNumber(const IConstMIDIEvent& event);
void SetControllerNumber(IMIDIEvent& event, int value);
int GetControllerValue(const IConstMIDIEvent& event);
void SetControllerValue(IMIDIEvent& event, int value);
int GetProgramNumber(const IConstMIDIEvent& event);
void SetProgramNumber(IMIDIEvent& event, int value);
// -8192 to 8191, 0 at the centre.
int GetPitchBend(const IConstMIDIEvent& event);
// Clamped to -8192 .. 8191 rather than wrapped, so an overshoot stays at the end it went past.
void SetPitchBend(IMIDIEvent& event, int value);
int GetChannelPressure(const IConstMIDIEvent& event);
void SetChannelPressure(IMIDIEvent& event, int value);

// The bytes of a message that starts with this status byte, the status included: 3, 2 or 1. 0 for
// System Exclusive (which runs to its end byte), for the status bytes that start no message (F4,
// F5, F7) and for a data byte.
int GetMessageLength(int status);

} // namespace Velto::Audio::MIDI
