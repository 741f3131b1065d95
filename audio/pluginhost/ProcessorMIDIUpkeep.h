#pragma once

// A hosted processor's upkeep that also keeps room for the releases its plug-in misses while it is
// bypassed by not being called, made only once its owner says MIDI reaches it: a slot that no
// routing hands MIDI would otherwise hold that room (some 145 KiB of pages) for nothing, whatever
// its plug-in says it takes. Whoever hands it MIDI says so first, off the audio thread, before the
// first block that does: a plug-in handed MIDI may play it whatever it says, and a note it held
// when bypassed would sound on once it runs again.
//
// A successor of the upkeep rather than an interface of its own: a processor implementing both
// would carry one more table pointer in the cache line its every block reads.

#include "audio/plugin/AnnouncedLatency.h"

namespace Velto::Audio::PluginHost
{

class IProcessorMIDIUpkeep : public Plugin::IProcessorUpkeep
{
public:
    // Off the audio thread, also while blocks run: the releases the plug-in misses while bypassed
    // are followed from the next block on. Allocates the first time; then returns at once.
    virtual void MakeMissedReleasesRoom() = 0;
};

} // namespace Velto::Audio::PluginHost
