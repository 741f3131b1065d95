#pragma once

// Questions asked of a processor's description (IProcessInfo: a list of supported I/O
// configurations, and itself a configuration with the largest input and output counts of the list):
// which configuration serves a request best, how many buses a configuration has and how many
// channels a bus has, and how to count and index configurations when the list is empty (then the
// process information itself is the one configuration).
//
// A configuration without bus lists counts as one bus per direction that has channels. Indexes
// outside the lists give neutral answers (null, 0, the process information itself) rather than
// reading outside them.
//
// Threads: pure queries; no allocation, any thread.

#include "audio/dsp/ProcessInfo.h"

namespace Velto::Audio::DSP
{
struct CProcessSetup;
}

namespace Velto::Audio::PluginHost
{

// The bus list's count; when empty, 1 with at least one channel, else 0.
int GetInputBussesCount(const DSP::IIOConfiguration& configuration);
int GetOutputBussesCount(const DSP::IIOConfiguration& configuration);
// Channels of bus b; without that bus, the whole channel count for b = 0, else 0.
int GetInputBusChannels(const DSP::IIOConfiguration& configuration, int bus);
int GetOutputBusChannels(const DSP::IIOConfiguration& configuration, int bus);
// Null without that bus.
const DSP::IBusInfo* GetInputBus(const DSP::IIOConfiguration& configuration, int bus);
const DSP::IBusInfo* GetOutputBus(const DSP::IIOConfiguration& configuration, int bus);
// Over the process information's own configuration and every one of its list.
int GetMaxInputBusChannels(const DSP::IProcessInfo& info, int bus);
int GetMaxOutputBusChannels(const DSP::IProcessInfo& info, int bus);
// Raw bus list counts (a configuration without a bus list counts 0 here).
int GetMaxInputBussesCount(const DSP::IProcessInfo& info);
int GetMaxOutputBussesCount(const DSP::IProcessInfo& info);
// The list's count, or 1 for an empty list.
int GetIOConfigurationsCount(const DSP::IProcessInfo& info);
// The list's entry; the process information itself for index 0 of an empty list (and for any
// index outside the list).
const DSP::IIOConfiguration& GetIOConfigurationAt(const DSP::IProcessInfo& info, int index);
// The index unchanged, except 0 of an empty list, which gives -1 (the process information itself).
int GetIOConfigurationListIndex(const DSP::IProcessInfo& info, int index);
// The list's entry at the default index; the process information itself for a negative index (or
// one outside the list).
const DSP::IIOConfiguration& GetCurrentIOConfiguration(const DSP::IProcessInfo& info);
// The list's entry when the index is inside the list, else the process information itself.
const DSP::IIOConfiguration& GetIOConfigurationOrSelf(const DSP::IProcessInfo& info, int index);

// The index of the configuration with the fewest surplus channels among those with at least the
// requested inputs and outputs (a negative count asks for the largest), the bus counts deciding
// between equally close ones (0: no preference); an exact match ends the search. -1 for an empty
// list or when none has enough channels.
int FindBestIOConfiguration(const DSP::IProcessInfo& info, int inputs, int outputs, int inputBusses,
                            int outputBusses);
// Picks the best configuration for the set-up's channel counts, lowers the counts to it and stores
// its index.
void ApplyBestIOConfiguration(const DSP::IProcessInfo& info, DSP::CProcessSetup& setup);

} // namespace Velto::Audio::PluginHost
