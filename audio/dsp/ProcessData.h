#pragma once

// The two plain records a filter is driven with: the set-up handed to Init and the block handed
// to Process and ProcessSilence. Callers copy a block record and replace single fields to drive
// sub-filters and scratch paths.

#include "audio/dsp/AudioStream.h"
#include "core/VectorInterfaces.h"

namespace Velto::Audio::MIDI
{
class IConstMIDIEvent;
class IMIDITarget;
} // namespace Velto::Audio::MIDI

namespace Velto::Audio::DSP
{

class CInPlaceChannels;
class IConstFilterPropertiesVariations;
class ITransportInfo;

using IConstMIDIEvents = Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>;

struct CProcessSetup
{
    // Init applies the default input values when true.
    bool resetToDefaults = false;
    // The largest block; not positive when the host gives none.
    int maxBlockSize = 0;
    // Variation entries per value kind that the caller reserves for a block.
    int variationCapacity = 1;
    // Into the process information's configurations; -1 for its own.
    int ioConfigurationIndex = -1;
    // Negative: every channel of the configuration.
    int inputChannelCount = -1;
    int outputChannelCount = -1;
};

struct CProcessData
{
    // Null when there is no input / nothing is to be produced.
    IAudioStreams* inputs = nullptr;
    IAudioStreams* outputs = nullptr;
    int sampleCount = 0;
    // Input values at the block's start and end with their variations; may be null.
    const IConstFilterPropertiesVariations* variations = nullptr;
    // Events of the block in time order, times from its first sample; may be null.
    const IConstMIDIEvents* midiInput = nullptr;
    // Receiver of the events the filter produces; may be null.
    Velto::Audio::MIDI::IMIDITarget* midiOutput = nullptr;
    const ITransportInfo* transport = nullptr;
    // The samples of the streams, looked up by a caller that runs many processors in place on them;
    // may be null, and holds only for a record in place on those streams (CInPlaceChannels::For).
    const CInPlaceChannels* inPlace = nullptr;
};

} // namespace Velto::Audio::DSP
