#pragma once

// Time order of MIDI events. Events reach a buffer from several sources in any order; consumers
// need them by time, and events with equal times in the order they were received.
//
// Threads: runs on the audio thread; no allocation, no lock. The only extra memory is a cache of
// 64, 256 or 512 events on the stack (chosen by the count) and a few indices.

namespace Velto::Audio::MIDI
{

class CMIDIEvent;

// True when `first` is strictly earlier than `second`; the only ordering used.
bool IsEarlierEvent(const CMIDIEvent& first, const CMIDIEvent& second);

// Stable, in place. A null array or a count of 0 or less does nothing.
void SortEventsByTime(CMIDIEvent* events, int count);

} // namespace Velto::Audio::MIDI
