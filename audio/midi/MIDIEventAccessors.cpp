/*
 * Reads and writes message fields directly in the event's own bytes. In the status byte, the high
 * nibble maps through two tables to and from a type code, and the low nibble is the channel. Note,
 * controller, program and pressure accessors go through GetDataByte and SetDataByte, whose helpers
 * give null for an event that is too short, so the getter answers -1 and the setter writes
 * nothing. Pitch bend uses the same helpers but joins two data bytes into one number.
 */
#include "audio/midi/MIDIEventAccessors.h"

#include "audio/midi/MIDIEvent.h"

#include <algorithm>
#include <cstdint>

namespace Velto::Audio::MIDI
{

namespace
{

// Indexed by type code, so the order must follow EMessageType; kOtherMessage has no entry, and
// SetMessageType rejects it before indexing.
constexpr std::uint8_t kStatusOfType[] = {0x80, 0x90, 0xB0, 0xC0, 0xE0, 0xA0, 0xD0};

// Indexed by the status byte's high nibble.
constexpr int kTypeOfNibble[16] = {kOtherMessage,  kOtherMessage,    kOtherMessage,   kOtherMessage,
                                   kOtherMessage,  kOtherMessage,    kOtherMessage,   kOtherMessage,
                                   kNoteOff,       kNoteOn,          kPolyAftertouch, kControlChange,
                                   kProgramChange, kChannelPressure, kPitchBend,      kOtherMessage};

// The event's bytes when it has some and is at least `size` bytes long, else null.
const std::uint8_t* BytesOfSize(const IConstMIDIEvent& event, int size)
{
    const std::uint8_t* data = event.GetData();
    return data != nullptr && event.GetSize() >= size ? data : nullptr;
}

std::uint8_t* WritableBytesOfSize(IMIDIEvent& event, int size)
{
    std::uint8_t* data = event.GetWritableData();
    return data != nullptr && event.GetSize() >= size ? data : nullptr;
}

int GetDataByte(const IConstMIDIEvent& event, int index)
{
    const std::uint8_t* data = BytesOfSize(event, index + 1);
    // The mask keeps a present byte within 0 to 127, so -1 cannot be mistaken for a value.
    return data != nullptr ? (data[index] & 0x7F) : -1;
}

void SetDataByte(IMIDIEvent& event, int index, int value)
{
    if (std::uint8_t* data = WritableBytesOfSize(event, index + 1))
        data[index] = static_cast<std::uint8_t>(value & 0x7F);
}

} // namespace

int GetMessageType(const IConstMIDIEvent& event)
{
    const std::uint8_t* data = event.GetData();
    if (data == nullptr)
        return kOtherMessage;
    // 0x93 gives nibble 9, a note-on; a first byte below 0x80 lands in the table's first half and
    // gives kOtherMessage.
    return kTypeOfNibble[data[0] >> 4];
}

void SetMessageType(IMIDIEvent& event, int type)
{
    std::uint8_t* data = event.GetWritableData();
    if (data == nullptr || type < kNoteOff || type > kChannelPressure)
        return;
    // 0x93 set to kControlChange becomes 0xB0 | 0x03 = 0xB3. Size and data bytes stay as they
    // were, also when the new type takes fewer of them.
    data[0] = static_cast<std::uint8_t>(kStatusOfType[type] | (data[0] & 0x0F));
}

int GetChannel(const IConstMIDIEvent& event)
{
    const std::uint8_t* data = event.GetData();
    return data != nullptr ? (data[0] & 0x0F) + 1 : 0;
}

void SetChannel(IMIDIEvent& event, int channel)
{
    std::uint8_t* data = event.GetWritableData();
    if (data == nullptr || channel < 1)
        return;
    // Channel 16 stores 15; channel 17 wraps to 0 and reads back as 1.
    data[0] = static_cast<std::uint8_t>((data[0] & 0xF0) | ((channel - 1) & 0x0F));
}

int GetNoteNumber(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 1);
}
void SetNoteNumber(IMIDIEvent& event, int value)
{
    SetDataByte(event, 1, value);
}
int GetVelocity(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 2);
}
void SetVelocity(IMIDIEvent& event, int value)
{
    SetDataByte(event, 2, value);
}
int GetControllerNumber(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 1);
}
void SetControllerNumber(IMIDIEvent& event, int value)
{
    SetDataByte(event, 1, value);
}
int GetControllerValue(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 2);
}
void SetControllerValue(IMIDIEvent& event, int value)
{
    SetDataByte(event, 2, value);
}
int GetProgramNumber(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 1);
}
void SetProgramNumber(IMIDIEvent& event, int value)
{
    SetDataByte(event, 1, value);
}
int GetChannelPressure(const IConstMIDIEvent& event)
{
    return GetDataByte(event, 1);
}
void SetChannelPressure(IMIDIEvent& event, int value)
{
    SetDataByte(event, 1, value);
}

int GetPitchBend(const IConstMIDIEvent& event)
{
    const std::uint8_t* data = BytesOfSize(event, 3);
    if (data == nullptr)
        return 0;
    // Byte 1 holds the low seven bits, byte 2 the high seven: 0x00, 0x40 gives 64 * 128 - 8192 =
    // 0, and 0x7F, 0x7F gives 8191.
    return ((data[2] & 0x7F) * 128 + (data[1] & 0x7F)) - kPitchBendCentre;
}

void SetPitchBend(IMIDIEvent& event, int value)
{
    std::uint8_t* data = WritableBytesOfSize(event, 3);
    if (data == nullptr)
        return;
    // Clamping first keeps raw within 0 to 16383, so both halves fit seven bits. A value of 100
    // gives raw 8292: low byte 100, high byte 64.
    const int raw = std::clamp(value, kPitchBendMin, kPitchBendMax) + kPitchBendCentre;
    data[1] = static_cast<std::uint8_t>(raw & 0x7F);
    data[2] = static_cast<std::uint8_t>((raw / 128) & 0x7F);
}

int GetMessageLength(int status)
{
    if (status < 0x80 || status > 0xFF)
        return 0;
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        if (status == 0xF1 || status == 0xF3)
            return 2;
        if (status == 0xF2)
            return 3;
        return status == 0xF6 || status >= 0xF8 ? 1 : 0;
    default:
        return 3;
    }
}

} // namespace Velto::Audio::MIDI
