#pragma once

// Standard MIDI Files (formats 0 and 1) read into channel messages timed in samples, the tempo map
// applied. A file is untrusted: every length, count and time is bounded, and a file that breaks a
// bound or the format is refused whole with a message rather than read in part.
//
// Only channel messages are kept (what a plug-in's MIDI input takes from a sequencer track);
// system exclusive and meta events are read past, tempo changes into the tempo map. What a file
// holds but is not played (events after a track's end, tracks beyond those its header declares)
// is counted, so that the user can be told.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CTimedMIDIMessage
{
    // Samples from the start of the file.
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 0;
};

// Where a tempo starts: the frame, the quarter notes played before it, and the tempo.
struct CTempoPoint
{
    std::int64_t frame = 0;
    double quarters = 0.0;
    double beatsPerMinute = 120.0;
};

// Where a meter starts: the quarter notes played before it, the bars before it, and the meter.
struct CMeterPoint
{
    double quarters = 0.0;
    std::int64_t bars = 0;
    int numerator = 4;
    int denominator = 4;
};

struct CMIDISequence
{
    // In time order; messages at the same time keep the order of their tracks, then of the file,
    // but for the note-offs with which a track begins that time, which go first.
    std::vector<CTimedMIDIMessage> messages;
    // Where the last track ends (its end-of-track event, or its last event), in samples.
    std::int64_t endFrame = 0;
    int trackCount = 0;
    int tempoChanges = 0;
    // The file's tempo map from its first frame on (120 quarter notes a minute until its first
    // tempo change), for the host's transport; empty for a time-code division, which has no beat.
    std::vector<CTempoPoint> tempoMap;
    // Its time signatures likewise (4/4 until its first).
    std::vector<CMeterPoint> meterMap;
    // System exclusive messages read past.
    int skippedSysEx = 0;
    // Events after a track's end-of-track event, left out; and bytes there that read as no event.
    int eventsAfterEnd = 0;
    std::size_t bytesAfterEnd = 0;
    // Track chunks beyond the count the header declares, left out.
    int extraTracks = 0;

    // The frames the sequence lasts: to its end, or past its last message when that comes later
    // (a file whose events all lie at its start still plays them).
    std::int64_t GetContentFrames() const;
};

struct CMIDIFileLimits
{
    std::size_t maxBytes = 16u << 20;
    int maxTracks = 1024;
    std::size_t maxEvents = 1u << 20;
    // A file lasting longer is refused: the host renders until its end.
    double maxSeconds = 1200.0;
};

// Reads the file held in `data`; false with a message, and `sequence` cleared, when it is not a
// usable Standard MIDI File.
bool ParseMIDIFile(const std::uint8_t* data, std::size_t size, double sampleRate, CMIDISequence& sequence,
                   std::string& error, const CMIDIFileLimits& limits = CMIDIFileLimits());
bool ReadMIDIFile(const char* path, double sampleRate, CMIDISequence& sequence, std::string& error,
                  const CMIDIFileLimits& limits = CMIDIFileLimits());

// Ends the sequence as a host's stop does, so that nothing a file leaves sounding rings on into
// the tail: at its end (or with its last message when that is later), a sustain pedal left down
// goes up and every note left held gets its note-off, then every channel its messages use gets an
// all-notes-off message (controller 123), which many instruments ignore.
struct CSequenceEnding
{
    int notesReleased = 0;
    int pedalsReleased = 0;
    int channelsSilenced = 0;
};
CSequenceEnding EndWithAllNotesOff(CMIDISequence& sequence);

} // namespace Velto::OfflineHost
