#pragma once

// The releases a hosted plug-in misses while its host bypasses it by not calling it. Such a
// plug-in hears none of the blocks it sits out, also not the note-offs of the notes it was playing
// when it was bypassed: once it runs again it would hold them for good. So the releases among the
// events of each missed block are kept (note-offs, note-ons of velocity 0, sustain pedal releases,
// all-notes-off and all-sound-off, per channel and key) and handed to the plug-in at frame 0 of the
// first block it runs, ahead of that block's own events; then they are forgotten.
//
// A kept release is never taken back: a key struck again during the bypass does not cancel the
// release of the note the plug-in held from before it, and a release of a note it never started
// changes nothing.
//
// Threads: Reserve off the audio thread, while processing is set up; the rest on the audio thread,
// without allocating. A processor that is never bypassed pays one test per block.

#include "audio/midi/BufferMIDITarget.h"

#include <cstdint>

namespace Velto::Audio::MIDI
{

// Releases at `time` into `target`, channel after channel: a note-off for each key set in `keys`
// (bit k % 64 of keys[c][k / 64] for key k on channel c + 1), then a sustain pedal release, an
// all-notes-off and an all-sound-off where bit c of the mask is set. Nothing allocated.
void SendReleases(const std::uint64_t (&keys)[16][2], std::uint16_t pedals, std::uint16_t allNotesOff,
                  std::uint16_t allSoundOff, double time, IMIDITarget& target);

class CMissedReleases
{
public:
    using Events = Velto::Containers::IConstVector<IConstMIDIEvent>;

    // The most releases that can be owed: a note-off for every key, a pedal release, an
    // all-notes-off and an all-sound-off on every channel.
    static constexpr int kMaxReleases = 16 * (128 + 3);

    CMissedReleases() = default;
    CMissedReleases(const CMissedReleases&) = delete;
    CMissedReleases& operator=(const CMissedReleases&) = delete;

    // Room for every release and `blockCapacity` events of the block that takes them; that block
    // loses what it brings beyond. Never shrinks. Allocates, and makes the part a busy block
    // writes resident.
    void Reserve(int blockCapacity);

    // Audio thread: keeps the releases among the events of a block the plug-in does not hear;
    // `events` may be null.
    void Miss(const Events* events);
    // Audio thread: the input of a block the plug-in hears. `events` itself (may be null) when
    // nothing is owed; else the releases at frame 0 and then `events`, valid until the next call,
    // and nothing is owed any more.
    const Events* TakeWith(const Events* events) { return m_owed ? Merge(events) : events; }

private:
    const Events* Merge(const Events* events);

    // First: every block of a processor reads it.
    bool m_owed = false;
    // Bit c for channel c of each controller release owed, and per channel the keys owed a
    // note-off (a bit per key).
    std::uint16_t m_pedals = 0;
    std::uint16_t m_allNotesOff = 0;
    std::uint16_t m_allSoundOff = 0;
    std::uint64_t m_keys[16][2] = {};
    // The merged input handed out by the last TakeWith that owed something.
    CBufferMIDITarget m_input;
};

} // namespace Velto::Audio::MIDI
