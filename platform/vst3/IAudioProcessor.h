/*
 * Declares what a host and a plug-in exchange about audio: the setup passed beforehand to
 * setupProcessing, and the ProcessData handed to process for a block. ProcessData gathers the bus
 * buffers, parameter changes, events and time context, so one reference carries the whole call.
 * These records and the method table cross a binary boundary, so changing a field's type or the
 * order of fields or methods breaks modules built separately.
 */
#pragma once

// The audio processing interface of a plug-in and the records of one process call.

#include "platform/vst3/IEvents.h"
#include "platform/vst3/IParameterChanges.h"

namespace Steinberg::Vst
{

enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};

enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};

inline constexpr uint32 kNoTail = 0;
// Test for this value before adding a tail to a sample count: adding 1 to 0xFFFFFFFF wraps to 0.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // One bit per channel, the first in bit 0: the value 3 marks the first two channels as silent.
    uint64 silenceFlags;
    // Nothing in this record tells which pointer is valid. That follows from symbolicSampleSize:
    // channelBuffers32 for kSample32, channelBuffers64 for kSample64, either one an array of
    // numChannels pointers.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext
{
    // The Valid bits tell which fields below hold usable data, and the others describe the
    // transport. A state of 1026 (2 + 1024) means playing with a usable tempo, so the time
    // signature must not be relied on.
    enum StatesAndFlags : uint32
    {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime; // nanoseconds
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // The length of this block, which may be smaller than maxSamplesPerBlock but not larger.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Array of numInputs entries, one per bus; outputs has numOutputs entries in the same way.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown
{
public:
    // The arrays hold one arrangement per bus, numIns and numOuts entries long.
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    // Audio thread.
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;

    TESSELLAR_VST3_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
};

} // namespace Steinberg::Vst
