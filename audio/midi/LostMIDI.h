#pragma once

// MIDI that had to be left out somewhere on its way (a block brought more than a buffer has room
// for), told to the user in episodes rather than once a block: a burst that lasts, or comes back
// every other block, would otherwise fill the log with one line per block and still not say how
// much was lost in all.
//
// Blocks that lose events less than kFoldSeconds apart (in the audio's own time) make one episode,
// told once, when it has ended (kFoldSeconds without a loss, or processing stops), with every
// event it lost. An episode that goes on for kLongestSeconds is told then with what it has lost
// so far, and counted anew: a flood that never ends is still told, once every kLongestSeconds.
//
// Threads: NoteBlock on the audio thread, once a block, allocating nothing; SetSampleRate and
// EndEpisode where the owner sets up or stops, never while a block runs; TakeEnded and GetTotal on
// any thread (the owner's upkeep takes the report and writes it).

#include <atomic>
#include <cstdint>

namespace Velto::Audio::MIDI
{

// What a filter that counts lost MIDI offers the host layer in front of it: what that layer left
// out of a block's MIDI input before handing it on (its room for a block was full), told in the
// same episodes as the filter's own losses.
class ILostMIDICounter
{
public:
    // Audio thread, before the block's processing: `events` (above 0) left out of its input.
    virtual void CountLostInput(std::int64_t events) = 0;

protected:
    ~ILostMIDICounter() = default;
};

class CLostMIDIEpisodes
{
public:
    static constexpr double kFoldSeconds = 1.0;
    static constexpr double kLongestSeconds = 10.0;

    explicit CLostMIDIEpisodes(double sampleRate = 44100.0) { SetSampleRate(sampleRate); }
    CLostMIDIEpisodes(const CLostMIDIEpisodes&) = delete;
    CLostMIDIEpisodes& operator=(const CLostMIDIEpisodes&) = delete;

    // The rate the blocks' frames are counted at; a rate that is not positive keeps the last one.
    void SetSampleRate(double sampleRate);

    // Audio thread, once a block of `frames` frames that lost `lost` events (0 for none). A block
    // that loses nothing outside an episode costs one test.
    void NoteBlock(std::int64_t lost, int frames)
    {
        if (lost > 0 || m_open)
            Follow(lost, frames);
    }
    // No block running: an episode still open ends now (processing stops, or is set up anew).
    void EndEpisode();

    // The events of the episodes that ended since the last call (0: none to tell).
    std::int64_t TakeEnded() { return m_ended.exchange(0, std::memory_order_acq_rel); }
    // Every event lost since the owner was made, told or not.
    std::int64_t GetTotal() const { return m_total.load(std::memory_order_relaxed); }

private:
    void Follow(std::int64_t lost, int frames);

    // Audio thread: an episode is open; the events it lost, the frames since its last loss and
    // since it began (or was last told).
    bool m_open = false;
    std::int64_t m_episode = 0;
    std::int64_t m_quietFrames = 0;
    std::int64_t m_lengthFrames = 0;
    // Set up with the rate, read by the audio thread.
    std::int64_t m_foldFrames = 0;
    std::int64_t m_longestFrames = 0;
    // Written by the audio thread (and EndEpisode), taken by the upkeep.
    std::atomic<std::int64_t> m_ended{0};
    std::atomic<std::int64_t> m_total{0};
};

} // namespace Velto::Audio::MIDI
