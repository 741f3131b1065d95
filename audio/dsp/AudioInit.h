#pragma once

// What a hosted object (a custom property value such as a slot's hosted plug-in) learns about the
// audio it will process, and the two interfaces through which it learns it. Values answer them
// through their GetInterface.
//
// Threads: Init and SetSampleRate are called off the audio thread, while processing is set up.

#include "core/TypeInfo.h"

namespace Velto::Audio::DSP
{

struct AudioInitInfo
{
    double sampleRate = 0.0;
    // 0: not given.
    int maxBlockSize = 0;
    // -1: not given.
    int connectedInputsCount = -1;
    int connectedOutputsCount = -1;
    // 0: not given.
    int inputBussesCount = 0;
    int outputBussesCount = 0;

    bool operator==(const AudioInitInfo& other) const
    {
        return sampleRate == other.sampleRate && maxBlockSize == other.maxBlockSize &&
               connectedInputsCount == other.connectedInputsCount &&
               connectedOutputsCount == other.connectedOutputsCount &&
               inputBussesCount == other.inputBussesCount && outputBussesCount == other.outputBussesCount;
    }
    bool operator!=(const AudioInitInfo& other) const { return !(*this == other); }
};

class ISampleRate
{
public:
    virtual double GetSampleRate() const = 0;
    virtual void SetSampleRate(double sampleRate) = 0;
    virtual ~ISampleRate() = default;
};

class IAudioInit
{
public:
    virtual void Init(AudioInitInfo info) = 0;
    virtual ~IAudioInit() = default;
};

} // namespace Velto::Audio::DSP

VELTO_TYPE_INFO(Velto::Audio::DSP::ISampleRate, "ISampleRate", "{574C8AD2-6323-4f69-8F26-2E156B5F914C}")
VELTO_TYPE_INFO(Velto::Audio::DSP::IAudioInit, "IAudioInit", "{8A9E5CCD-CA2F-4624-9AB6-BFC70768FEBE}")
