#pragma once

// What a filter does off the audio thread for the objects it runs, beside IFilter. A chain of
// hosted plug-ins learns a plug-in's latency, its new input and output counts or a sample it
// could not pass on while blocks run, where it may not allocate, log or wait: its blocks only
// note them, and the upkeep makes room (delay lines grown, a plug-in set up anew) and reports,
// for the audio thread to take over at a block boundary.
//
// The plug-in core calls it with the filter's custom property values as the coming blocks take
// them: whenever one is stored (before a block can meet it, so that a loaded plug-in's latency
// finds room from its first block on), after the filter is set up, and every few tens of
// milliseconds for what the plug-ins announce while they run; when the host renders offline,
// after every block instead of on that timer, so that what a block announced is followed from
// the next block whatever the pace of the render. Its answer sizes what the core keeps of the
// filter's latency itself (the dry signal of its bypass).
//
// Threads: off the audio thread, also while blocks run on it and from several threads at once
// (the filter serialises the calls, and them with its set-up).

#include "audio/dsp/RefCountItemValues.h"

namespace Velto::Audio::DSP
{

class IFilterUpkeep
{
public:
    // `values`: one item per custom property (null: its default), held by the caller for the
    // call. Answers the longest latency the filter may report while it runs these values.
    virtual int Upkeep(const IConstCustomPropertyItems& values) = 0;
    virtual ~IFilterUpkeep() = default;
};

} // namespace Velto::Audio::DSP
