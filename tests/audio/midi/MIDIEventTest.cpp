/*
 * Checks the MIDI event class and the free functions that read and write type, channel, data bytes
 * and pitch bend in it. Most tests build an event from raw bytes, call an accessor and compare the
 * result or the stored bytes, so both directions are tied to the wire format. A second
 * implementation of the event interface, which can report that it has no bytes, covers copying and
 * the null case. Type and channel work at any size, while data bytes count only when the event's
 * size covers them.
 */
#include "audio/midi/MIDIEvent.h"
#include "MIDITestSupport.h"
#include "audio/midi/MIDIEventAccessors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace MIDI = Velto::Audio::MIDI;
using MIDI::CMIDIEvent;
using TessellarTest::MakeEvent;

namespace
{

// Copies four bytes without asking for the size, so tests can also see bytes that lie past it. The
// event's data pointer must not be null.
std::array<std::uint8_t, 4> Bytes(const CMIDIEvent& event)
{
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), event.GetData(), 4);
    return bytes;
}

// An event of another implementation: fixed bytes, or none at all.
class CForeignEvent : public virtual MIDI::IMIDIEvent
{
public:
    CForeignEvent(bool hasData, int size, double time) : m_hasData(hasData), m_size(size), m_time(time) {}
    int GetSize() const override { return m_size; }
    // Both byte getters follow the same flag, so the event has bytes for reading and writing or
    // for neither.
    const std::uint8_t* GetData() const override { return m_hasData ? m_bytes : nullptr; }
    double GetTime() const override { return m_time; }
    void SetSize(int size) override { m_size = size; }
    std::uint8_t* GetWritableData() override { return m_hasData ? m_bytes : nullptr; }
    void SetTime(double time) override { m_time = time; }

    // Four different values, so a missed or swapped byte shows in a copy.
    std::uint8_t m_bytes[4] = {0xB3, 0x11, 0x22, 0x33};

private:
    bool m_hasData;
    int m_size;
    double m_time;
};

// The zero status byte is no channel message, yet its low nibble 0 still reads as channel 1. Two
// zero data bytes are the lowest pitch bend: 0 * 128 + 0 - 8192.
TEST(MIDIEvent, DefaultEventIsAThreeByteZeroMessage)
{
    const CMIDIEvent event;
    EXPECT_EQ(event.GetSize(), 3);
    EXPECT_EQ(event.GetTime(), 0.0);
    EXPECT_EQ(MIDI::GetMessageType(event), MIDI::kOtherMessage);
    EXPECT_EQ(MIDI::GetChannel(event), 1);
    EXPECT_EQ(MIDI::GetNoteNumber(event), 0);
    EXPECT_EQ(MIDI::GetVelocity(event), 0);
    EXPECT_EQ(MIDI::GetControllerNumber(event), 0);
    EXPECT_EQ(MIDI::GetControllerValue(event), 0);
    EXPECT_EQ(MIDI::GetProgramNumber(event), 0);
    EXPECT_EQ(MIDI::GetChannelPressure(event), 0);
    EXPECT_EQ(MIDI::GetPitchBend(event), -8192);
}

TEST(MIDIEvent, CopiesTakeAllFourBytesWhateverTheSize)
{
    CForeignEvent foreign(true, 2, 12.5);
    // The cast passes the source as the interface type, so the copy has only the virtual getters
    // to work with. Size 2 must not cut off 0x22 and 0x33.
    const CMIDIEvent fromInterface(static_cast<const MIDI::IConstMIDIEvent&>(foreign));
    EXPECT_EQ(fromInterface.GetSize(), 2);
    EXPECT_EQ(fromInterface.GetTime(), 12.5);
    EXPECT_EQ(Bytes(fromInterface), (std::array<std::uint8_t, 4>{0xB3, 0x11, 0x22, 0x33}));

    CMIDIEvent assigned;
    assigned = fromInterface;
    EXPECT_EQ(Bytes(assigned), Bytes(fromInterface));
    EXPECT_EQ(assigned.GetSize(), 2);
    EXPECT_EQ(assigned.GetTime(), 12.5);

    // A source without bytes must not be read through null.
    CForeignEvent empty(false, 3, 1.0);
    const CMIDIEvent fromEmpty(static_cast<const MIDI::IConstMIDIEvent&>(empty));
    EXPECT_EQ(Bytes(fromEmpty), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(MIDIEvent, SizeIsStoredUnclamped)
{
    CMIDIEvent event;
    // A size of 6 comes back as set, beyond the four bytes copied elsewhere here, so the size is
    // no bound for reading the bytes.
    event.SetSize(6);
    EXPECT_EQ(event.GetSize(), 6);
    EXPECT_EQ(event.GetData(), event.GetWritableData());
}

// MIDI 1.0 channel messages: status nibble, message length, and the accessors that apply.
struct ChannelMessage
{
    int type;
    std::uint8_t status;
    int length;
};

// Program change and channel pressure carry one data byte, hence length 2; the other types carry
// two.
constexpr ChannelMessage kChannelMessages[] = {
    {MIDI::kNoteOff, 0x80, 3},       {MIDI::kNoteOn, 0x90, 3},        {MIDI::kPolyAftertouch, 0xA0, 3},
    {MIDI::kControlChange, 0xB0, 3}, {MIDI::kProgramChange, 0xC0, 2}, {MIDI::kChannelPressure, 0xD0, 2},
    {MIDI::kPitchBend, 0xE0, 3},
};

// Channels count from 1 but are stored from 0 in the low nibble: note on for channel 10 is 0x90 |
// 9 = 0x99.
TEST(MIDIEventAccessors, StatusNibblesAndChannelsFollowMIDI1)
{
    for (const ChannelMessage& message : kChannelMessages)
    {
        SCOPED_TRACE(message.type);
        for (int channel = 1; channel <= 16; ++channel)
        {
            const CMIDIEvent event =
                MakeEvent(static_cast<std::uint8_t>(message.status | (channel - 1)), 0, 0);
            EXPECT_EQ(MIDI::GetMessageType(event), message.type);
            EXPECT_EQ(MIDI::GetChannel(event), channel);

            CMIDIEvent written;
            // The channel goes in first, so the type written after it must leave the low nibble
            // alone.
            MIDI::SetChannel(written, channel);
            MIDI::SetMessageType(written, message.type);
            EXPECT_EQ(written.GetData()[0], event.GetData()[0]);
        }
    }
    // System messages and data bytes in the status position are no channel messages.
    for (int status : {0x00, 0x45, 0x7F, 0xF0, 0xF8, 0xFF})
        EXPECT_EQ(MIDI::GetMessageType(MakeEvent(static_cast<std::uint8_t>(status), 0, 0)),
                  MIDI::kOtherMessage);
}

// The data accessors go by size and not by type, so a note number can be read from any of these
// messages. With three bytes the pitch bend is 42 * 128 + 21 - 8192 = -2795. With two, the second
// data byte reads as -1 and the bend as 0, although 0x2A is still stored.
TEST(MIDIEventAccessors, MessagesOfTheirMIDI1LengthReadOnlyTheBytesTheyHave)
{
    for (const ChannelMessage& message : kChannelMessages)
    {
        SCOPED_TRACE(message.type);
        const CMIDIEvent event = MakeEvent(message.status, 0x15, 0x2A, 0.0, message.length);
        const int second = message.length >= 3 ? 0x2A : -1;
        EXPECT_EQ(MIDI::GetNoteNumber(event), 0x15);
        EXPECT_EQ(MIDI::GetControllerNumber(event), 0x15);
        EXPECT_EQ(MIDI::GetProgramNumber(event), 0x15);
        EXPECT_EQ(MIDI::GetChannelPressure(event), 0x15);
        EXPECT_EQ(MIDI::GetVelocity(event), second);
        EXPECT_EQ(MIDI::GetControllerValue(event), second);
        EXPECT_EQ(MIDI::GetPitchBend(event), message.length >= 3 ? 0x2A * 128 + 0x15 - 8192 : 0);
    }
}

TEST(MIDIEventAccessors, TypeAndChannelAreWrittenIndependently)
{
    CMIDIEvent event;
    MIDI::SetMessageType(event, MIDI::kNoteOn);
    MIDI::SetChannel(event, 3);
    EXPECT_EQ(event.GetData()[0], 0x92);
    MIDI::SetMessageType(event, MIDI::kPolyAftertouch);
    EXPECT_EQ(event.GetData()[0], 0xA2);
    MIDI::SetMessageType(event, MIDI::kChannelPressure);
    EXPECT_EQ(event.GetData()[0], 0xD2);
    // Neither value names a channel message type, so the status byte keeps its 0xD2.
    MIDI::SetMessageType(event, MIDI::kOtherMessage);
    MIDI::SetMessageType(event, -1);
    EXPECT_EQ(event.GetData()[0], 0xD2);

    // Channels below 1 are ignored, while those above 16 wrap: 17 - 1 = 16, whose low four bits
    // are 0, giving 0xD0. The rows share one event, so the first two expect the 0xD2 left from
    // above.
    struct
    {
        int channel;
        std::uint8_t status;
    } const channels[] = {{0, 0xD2}, {-5, 0xD2}, {16, 0xDF}, {17, 0xD0}, {1, 0xD0}, {10, 0xD9}};
    for (const auto& c : channels)
    {
        MIDI::SetChannel(event, c.channel);
        EXPECT_EQ(event.GetData()[0], c.status) << "channel " << c.channel;
    }
}

// Values lose their upper bits and are not clamped: 200 & 0x7F is 72, and -1 becomes 0x7F.
TEST(MIDIEventAccessors, DataBytesAreMaskedToSevenBits)
{
    CMIDIEvent event = MakeEvent(0x90, 0, 0);
    MIDI::SetNoteNumber(event, 200);
    EXPECT_EQ(MIDI::GetNoteNumber(event), 72);
    MIDI::SetVelocity(event, 0x80 + 5);
    EXPECT_EQ(event.GetData()[2], 5);
    MIDI::SetControllerNumber(event, -1);
    EXPECT_EQ(event.GetData()[1], 0x7F);
    MIDI::SetControllerValue(event, 64);
    // Program number and channel pressure share the first data byte, so the 9 written last
    // replaces the 3, while the controller value 64 stays in the second. The status remains 0x90
    // because these setters do not touch it.
    MIDI::SetProgramNumber(event, 3);
    MIDI::SetChannelPressure(event, 9);
    EXPECT_EQ(event.GetData()[1], 9);
    EXPECT_EQ(event.GetData()[2], 64);
    EXPECT_EQ(event.GetData()[0], 0x90);
}

TEST(MIDIEventAccessors, ShortEventsFailDataBytesButKeepTypeAndChannel)
{
    // A two-byte channel pressure.
    CMIDIEvent pressure = MakeEvent(0xD4, 0x33, 0x55, 0.0, 2);
    EXPECT_EQ(MIDI::GetChannelPressure(pressure), 0x33);
    EXPECT_EQ(MIDI::GetVelocity(pressure), -1);
    EXPECT_EQ(MIDI::GetPitchBend(pressure), 0);
    MIDI::SetVelocity(pressure, 1);
    // A pitch bend needs both data bytes, so the write is dropped whole and 0x33 stays in the
    // first one.
    MIDI::SetPitchBend(pressure, 100);
    EXPECT_EQ(Bytes(pressure), (std::array<std::uint8_t, 4>{0xD4, 0x33, 0x55, 0x00}));

    for (int size : {1, 0, -2})
    {
        SCOPED_TRACE(size);
        CMIDIEvent event = MakeEvent(0xB0, 0x11, 0x22, 0.0, size);
        EXPECT_EQ(MIDI::GetNoteNumber(event), -1);
        EXPECT_EQ(MIDI::GetVelocity(event), -1);
        EXPECT_EQ(MIDI::GetControllerNumber(event), -1);
        EXPECT_EQ(MIDI::GetControllerValue(event), -1);
        EXPECT_EQ(MIDI::GetProgramNumber(event), -1);
        EXPECT_EQ(MIDI::GetChannelPressure(event), -1);
        // The failure value 0 is also the centre position, so unlike the -1 of the others it
        // cannot be told from a real reading.
        EXPECT_EQ(MIDI::GetPitchBend(event), 0);
        // The written 1 differs from the stored 0x11 and 0x22, so a write that got through would
        // show.
        MIDI::SetNoteNumber(event, 1);
        MIDI::SetVelocity(event, 1);
        MIDI::SetControllerNumber(event, 1);
        MIDI::SetControllerValue(event, 1);
        MIDI::SetProgramNumber(event, 1);
        MIDI::SetChannelPressure(event, 1);
        MIDI::SetPitchBend(event, 1);
        EXPECT_EQ(event.GetData()[1], 0x11);
        EXPECT_EQ(event.GetData()[2], 0x22);

        // The status byte stays reachable even at size 0 or below: 0xB0 becomes 0x90 and then,
        // with channel 2, 0x91.
        EXPECT_EQ(MIDI::GetMessageType(event), MIDI::kControlChange);
        MIDI::SetMessageType(event, MIDI::kNoteOn);
        MIDI::SetChannel(event, 2);
        EXPECT_EQ(event.GetData()[0], 0x91);
    }
}

TEST(MIDIEventAccessors, EventsWithoutBytesAreLeftAlone)
{
    CForeignEvent event(false, 3, 0.0);
    EXPECT_EQ(MIDI::GetMessageType(event), MIDI::kOtherMessage);
    // Real channels start at 1, which leaves 0 free to mean that there is none.
    EXPECT_EQ(MIDI::GetChannel(event), 0);
    EXPECT_EQ(MIDI::GetNoteNumber(event), -1);
    EXPECT_EQ(MIDI::GetVelocity(event), -1);
    EXPECT_EQ(MIDI::GetPitchBend(event), 0);
    // None of these setters may write through the null pointer; each must return without effect.
    MIDI::SetMessageType(event, MIDI::kNoteOn);
    MIDI::SetChannel(event, 4);
    MIDI::SetNoteNumber(event, 1);
    MIDI::SetVelocity(event, 1);
    MIDI::SetPitchBend(event, 1);
    EXPECT_EQ(Bytes(CMIDIEvent(static_cast<const MIDI::IConstMIDIEvent&>(event))),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

// The value is msb * 128 + lsb - 8192. For lsb 0x7F and msb 0x3F that is 63 * 128 + 127 - 8192 =
// -1.
TEST(MIDIEventAccessors, PitchBendIsCentredAt8192AndClampedTo14Bits)
{
    struct
    {
        std::uint8_t lsb, msb;
        int value;
    } const reads[] = {
        {0x00, 0x40, 0}, {0x7F, 0x7F, 8191}, {0x00, 0x00, -8192}, {0x01, 0x40, 1}, {0x7F, 0x3F, -1}};
    for (const auto& r : reads)
        EXPECT_EQ(MIDI::GetPitchBend(MakeEvent(0xE0, r.lsb, r.msb)), r.value);

    // Values past either end stay at that end instead of wrapping to the other.
    struct
    {
        int value;
        std::uint8_t lsb, msb;
        int readBack;
    } const writes[] = {
        {0, 0x00, 0x40, 0},
        {-8192, 0x00, 0x00, -8192},
        {8191, 0x7F, 0x7F, 8191},
        {8192, 0x7F, 0x7F, 8191},
        {-8193, 0x00, 0x00, -8192},
        {1000000, 0x7F, 0x7F, 8191},
        {-1000000, 0x00, 0x00, -8192},
        {1, 0x01, 0x40, 1},
        {-1, 0x7F, 0x3F, -1},
    };
    for (const auto& w : writes)
    {
        // Both data bytes start as 0x55, which no row expects, so a skipped write is noticed.
        // Channel 6 in the status checks that the low nibble survives.
        CMIDIEvent event = MakeEvent(0xE5, 0x55, 0x55);
        MIDI::SetPitchBend(event, w.value);
        EXPECT_EQ(event.GetData()[1], w.lsb) << w.value;
        EXPECT_EQ(event.GetData()[2], w.msb) << w.value;
        EXPECT_EQ(MIDI::GetPitchBend(event), w.readBack) << w.value;
        EXPECT_EQ(event.GetData()[0], 0xE5);
    }
}

TEST(MIDIEventAccessors, ControllerOutputOnAFreshEvent)
{
    // The core builds its controller output this way, relying on the size 3 of a new event.
    CMIDIEvent event;
    // From the zero status byte the type gives 0xB0 and channel 16 adds 15, making 0xBF.
    MIDI::SetMessageType(event, MIDI::kControlChange);
    MIDI::SetChannel(event, 16);
    MIDI::SetControllerNumber(event, 7);
    MIDI::SetControllerValue(event, 100);
    EXPECT_EQ(Bytes(event), (std::array<std::uint8_t, 4>{0xBF, 7, 100, 0}));
}

} // namespace
