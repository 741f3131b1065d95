/*
 * Sorts events by time in place, passing the one ordering, IsEarlierEvent, to the block merge sort
 * through a small function object.
 */
#include "audio/midi/MIDIEventSort.h"

#include "audio/midi/MIDIEvent.h"
#include "audio/midi/WikiSort.h"

namespace Velto::Audio::MIDI
{

namespace
{

struct CEarlierEvent
{
    bool operator()(const CMIDIEvent& first, const CMIDIEvent& second) const
    {
        return IsEarlierEvent(first, second);
    }
};

template <std::size_t CacheSize> using TEventSort = Detail::TWikiSort<CMIDIEvent, CEarlierEvent, CacheSize>;

} // namespace

bool IsEarlierEvent(const CMIDIEvent& first, const CMIDIEvent& second)
{
    // Must stay strict: with <=, two events at equal times would each precede the other, and their
    // received order would be lost.
    return first.GetTime() < second.GetTime();
}

void SortEventsByTime(CMIDIEvent* events, int count)
{
    if (events == nullptr || count <= 0)
        return;
    // Short arrays take a small cache: it is filled with default events on every call.
    const auto size = static_cast<std::size_t>(count);
    // Below 256 events the cache exceeds the count, so merging stays in the cache; at 1024 the
    // last level, with subarrays of 512, merges in place.
    if (count < 64)
        TEventSort<64>::Sort(events, size, CEarlierEvent());
    else if (count < 256)
        TEventSort<256>::Sort(events, size, CEarlierEvent());
    else
        TEventSort<512>::Sort(events, size, CEarlierEvent());
}

} // namespace Velto::Audio::MIDI
