#pragma once

// The I/O configurations a hosted VST 3 plug-in supports, found by offering it speaker
// arrangements (setBusArrangements) and keeping those it accepts. Each configuration comes with
// the arrangement set that produced it (one arrangement and one active flag per audio bus), which
// Init gives back to the plug-in when the configuration is chosen.
//
// Configuration 0 is the plug-in's own default (its buses up to the last one active by default).
// Then every candidate assigns one of eight arrangements (mono to 7.1) to the first input bus, one
// to all other input buses, one to the first output bus and one to all other output buses, for
// every count of used input and output buses; an accepted candidate adds each of its
// sub-configurations (fewer used buses) that is not listed yet.
//
// The search is bounded: a candidate whose used buses get the same arrangements as an earlier one
// is not offered again (its answer would add nothing), and it stops after kMaxArrangementCalls
// offers or kMaxConfigurations configurations. Plug-ins with one input and one output bus, or a
// side-chain input besides, are searched completely; larger ones keep the configurations found
// first (the main buses' come early).
//
// Threads: the control thread, at construction of the processor.

#include "audio/dsp/ProcessInfo.h"
#include "platform/vst3/IAudioProcessor.h"
#include "platform/vst3/IComponent.h"

#include <cstdint>
#include <vector>

namespace Velto::Audio::VST3Host
{

inline constexpr int kMaxVST3Buses = 64;
inline constexpr int kMaxVST3BusChannels = 1024;
inline constexpr int kMaxArrangementCalls = 4096;
inline constexpr int kMaxConfigurations = 1024;

// The arrangements offered for each base-8 digit of a candidate: mono, stereo, 3.0, 4.0, 5.0, 5.1,
// 6.1, 7.1.
inline constexpr Steinberg::Vst::SpeakerArrangement kCandidateArrangements[8] = {0x80000, 0x3,  0x7,   0x107,
                                                                                 0x37,    0x3F, 0x13F, 0xFF};

// The arrangement assumed for a bus of `channels` channels whose plug-in does not tell its own:
// the usual layouts up to 14 and for 24, else the lowest `channels` bits (all 64 from 64 on).
Steinberg::Vst::SpeakerArrangement GetArrangementForChannels(int channels);

struct CVST3ArrangementSet
{
    std::vector<Steinberg::Vst::SpeakerArrangement> inputs;
    std::vector<Steinberg::Vst::SpeakerArrangement> outputs;
    std::vector<bool> inputActive;
    std::vector<bool> outputActive;
};

struct CVST3BusCounts
{
    int audioInputs = 0;
    int audioOutputs = 0;
    int eventInputs = 0;
    int eventOutputs = 0;
};

// Fills `info` (list, default index 0, main configuration widened to the list) and `sets` (one
// per listed configuration). `calls` receives how many arrangements were offered. The plug-in is
// left with arrangement set 0.
CVST3BusCounts DiscoverIOConfigurations(Steinberg::Vst::IComponent& component,
                                        Steinberg::Vst::IAudioProcessor& processor, DSP::CProcessInfo& info,
                                        std::vector<CVST3ArrangementSet>& sets, int& calls);

// Same bus counts, channel counts, and first channel and channel count of every bus.
bool SameLayout(const DSP::IIOConfiguration& a, const DSP::IIOConfiguration& b);

} // namespace Velto::Audio::VST3Host
