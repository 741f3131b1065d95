// Standard MIDI Files read into sample-timed channel messages: the demo's phrase with its tempo
// change, the format's corners (running status, time-code division, chunks of other kinds, order
// across tracks), and malformed or oversized files, which are refused whole.

#include "host/MIDIFile.h"
#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using Bytes = std::vector<std::uint8_t>;

using HostTest::kRate;

Bytes Chunk(const char* id, const Bytes& body)
{
    Bytes chunk(id, id + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(size >> shift));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes Header(int format, int tracks, int division)
{
    return Chunk("MThd", {0, static_cast<std::uint8_t>(format), static_cast<std::uint8_t>(tracks >> 8),
                          static_cast<std::uint8_t>(tracks), static_cast<std::uint8_t>(division >> 8),
                          static_cast<std::uint8_t>(division)});
}

Bytes File(std::initializer_list<Bytes> parts)
{
    Bytes file;
    for (const Bytes& part : parts)
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

Bytes Track(Bytes events, bool end = true)
{
    if (end)
        events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return Chunk("MTrk", events);
}

std::vector<std::int64_t> Frames(const CMIDISequence& sequence)
{
    std::vector<std::int64_t> frames;
    for (const CTimedMIDIMessage& m : sequence.messages)
        frames.push_back(m.frame);
    return frames;
}

TEST(MIDIFile, TheDemoPhraseFollowsItsTempoMap)
{
    // Two tracks at 96 ticks per quarter: the tempo map (120 bpm, 80 bpm from tick 384) and twelve
    // notes of an eighth each, the last a quarter, in running status after a system exclusive
    // message.
    CMIDISequence sequence;
    std::string error;
    const std::string path = std::string(TESSELLAR_HOST_PRESETS_DIR) + "/DemoPhrase.mid";
    ASSERT_TRUE(ReadMIDIFile(path.c_str(), kRate, sequence, error)) << error;
    EXPECT_EQ(sequence.trackCount, 2);
    EXPECT_EQ(sequence.tempoChanges, 2);
    EXPECT_EQ(sequence.skippedSysEx, 1);
    ASSERT_EQ(sequence.messages.size(), 24u);
    // Eighths last 0.25 s at 120 bpm and 0.375 s at 80 bpm.
    for (int note = 0; note < 12; ++note)
    {
        const double start = note < 8 ? 0.25 * note : 2.0 + 0.375 * (note - 8);
        const CTimedMIDIMessage& on = sequence.messages[static_cast<std::size_t>(2 * note)];
        EXPECT_EQ(on.frame, static_cast<std::int64_t>(start * kRate)) << "note " << note;
        EXPECT_EQ(on.size, 3);
        EXPECT_EQ(on.bytes[0], 0x90);
        EXPECT_EQ(on.bytes[2], 100);
        EXPECT_EQ(sequence.messages[static_cast<std::size_t>(2 * note + 1)].bytes[2], 0) << "note " << note;
    }
    EXPECT_EQ(sequence.messages.back().frame, static_cast<std::int64_t>(3.875 * kRate));
    EXPECT_EQ(sequence.endFrame, static_cast<std::int64_t>(3.875 * kRate));
    // The transport's map: its two changes, the first at its start, the second four quarters on.
    ASSERT_EQ(sequence.tempoMap.size(), 2u);
    EXPECT_EQ(sequence.tempoMap[0].frame, 0);
    EXPECT_DOUBLE_EQ(sequence.tempoMap[0].beatsPerMinute, 120.0);
    EXPECT_EQ(sequence.tempoMap[1].frame, static_cast<std::int64_t>(2.0 * kRate));
    EXPECT_DOUBLE_EQ(sequence.tempoMap[1].quarters, 4.0);
    EXPECT_NEAR(sequence.tempoMap[1].beatsPerMinute, 80.0, 1e-3);
}

TEST(MIDIFile, ReadsTheFormatsCorners)
{
    struct SCase
    {
        const char* name;
        Bytes file;
        std::vector<std::int64_t> frames;
        std::int64_t endFrame;
        // The transport's tempo map: the default tempo, or a change at the start in its place; a
        // time-code division has no beat to give it.
        std::size_t tempoPoints;
    };
    // At 480 ticks per quarter and the default 120 bpm a tick is 50 samples at 48 kHz.
    const SCase cases[] = {
        {"running status and a one-data-byte message",
         File({Header(0, 1, 480),
               Track({0x00, 0x90, 60, 100, 0x0A, 62, 100, 0x0A, 0xC0, 5, 0x0A, 0x80, 60, 0})}),
         {0, 500, 1000, 1500},
         1500,
         1},
        {"time code: 25 frames of 40 ticks, a millisecond a tick",
         File({Header(0, 1, 0xE728), Track({0x81, 0x00, 0x90, 60, 100})}),
         {128 * 48},
         128 * 48,
         0},
        {"a chunk of another kind is read past; no end-of-track event",
         File({Header(0, 1, 480), Chunk("XFIH", {1, 2, 3}), Track({0x0A, 0xB0, 7, 90}, false)}),
         {500},
         500,
         1},
        {"equal times keep track order; a tempo change in a later track applies to all",
         File(
             {Header(1, 2, 480), Track({0x00, 0x90, 64, 1, 0x83, 0x60, 0x90, 64, 2}),
              Track({0x00, 0x90, 60, 1, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x60, 0x90, 60, 2})}),
         {0, 0, 48000, 48000},
         48000,
         1},
    };
    for (const SCase& c : cases)
    {
        CMIDISequence sequence;
        std::string error;
        ASSERT_TRUE(ParseMIDIFile(c.file.data(), c.file.size(), kRate, sequence, error))
            << c.name << ": " << error;
        EXPECT_EQ(Frames(sequence), c.frames) << c.name;
        EXPECT_EQ(sequence.endFrame, c.endFrame) << c.name;
        EXPECT_EQ(sequence.tempoMap.size(), c.tempoPoints) << c.name;
    }
    // Track order at equal times: the first track's note 64 before the second's note 60.
    const Bytes& twoTracks = cases[3].file;
    CMIDISequence sequence;
    std::string error;
    ASSERT_TRUE(ParseMIDIFile(twoTracks.data(), twoTracks.size(), kRate, sequence, error));
    EXPECT_EQ(sequence.messages[0].bytes[1], 64);
    EXPECT_EQ(sequence.messages[1].bytes[1], 60);
    EXPECT_EQ(sequence.messages[2].bytes[1], 64);
}

// At one time, the note-offs with which a track begins go ahead of the other messages, so that a
// note of another track starting there on the same key is not cut off; each track keeps the order
// of its own messages.
TEST(MIDIFile, PlaysTheEndsOfNotesFirstAtOneTime)
{
    struct SCase
    {
        const char* name;
        Bytes file;
        // Each message's status and key, in the order played.
        std::vector<std::pair<int, int>> played;
    };
    const SCase cases[] = {
        {"a note of the first track starts where one of the second ends",
         File({Header(1, 2, 480), Track({0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}),
               Track({0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 60, 0})}),
         {{0x90, 60}, {0x90, 60}, {0x90, 60}, {0x80, 60}}},
        {"a note struck and ended at one time keeps its order",
         File({Header(1, 2, 480), Track({0x00, 0xB0, 7, 100, 0x00, 0x90, 62, 100, 0x00, 0x80, 62, 0}),
               Track({0x00, 0x80, 64, 0})}),
         {{0x80, 64}, {0xB0, 7}, {0x90, 62}, {0x80, 62}}},
        {"a pedal pressed as a note ends keeps it sounding",
         File(
             {Header(0, 1, 480), Track({0x00, 0x90, 60, 100, 0x83, 0x60, 0xB0, 64, 127, 0x00, 0x80, 60, 0})}),
         {{0x90, 60}, {0xB0, 64}, {0x80, 60}}},
    };
    for (const SCase& c : cases)
    {
        CMIDISequence sequence;
        std::string error;
        ASSERT_TRUE(ParseMIDIFile(c.file.data(), c.file.size(), kRate, sequence, error))
            << c.name << ": " << error;
        std::vector<std::pair<int, int>> played;
        for (const CTimedMIDIMessage& m : sequence.messages)
            played.emplace_back(m.bytes[0], m.bytes[1]);
        EXPECT_EQ(played, c.played) << c.name;
    }
    // The first case's velocities: at tick 480 the second track's end (velocity 0) comes first.
    CMIDISequence sequence;
    std::string error;
    ASSERT_TRUE(ParseMIDIFile(cases[0].file.data(), cases[0].file.size(), kRate, sequence, error));
    ASSERT_EQ(sequence.messages.size(), 4u);
    EXPECT_EQ(sequence.messages[1].bytes[2], 0);
    EXPECT_EQ(sequence.messages[2].bytes[2], 100);
    EXPECT_EQ(sequence.messages[1].frame, sequence.messages[2].frame);
}

// The meter map counts bars from the start: a meter that changes within a bar starts a new bar,
// several at one time leave the last, and a time signature that gives no meter is read past.
TEST(MIDIFile, CountsBarsThroughItsMeterChanges)
{
    const Bytes file =
        File({Header(0, 1, 480), Track({0x00, 0xFF, 0x58, 0x04, 3,    2, 24, 8,     // 3/4
                                        0x87, 0x40, 0xFF, 0x58, 0x04, 7, 3,  24, 8, // 7/8 at quarter 2
                                        0x00, 0xFF, 0x58, 0x04, 6,    3, 24, 8,     // 6/8 there instead
                                        0x8B, 0x20, 0xFF, 0x58, 0x04, 2, 9,  24, 8, // 2/512 at 5: no meter
                                        0x00, 0xFF, 0x58, 0x04, 0,    2, 24, 8,     // 0/4: no meter
                                        0x8B, 0x20, 0xFF, 0x58, 0x04, 4, 2,  24, 8})}); // 4/4 at quarter 8
    CMIDISequence sequence;
    std::string error;
    ASSERT_TRUE(ParseMIDIFile(file.data(), file.size(), kRate, sequence, error)) << error;
    ASSERT_EQ(sequence.meterMap.size(), 3u);
    const CMeterPoint expected[] = {{0.0, 0, 3, 4}, {2.0, 1, 6, 8}, {8.0, 3, 4, 4}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(sequence.meterMap[i].quarters, expected[i].quarters) << i;
        EXPECT_EQ(sequence.meterMap[i].bars, expected[i].bars) << i;
        EXPECT_EQ(sequence.meterMap[i].numerator, expected[i].numerator) << i;
        EXPECT_EQ(sequence.meterMap[i].denominator, expected[i].denominator) << i;
    }
}

// What a file holds but does not play is counted, and a file whose events all lie at its start
// still lasts as long as its last message.
TEST(MIDIFile, CountsWhatIsLeftOutAndPlaysFilesAtTickZero)
{
    struct SCase
    {
        const char* name;
        Bytes file;
        std::size_t messages;
        std::int64_t contentFrames;
        int eventsAfterEnd;
        std::size_t bytesAfterEnd;
        int extraTracks;
    };
    const SCase cases[] = {
        {"every event at tick 0", File({Header(0, 1, 480), Track({0x00, 0x90, 60, 100})}), 1, 1, 0, 0, 0},
        {"events after the end of the track",
         File(
             {Header(0, 1, 480),
              Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00, 0x0A, 0x80, 60, 0, 0x00, 0xC0, 5}, false)}),
         1, 1, 2, 0, 0},
        {"bytes after the end of the track that read as no event",
         File({Header(0, 1, 480), Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00, 0x0A, 60}, false)}), 1,
         1, 0, 2, 0},
        {"a track beyond those declared",
         File({Header(0, 1, 480), Track({0x0A, 0x90, 60, 100}), Track({0x00, 0x90, 64, 100})}), 1, 501, 0, 0,
         1},
    };
    for (const SCase& c : cases)
    {
        CMIDISequence sequence;
        std::string error;
        ASSERT_TRUE(ParseMIDIFile(c.file.data(), c.file.size(), kRate, sequence, error))
            << c.name << ": " << error;
        EXPECT_EQ(sequence.messages.size(), c.messages) << c.name;
        EXPECT_EQ(sequence.GetContentFrames(), c.contentFrames) << c.name;
        EXPECT_EQ(sequence.eventsAfterEnd, c.eventsAfterEnd) << c.name;
        EXPECT_EQ(sequence.bytesAfterEnd, c.bytesAfterEnd) << c.name;
        EXPECT_EQ(sequence.extraTracks, c.extraTracks) << c.name;
    }
}

// The end releases what the file leaves held, as a host's stop does (many instruments ignore the
// all-notes-off message), then sends all notes off on every channel in use.
TEST(MIDIFile, EndsByReleasingWhatIsHeldAndAllNotesOffOnEveryChannelInUse)
{
    // Channel 1: key 60 struck and released, key 62 struck twice and released once, key 64 struck
    // and released by a note-on of velocity 0. Channel 2: the sustain pedal pressed, released and
    // pressed again. Channel 10: key 36 never released. Channel 3: a program change. The track
    // ends 1000 ticks after its last event.
    const Bytes file =
        File({Header(0, 1, 480),
              Track({0x00, 0x90, 60, 100,  0x00, 62,   100,  0x00, 62,   90,   0x00, 64, 80, // strikes
                     0x00, 0x99, 36, 100,                                                    // never released
                     0x0A, 0x80, 60, 0,    0x00, 0x80, 62,   0,    0x00, 0x90, 64,   0,      // releases
                     0x00, 0xB1, 64, 127,  0x00, 64,   0,    0x00, 64,   100,                // pedal
                     0x00, 0xC2, 5,  0x87, 0x68, 0xFF, 0x2F, 0x00},
                    false)});
    CMIDISequence sequence;
    std::string error;
    ASSERT_TRUE(ParseMIDIFile(file.data(), file.size(), kRate, sequence, error)) << error;
    const std::size_t read = sequence.messages.size();
    ASSERT_EQ(read, 12u);
    const CSequenceEnding ending = EndWithAllNotesOff(sequence);
    EXPECT_EQ(ending.notesReleased, 2);
    EXPECT_EQ(ending.pedalsReleased, 1);
    EXPECT_EQ(ending.channelsSilenced, 4);
    using Message = std::vector<int>;
    const std::vector<Message> expected = {{0x80, 62, 0},  {0xB1, 64, 0},  {0x89, 36, 0}, {0xB0, 123, 0},
                                           {0xB1, 123, 0}, {0xB2, 123, 0}, {0xB9, 123, 0}};
    ASSERT_EQ(sequence.messages.size(), read + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const CTimedMIDIMessage& added = sequence.messages[read + i];
        EXPECT_EQ((Message{added.bytes[0], added.bytes[1], added.bytes[2]}), expected[i]) << i;
        EXPECT_EQ(added.size, 3) << i;
        EXPECT_EQ(added.frame, sequence.endFrame) << "at the end of the sequence";
    }
    EXPECT_EQ(sequence.endFrame, 1010 * 50);

    CMIDISequence empty;
    const CSequenceEnding none = EndWithAllNotesOff(empty);
    EXPECT_EQ(none.notesReleased + none.pedalsReleased + none.channelsSilenced, 0);
    EXPECT_TRUE(empty.messages.empty());
}

TEST(MIDIFile, RefusesMalformedFilesWhole)
{
    const Bytes good = Track({0x00, 0x90, 60, 100});
    struct SCase
    {
        const char* name;
        Bytes file;
    };
    const SCase cases[] = {
        {"empty", {}},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"header cut off", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
        {"header shorter than six bytes", File({Chunk("MThd", {0, 0, 0, 1}), good})},
        {"header longer than the file", {'M', 'T', 'h', 'd', 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}},
        {"format 2", File({Header(2, 1, 96), good})},
        {"no tracks", File({Header(1, 0, 96)})},
        {"format 0 with two tracks", File({Header(0, 2, 96), good, good})},
        {"zero ticks per quarter", File({Header(0, 1, 0), good})},
        {"time code of 31 frames", File({Header(0, 1, 0xE128), good})},
        {"fewer tracks than declared", File({Header(1, 3, 96), good, good})},
        {"track longer than the file",
         File({Header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0x10, 0, 0x00, 0x90}})},
        {"event time of five bytes",
         File({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})})},
        {"event time cut off", File({Header(0, 1, 96), Track({0x81}, false)})},
        {"data byte before any status", File({Header(0, 1, 96), Track({0x00, 60, 100})})},
        {"running status after a meta event",
         File({Header(0, 1, 96), Track({0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 1})})},
        {"status byte among the data", File({Header(0, 1, 96), Track({0x00, 0x90, 60, 0x90})})},
        {"channel message cut off", File({Header(0, 1, 96), Track({0x00, 0x90, 60}, false)})},
        {"meta event longer than its track",
         File({Header(0, 1, 96), Track({0x00, 0xFF, 0x01, 0x7F, 'a'}, false)})},
        {"system exclusive longer than its track",
         File({Header(0, 1, 96), Track({0x00, 0xF0, 0x8F, 0x7F, 1}, false)})},
        {"tempo of two bytes", File({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})})},
        {"tempo of zero", File({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})})},
        {"a real-time message in a track", File({Header(0, 1, 96), Track({0x00, 0xF8})})},
    };
    for (const SCase& c : cases)
    {
        CMIDISequence sequence;
        sequence.trackCount = 7;
        std::string error;
        EXPECT_FALSE(ParseMIDIFile(c.file.data(), c.file.size(), kRate, sequence, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(sequence.messages.empty()) << c.name;
        EXPECT_EQ(sequence.trackCount, 0) << c.name;
    }
}

TEST(MIDIFile, BoundsSizeEventsAndLength)
{
    // 200 notes, the last one 100 quarters (50 s) in.
    Bytes events;
    for (int i = 0; i < 199; ++i)
        events.insert(events.end(), {0x00, 0x90, 60, 1});
    events.insert(events.end(), {0xCB, 0x00, 0x90, 60, 1}); // 9600 ticks: 100 quarters
    const Bytes file = File({Header(0, 1, 96), Track(events)});
    struct SCase
    {
        const char* name;
        CMIDIFileLimits limits;
        bool accepted;
    };
    const auto limits = [](std::size_t bytes, std::size_t count, double seconds)
    {
        CMIDIFileLimits l;
        l.maxBytes = bytes;
        l.maxEvents = count;
        l.maxSeconds = seconds;
        return l;
    };
    const SCase cases[] = {
        {"within every bound", limits(file.size(), 201, 50.5), true},
        {"one byte too many", limits(file.size() - 1, 201, 50.5), false},
        {"one event too many (the end of track counts)", limits(file.size(), 200, 50.5), false},
        {"too long", limits(file.size(), 201, 49.9), false},
    };
    for (const SCase& c : cases)
    {
        CMIDISequence sequence;
        std::string error;
        EXPECT_EQ(ParseMIDIFile(file.data(), file.size(), kRate, sequence, error, c.limits), c.accepted)
            << c.name << ": " << error;
        EXPECT_EQ(sequence.messages.size(), c.accepted ? 200u : 0u) << c.name;
    }

    // The file reader stops reading past the byte bound, and names the file it refused.
    char folder[] = "/tmp/tessellar-midi-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/notes.mid";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    CMIDISequence sequence;
    std::string error;
    EXPECT_TRUE(ReadMIDIFile(path.c_str(), kRate, sequence, error)) << error;
    EXPECT_FALSE(ReadMIDIFile(path.c_str(), kRate, sequence, error, limits(100, 1000, 60.0)));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(ReadMIDIFile((std::string(folder) + "/absent.mid").c_str(), kRate, sequence, error));
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
