/*
 * Turns the bytes of a Standard MIDI File into one time-ordered list of channel messages stamped
 * in sample frames, with a tempo map and a meter map beside it. ReadMIDIFile loads the file and
 * hands it to ParseMIDIFile, which checks the header and lets ReadTrack gather the events of each
 * declared track, in ticks, into vectors the tracks share. Only when all tracks are in are the
 * vectors sorted and the ticks turned into frames by CTickClock, since a tempo change in one track
 * times the messages of the others. EndWithAllNotesOff is a separate step for a sequence already
 * parsed: it replays the messages to find what is still held and appends the releases.
 */
#include "host/MIDIFile.h"

#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace Velto::OfflineHost
{

namespace
{

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
// The largest meter denominator read, as a power of two (a 128th note).
constexpr std::uint8_t kMaxMeterPower = 7;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
// 500000 microseconds a quarter note are 60e6 / 500000 = 120 beats a minute, the tempo that holds
// until a file sets one.
constexpr double kDefaultMicrosecondsPerQuarter = 500000.0;

// Big-endian fields and variable-length quantities over a bounded span; every read checks what
// is left first.
class CByteReader
{
public:
    CByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // m_position stays at or below m_size, because each method that advances it checks first; this
    // subtraction would wrap otherwise.
    std::size_t Remaining() const { return m_size - m_position; }
    bool AtEnd() const { return m_position >= m_size; }
    const std::uint8_t* Here() const { return m_data + m_position; }

    bool Byte(std::uint8_t& value)
    {
        if (AtEnd())
            return false;
        value = m_data[m_position++];
        return true;
    }
    bool Skip(std::size_t count)
    {
        // The count is compared with what is left rather than added to the position, so a huge
        // length from the file cannot overflow the sum.
        if (count > Remaining())
            return false;
        m_position += count;
        return true;
    }
    bool Word(std::uint32_t& value, int bytes)
    {
        // All or nothing: when too few bytes are left, neither the value nor the position changes.
        // With `bytes` at most 4 the value fits; the two bytes 01 E0 give 0x01E0 = 480.
        if (Remaining() < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[m_position++];
        return true;
    }
    // At most four bytes (28 bits), as the file format allows.
    bool Quantity(std::uint32_t& value)
    {
        // Seven bits a byte, the high bit saying that more follow: 81 48 gives 1, then (1 << 7) |
        // 0x48 = 200. A fourth byte that still has its high bit set fails the read, and the bytes
        // taken by then stay consumed.
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t byte = 0;
            if (!Byte(byte))
                return false;
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        return false;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// A channel message at its absolute tick. The frame inside `message` stays 0 until ParseMIDIFile
// has the whole tempo map; `track` lets PlayEndsFirst keep each track's own order.
struct CTickMessage
{
    std::uint64_t tick;
    CTimedMIDIMessage message;
    int track = 0;
};

bool IsNoteOff(const CTimedMIDIMessage& message)
{
    // The mask drops the channel. A note-on with velocity 0 counts as a note-off, as MIDI defines
    // it.
    const std::uint8_t kind = message.bytes[0] & 0xF0u;
    return message.size == 3 && (kind == 0x80 || (kind == 0x90 && message.bytes[2] == 0));
}

// Of the messages of one time, the note-offs with which each track begins that time go first, as a
// sequencer plays a note that ends where another of the same key starts in another track: the
// second note is not cut off by the first one's end. Each track keeps the order of its own
// messages (a note struck and ended at one time, a pedal pressed before a note ends).
void PlayEndsFirst(std::vector<CTickMessage>& messages)
{
    // Needs the messages sorted by tick already, since a group is a run of neighbours with equal
    // ticks. Say track 0 strikes key 60 at the tick where track 1 ends key 60 and strikes 62:
    // `ends` gets track 1's note-off, `others` the two strikes, and the note-off is written back
    // first.
    std::vector<CTickMessage> ends;
    std::vector<CTickMessage> others;
    // The tracks that have had a message other than a note-off at this time.
    std::set<int> begun;
    for (std::size_t first = 0; first < messages.size();)
    {
        std::size_t last = first;
        while (last < messages.size() && messages[last].tick == messages[first].tick)
            ++last;
        if (last - first > 1)
        {
            ends.clear();
            others.clear();
            begun.clear();
            for (std::size_t i = first; i < last; ++i)
            {
                const CTickMessage& m = messages[i];
                const bool end = IsNoteOff(m.message) && begun.count(m.track) == 0;
                // From here on this track's note-offs at this tick go to `others` too, so a note
                // struck and ended at one tick is not ended before it starts.
                if (!end)
                    begun.insert(m.track);
                (end ? ends : others).push_back(m);
            }
            // The two lists together hold exactly the messages of the group, so the copies fill
            // its places without moving any other group.
            std::copy(ends.begin(), ends.end(), messages.begin() + static_cast<std::ptrdiff_t>(first));
            std::copy(others.begin(), others.end(),
                      messages.begin() + static_cast<std::ptrdiff_t>(first + ends.size()));
        }
        first = last;
    }
}

struct CTempoChange
{
    std::uint64_t tick;
    double microsecondsPerQuarter;
};

// A meter from a given tick on, its denominator already worked out from the stored power: the
// bytes 06 03 become 6 and 1 << 3, that is 6/8.
struct CMeterChange
{
    std::uint64_t tick;
    int numerator;
    int denominator;
};

int ChannelMessageSize(std::uint8_t status)
{
    // The size includes the status byte. Program change (0xC0) and channel pressure (0xD0) carry
    // one data byte, the other channel messages two. ReadEvent turns system statuses away before
    // it asks.
    const std::uint8_t kind = status & 0xF0u;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

// Ticks to seconds through the tempo map; ticks asked for in increasing order.
class CTickClock
{
public:
    // `secondsPerTick` > 0: a time-code division, the tempo map unused.
    CTickClock(const std::vector<CTempoChange>& tempos, int ticksPerQuarter, double secondsPerTick)
        : m_tempos(tempos), m_ticksPerQuarter(ticksPerQuarter), m_fixedSecondsPerTick(secondsPerTick)
    {
    }

    double Seconds(std::uint64_t tick)
    {
        // This comes before any use of m_ticksPerQuarter, which is 0 for a time-code division and
        // would be divided by below.
        if (m_fixedSecondsPerTick > 0.0)
            return static_cast<double>(tick) * m_fixedSecondsPerTick;
        // Moves the base to the last tempo change at or before the tick. With 480 ticks a quarter
        // and a change to 250000 at tick 960, tick 1440 first sets the base to 960 x 0.5 / 480 =
        // 1.0 s, then adds 480 x 0.25 / 480 = 0.25 s. The base does not move back, so a later call
        // with a tick before it would wrap the unsigned difference.
        while (m_next < m_tempos.size() && m_tempos[m_next].tick <= tick)
        {
            // The stretch up to the change is timed at the old tempo, so this must run before the
            // tempo is replaced. A second change at the same tick adds no time and simply takes
            // over.
            m_baseSeconds += static_cast<double>(m_tempos[m_next].tick - m_baseTick) * SecondsPerTick();
            m_baseTick = m_tempos[m_next].tick;
            m_microsecondsPerQuarter = m_tempos[m_next].microsecondsPerQuarter;
            ++m_next;
        }
        return m_baseSeconds + static_cast<double>(tick - m_baseTick) * SecondsPerTick();
    }

private:
    double SecondsPerTick() const { return m_microsecondsPerQuarter * 1e-6 / m_ticksPerQuarter; }

    // Held by reference: the vector must outlive the clock, be sorted by tick and stay unchanged
    // while the clock is in use.
    const std::vector<CTempoChange>& m_tempos;
    int m_ticksPerQuarter;
    double m_fixedSecondsPerTick;
    std::size_t m_next = 0;
    std::uint64_t m_baseTick = 0;
    double m_baseSeconds = 0.0;
    double m_microsecondsPerQuarter = kDefaultMicrosecondsPerQuarter;
};

// Where ReadTrack puts what it finds. The references lead to one set of vectors and one event
// count for the whole file, so maxEvents bounds all tracks together; endTick grows to the latest
// end among them.
struct CTrackReading
{
    std::vector<CTickMessage>& messages;
    std::vector<CTempoChange>& tempos;
    std::vector<CMeterChange>& meters;
    std::size_t& eventCount;
    CMIDISequence& sequence;
    std::uint64_t endTick = 0;
};

// One event of a track as it is stored.
struct CTrackEvent
{
    enum class EKind
    {
        kMeta,
        kSysEx,
        kChannel,
    };
    std::uint32_t delta = 0;
    EKind kind = EKind::kChannel;
    std::uint8_t metaType = 0;
    // Points into the caller's file bytes, not to a copy, and is set for meta events alone.
    const std::uint8_t* body = nullptr;
    std::uint32_t length = 0;
    CTimedMIDIMessage message;
};

// Reads the next event; false with what is wrong with it.
bool ReadEvent(CByteReader& track, std::uint8_t& runningStatus, CTrackEvent& event, std::string& error)
{
    // The callers reuse one event object, so whatever the last event left in it is cleared first.
    event = CTrackEvent();
    if (!track.Quantity(event.delta))
    {
        error = "an event time is cut off or longer than four bytes";
        return false;
    }
    std::uint8_t status = 0;
    if (!track.Byte(status))
    {
        error = "an event is cut off";
        return false;
    }
    if (status == kMetaEvent)
    {
        // A meta event or a system exclusive message ends running status: the next channel message
        // must bring its own status byte.
        runningStatus = 0;
        event.kind = CTrackEvent::EKind::kMeta;
        // The length is held against what is left before the body is taken, so callers may read
        // `length` bytes from it and the Skip below cannot fail.
        if (!track.Byte(event.metaType) || !track.Quantity(event.length) || event.length > track.Remaining())
        {
            error = "a meta event is cut off";
            return false;
        }
        event.body = track.Here();
        track.Skip(event.length);
        return true;
    }
    if (status == kSysEx || status == kSysExEscape)
    {
        runningStatus = 0;
        event.kind = CTrackEvent::EKind::kSysEx;
        if (!track.Quantity(event.length) || !track.Skip(event.length))
        {
            error = "a system exclusive message is cut off";
            return false;
        }
        return true;
    }
    CTimedMIDIMessage& message = event.message;
    int dataRead = 0;
    // Status bytes have the high bit set, data bytes do not. After 90 3C 64, an event stored as
    // just 3E 64 is read as 90 3E 64.
    if ((status & 0x80u) == 0)
    {
        // Running status: this byte is the first data byte of a message like the last one.
        if (runningStatus == 0)
        {
            error = "a data byte without a status byte before it";
            return false;
        }
        message.bytes[1] = status;
        dataRead = 1;
        status = runningStatus;
    }
    else if (status >= 0xF0)
    {
        error = "a system message that a file cannot hold";
        return false;
    }
    // Only channel statuses, 0x80 to 0xEF, get this far, which is why 0 can stand for no running
    // status.
    runningStatus = status;
    message.bytes[0] = status;
    message.size = ChannelMessageSize(status);
    // Starts at the second data byte when running status has supplied the first; a two-byte
    // message then has nothing left to read.
    for (int i = 1 + dataRead; i < message.size; ++i)
        if (!track.Byte(message.bytes[i]))
        {
            error = "a channel message is cut off";
            return false;
        }
    // Keeps each data byte within 0 to 127 for whoever reads the messages later.
    for (int i = 1; i < message.size; ++i)
        if ((message.bytes[i] & 0x80u) != 0)
        {
            error = "a channel message holds a status byte among its data";
            return false;
        }
    return true;
}

// What follows a track's end-of-track event is not played: it is counted, as far as it reads as
// events, so that the user learns what was left out.
void CountAfterEnd(CByteReader track, const CMIDIFileLimits& limits, CTrackReading& reading)
{
    // The reader is this function's own copy, and running status starts afresh after the
    // end-of-track event.
    std::uint8_t runningStatus = 0;
    CTrackEvent event;
    std::string ignored;
    // These events use up the file's event limit as well. Once it is reached the rest is counted
    // as bytes, without an error here, but a later track's first event is then over the limit and
    // refuses the file.
    while (!track.AtEnd() && reading.eventCount < limits.maxEvents)
    {
        // Taken before the read, because a failed read has already consumed part of the event, and
        // those bytes belong in the count.
        const std::size_t left = track.Remaining();
        if (!ReadEvent(track, runningStatus, event, ignored))
        {
            reading.sequence.bytesAfterEnd += left;
            return;
        }
        ++reading.eventCount;
        ++reading.sequence.eventsAfterEnd;
    }
    reading.sequence.bytesAfterEnd += track.Remaining();
}

bool ReadTrack(CByteReader track, int trackIndex, const CMIDIFileLimits& limits, CTrackReading& reading,
               std::string& error)
{
    const std::string where = "track " + std::to_string(trackIndex + 1) + ": ";
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    CTrackEvent event;
    while (!track.AtEnd())
    {
        // Counted before the event is read, so exactly maxEvents events pass and the next one is
        // refused.
        if (++reading.eventCount > limits.maxEvents)
        {
            error = "more than " + std::to_string(limits.maxEvents) + " events";
            return false;
        }
        if (!ReadEvent(track, runningStatus, event, error))
        {
            error = where + error;
            return false;
        }
        // Deltas add up to an absolute tick. Each is below 2^28, so even the default limit of 2^20
        // events stays under 2^48, far from the end of 64 bits.
        tick += event.delta;
        switch (event.kind)
        {
        case CTrackEvent::EKind::kMeta:
            if (event.metaType == kMetaEndOfTrack)
            {
                // The end-of-track event has a delta of its own, so a track may last beyond its
                // last message.
                reading.endTick = std::max(reading.endTick, tick);
                CountAfterEnd(track, limits, reading);
                return true;
            }
            if (event.metaType == kMetaTempo)
            {
                const std::uint8_t* body = event.body;
                // 07 A1 20 gives 0x07A120 = 500000. A body of the wrong length becomes 0, so one
                // test refuses both that and a stored tempo of 0, at which the clock would stand
                // still.
                const std::uint32_t tempo =
                    event.length == 3 ? (std::uint32_t{body[0]} << 16) | (body[1] << 8) | body[2] : 0;
                if (tempo == 0)
                {
                    error = where + "a tempo change is not three bytes of a positive tempo";
                    return false;
                }
                reading.tempos.push_back(CTempoChange{tick, static_cast<double>(tempo)});
            }
            // A time signature that gives no meter is read past, as files from the wild hold some.
            if (event.metaType == kMetaTimeSignature && event.length >= 2 && event.body[0] > 0 &&
                event.body[1] <= kMaxMeterPower)
                reading.meters.push_back(CMeterChange{tick, event.body[0], 1 << event.body[1]});
            break;
        case CTrackEvent::EKind::kSysEx:
            ++reading.sequence.skippedSysEx;
            break;
        case CTrackEvent::EKind::kChannel:
            reading.messages.push_back(CTickMessage{tick, event.message, trackIndex});
            break;
        }
    }
    // No end-of-track event: the track ends with its last event.
    reading.endTick = std::max(reading.endTick, tick);
    return true;
}

} // namespace

bool ParseMIDIFile(const std::uint8_t* data, std::size_t size, double sampleRate, CMIDISequence& sequence,
                   std::string& error, const CMIDIFileLimits& limits)
{
    // Cleared before the first check, so the early returns below leave no earlier result in it.
    sequence = CMIDISequence();
    // Written as a negation so that a NaN rate is refused too.
    if (!(sampleRate > 0.0))
    {
        error = "no sample rate to time the events with";
        return false;
    }
    if (size > limits.maxBytes)
    {
        error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
        return false;
    }
    if (data == nullptr || size == 0)
    {
        error = "empty";
        return false;
    }
    CByteReader file(data, size);
    std::uint32_t id = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t format = 0;
    std::uint32_t declaredTracks = 0;
    std::uint32_t division = 0;
    // The order matters: the length must be known to be at least 6 before 6 is taken from it. A
    // longer header is accepted and its extra bytes are skipped.
    if (!file.Word(id, 4) || id != 0x4D546864u /* MThd */ || !file.Word(headerLength, 4) ||
        headerLength < 6 || headerLength > file.Remaining() || !file.Word(format, 2) ||
        !file.Word(declaredTracks, 2) || !file.Word(division, 2) || !file.Skip(headerLength - 6))
    {
        error = "not a Standard MIDI File (no whole header)";
        return false;
    }
    if (format > 1)
    {
        error = "format " + std::to_string(format) + "; only formats 0 and 1 are played";
        return false;
    }
    // Format 0 means a single track, so any other count contradicts the header.
    if (declaredTracks == 0 || declaredTracks > static_cast<std::uint32_t>(limits.maxTracks) ||
        (format == 0 && declaredTracks != 1))
    {
        error = std::to_string(declaredTracks) + " tracks declared";
        return false;
    }
    int ticksPerQuarter = 0;
    double secondsPerTick = 0.0;
    if ((division & 0x8000u) != 0)
    {
        // Time code: frames per second as a negative byte, then ticks per frame.
        const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        // A division of 0xE728 has the high byte E7 = -25, hence 25 frames a second, and the low
        // byte 0x28 = 40 ticks a frame: 1 / (25 x 40) is one millisecond a tick.
        const int ticksPerFrame = static_cast<int>(division & 0xFFu);
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
             framesPerSecond != 30) ||
            ticksPerFrame == 0)
        {
            error = "a time-code division that is not one of 24, 25, 29.97 or 30 frames per second";
            return false;
        }
        // The stored 29 stands for the 29.97 rate, 30000 / 1001; taken literally, events would
        // drift from their time code.
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        secondsPerTick = 1.0 / (rate * ticksPerFrame);
    }
    else
    {
        ticksPerQuarter = static_cast<int>(division);
        if (ticksPerQuarter == 0)
        {
            error = "0 ticks per quarter note";
            return false;
        }
    }

    std::vector<CTickMessage> messages;
    std::vector<CTempoChange> tempos;
    std::vector<CMeterChange> meters;
    std::size_t eventCount = 0;
    CTrackReading reading{messages, tempos, meters, eventCount, sequence};
    int tracks = 0;
    // Only track chunks count towards the declared number; chunks of other kinds pass through the
    // loop without advancing it.
    while (tracks < static_cast<int>(declaredTracks) && !file.AtEnd())
    {
        std::uint32_t length = 0;
        if (!file.Word(id, 4) || !file.Word(length, 4) || length > file.Remaining())
        {
            error = "cut off in chunk " + std::to_string(tracks + 1);
            sequence = CMIDISequence();
            return false;
        }
        // The track gets a reader that ends with its chunk, so a bad event inside cannot run on
        // into the next one. The file reader moves past the chunk whatever its kind.
        const CByteReader chunk(file.Here(), length);
        file.Skip(length);
        if (id != 0x4D54726Bu /* MTrk */)
            continue; // chunks of other kinds are read past, as the format asks
        if (!ReadTrack(chunk, tracks, limits, reading, error))
        {
            // ReadTrack adds to counters in the sequence as it goes, so a track that fails midway
            // would leave part of a result behind.
            sequence = CMIDISequence();
            return false;
        }
        ++tracks;
    }
    if (tracks != static_cast<int>(declaredTracks))
    {
        error = "only " + std::to_string(tracks) + " of the " + std::to_string(declaredTracks) +
                " tracks declared";
        sequence = CMIDISequence();
        return false;
    }
    // Tracks beyond those declared are not played, but the user is told of them.
    while (!file.AtEnd())
    {
        // A broken chunk here only ends the count: the declared tracks are read already, and the
        // file is still played.
        std::uint32_t length = 0;
        if (!file.Word(id, 4) || !file.Word(length, 4) || length > file.Remaining())
            break;
        file.Skip(length);
        sequence.extraTracks += id == 0x4D54726Bu ? 1 : 0;
    }

    // Messages at one tick stay in track order, then file order (but for the note-offs with which
    // a track begins it); tempo changes likewise.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const CTickMessage& a, const CTickMessage& b) { return a.tick < b.tick; });
    // Only after the sort, as it looks for runs of equal ticks.
    PlayEndsFirst(messages);
    // Stability matters here: of several tempo changes at one tick the last one read must stay
    // last, since that is the one the clock ends up with.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const CTempoChange& a, const CTempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(meters.begin(), meters.end(),
                     [](const CMeterChange& a, const CMeterChange& b) { return a.tick < b.tick; });
    CTickClock clock(tempos, ticksPerQuarter, secondsPerTick);
    const auto toFrame = [&](double seconds)
    { return static_cast<std::int64_t>(std::llround(seconds * sampleRate)); };
    // The end lies at or after every message, so its time bounds them all.
    const std::uint64_t endTick = std::max(reading.endTick, messages.empty() ? 0 : messages.back().tick);
    // A clock of its own: asking `clock` for the end would move its base past messages that are
    // still to be timed.
    const double endSeconds = CTickClock(tempos, ticksPerQuarter, secondsPerTick).Seconds(endTick);
    // Checked before any time becomes a frame, so that the rounding to 64 bits works on bounded
    // values.
    if (!(endSeconds <= limits.maxSeconds))
    {
        error = "longer than " + std::to_string(static_cast<long long>(limits.maxSeconds)) + " s";
        sequence = CMIDISequence();
        return false;
    }
    sequence.messages.reserve(messages.size());
    for (const CTickMessage& m : messages)
    {
        CTimedMIDIMessage timed = m.message;
        // Each frame is rounded from the absolute time, so rounding errors do not add up along the
        // file. At 48000 Hz, 1.25 s is frame 60000.
        timed.frame = toFrame(clock.Seconds(m.tick));
        sequence.messages.push_back(timed);
    }
    sequence.endFrame = toFrame(endSeconds);
    sequence.trackCount = tracks;
    sequence.tempoChanges = static_cast<int>(tempos.size());
    // A time-code division leaves ticksPerQuarter at 0, so both maps stay empty and nothing below
    // divides by it.
    if (ticksPerQuarter > 0)
    {
        // A fresh clock again, as the first one now stands at the last message.
        CTickClock tempoClock(tempos, ticksPerQuarter, 0.0);
        sequence.tempoMap.push_back(CTempoPoint{0, 0.0, 60e6 / kDefaultMicrosecondsPerQuarter});
        for (const CTempoChange& change : tempos)
        {
            // With 480 ticks a quarter, a change to 250000 at tick 960 lies 2.0 quarters in and
            // sets 60e6 / 250000 = 240 beats a minute. Changes are compared by frame, so two
            // different ticks that round to one frame also leave a single point.
            const CTempoPoint point{toFrame(tempoClock.Seconds(change.tick)),
                                    static_cast<double>(change.tick) / ticksPerQuarter,
                                    60e6 / change.microsecondsPerQuarter};
            // Of changes at one time the last holds.
            if (sequence.tempoMap.back().frame == point.frame)
                sequence.tempoMap.back() = point;
            else
                sequence.tempoMap.push_back(point);
        }
        // Bars are counted from the start; a meter that changes within a bar starts a new one.
        sequence.meterMap.push_back(CMeterPoint{});
        for (const CMeterChange& change : meters)
        {
            // Refers into meterMap, so it must not be used once push_back may have moved the
            // elements.
            const CMeterPoint& last = sequence.meterMap.back();
            // The length of a bar in quarter notes: 4 for 4/4, 4 x 6 / 8 = 3 for 6/8.
            const double barQuarters = 4.0 * last.numerator / last.denominator;
            const double quarters = static_cast<double>(change.tick) / ticksPerQuarter;
            // A bar cut short counts as a whole one: from 4/4 at the start, a change after 6
            // quarters gives 6 / 4 = 1.5, rounded up to 2 bars before it. The 1e-9 keeps a
            // quotient a hair above a whole number from adding a bar.
            const CMeterPoint point{quarters,
                                    last.bars + static_cast<std::int64_t>(std::ceil(
                                                    (quarters - last.quarters) / barQuarters - 1e-9)),
                                    change.numerator, change.denominator};
            // Of meters at one position the last holds, and it keeps the bar count already reached
            // there.
            if (last.quarters == point.quarters)
                sequence.meterMap.back() =
                    CMeterPoint{last.quarters, last.bars, point.numerator, point.denominator};
            else
                sequence.meterMap.push_back(point);
        }
    }
    return true;
}

std::int64_t CMIDISequence::GetContentFrames() const
{
    // The list is in time order, so its last message is the latest. The added 1 makes room for
    // that message's own frame: a file with everything at frame 0 lasts one frame instead of none.
    return std::max(endFrame, messages.empty() ? std::int64_t{0} : messages.back().frame + 1);
}

CSequenceEnding EndWithAllNotesOff(CMIDISequence& sequence)
{
    constexpr std::uint8_t kNoteOff = 0x80;
    constexpr std::uint8_t kNoteOn = 0x90;
    constexpr std::uint8_t kControlChange = 0xB0;
    constexpr std::uint8_t kSustainPedal = 64;
    constexpr std::uint8_t kAllNotesOff = 123;
    // A key struck again while it sounds may hold a voice of its own in the instrument, so each
    // strike gets its note-off; beyond this many the key is surely released.
    constexpr std::uint8_t kMostStrikesReleased = 16;
    // Indexed by channel, and for keys by note number: what is still down after the messages
    // replayed so far.
    bool used[16] = {};
    bool pedalDown[16] = {};
    std::uint8_t held[16][128] = {};
    for (const CTimedMIDIMessage& message : sequence.messages)
    {
        const std::uint8_t kind = message.bytes[0] & 0xF0u;
        const std::uint8_t channel = message.bytes[0] & 0x0Fu;
        // The mask keeps the index inside the 128 keys, whatever bytes the caller's messages hold.
        const std::uint8_t data = message.bytes[1] & 0x7Fu;
        used[channel] = true;
        // A two-byte message marks its channel as used, but holds neither a key nor a pedal.
        if (message.size < 3)
            continue;
        // Counts strikes not yet ended: on, on, off for one key leaves 1, so one note-off is added
        // later. A note-off with nothing held leaves 0 rather than wrapping to 255.
        std::uint8_t& strikes = held[channel][data];
        if (kind == kNoteOn && message.bytes[2] > 0)
            strikes = static_cast<std::uint8_t>(std::min<int>(strikes + 1, kMostStrikesReleased));
        else if (kind == kNoteOff || kind == kNoteOn)
            strikes = strikes > 0 ? static_cast<std::uint8_t>(strikes - 1) : 0;
        else if (kind == kControlChange && data == kSustainPedal)
            pedalDown[channel] = message.bytes[2] >= 64;
    }
    // At or after the last message, so what is appended keeps the list in time order without
    // another sort.
    const std::int64_t end = std::max(
        sequence.endFrame, sequence.messages.empty() ? std::int64_t{0} : sequence.messages.back().frame);
    // The third byte stays 0, which serves all three uses: release velocity 0, pedal value 0 (up)
    // and the value 0 that goes with controller 123.
    const auto add = [&](int status, std::uint8_t first)
    {
        CTimedMIDIMessage message;
        message.frame = end;
        message.bytes[0] = static_cast<std::uint8_t>(status);
        message.bytes[1] = first;
        message.size = 3;
        sequence.messages.push_back(message);
    };
    CSequenceEnding ending;
    for (int channel = 0; channel < 16; ++channel)
    {
        if (pedalDown[channel])
        {
            add(kControlChange | channel, kSustainPedal);
            ++ending.pedalsReleased;
        }
        for (int key = 0; key < 128; ++key)
            for (int strike = 0; strike < held[channel][key]; ++strike)
            {
                add(kNoteOff | channel, static_cast<std::uint8_t>(key));
                ++ending.notesReleased;
            }
    }
    // A pass of its own, so that the note-offs of all channels come before the first all-notes-off
    // message.
    for (int channel = 0; channel < 16; ++channel)
        if (used[channel])
        {
            add(kControlChange | channel, kAllNotesOff);
            ++ending.channelsSilenced;
        }
    return ending;
}

bool ReadMIDIFile(const char* path, double sampleRate, CMIDISequence& sequence, std::string& error,
                  const CMIDIFileLimits& limits)
{
    sequence = CMIDISequence();
    const std::string name = path != nullptr ? path : "";
    // Opened without waiting: a pipe no program writes to is refused as no regular file instead of
    // holding the run until a writer comes.
    System::ERegularFileError why = System::ERegularFileError::kNone;
    const int descriptor = System::OpenRegularFile(name.c_str(), &why);
    // Once fdopen succeeds the stream owns the descriptor, and fclose closes both on each way out.
    // If it fails, the descriptor is still this function's to close.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr,
                                                         &std::fclose);
    if (file == nullptr)
    {
        // Saved at once, since close may overwrite errno before the message is built.
        const int code = errno;
        if (descriptor >= 0)
            close(descriptor);
        error = "cannot open the MIDI file " + name + ": " +
                (why == System::ERegularFileError::kNotRegular ? "it is not a regular file" : std::strerror(code));
        return false;
    }
    // Read at most one byte past the limit, so a larger file is known without reading it whole.
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
    {
        // The limit is tested after each buffer is added, so `bytes` may end up past it by as much
        // as one buffer. ParseMIDIFile then refuses the file by its size.
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > limits.maxBytes)
            break;
    }
    // fread returns 0 both at the end and on an error; without this test a file read in part would
    // be parsed as if it were whole.
    if (std::ferror(file.get()) != 0)
    {
        error = "cannot read the MIDI file " + name + ": " + std::strerror(errno);
        return false;
    }
    // An empty file arrives with size 0 and is refused there as empty.
    if (!ParseMIDIFile(bytes.data(), bytes.size(), sampleRate, sequence, error, limits))
    {
        error = "the MIDI file " + name + ": " + error;
        return false;
    }
    return true;
}

} // namespace Velto::OfflineHost
