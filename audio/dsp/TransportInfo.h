#pragma once

// The host's transport as one block sees it: tempo, meter, play state and positions. The host
// adapter implements it once per block; filters and hosted-plug-in processors read it. An
// implementation answers 0 or false for what its host does not tell; loop positions mean
// something only while looping.
//
// Threads: read on the audio thread during the block it was made for.

#include <cstdint>

namespace Velto::Audio::DSP
{

class ITransportInfo
{
public:
    virtual double GetTempo() const = 0;
    virtual int GetMeterNumerator() const = 0;
    virtual int GetMeterDenominator() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsRecording() const = 0;
    // Of the block's first sample.
    virtual std::int64_t GetSamplePosition() const = 0;
    // Seconds: the sample position over the sample rate (0 without a rate).
    virtual double GetTimePosition() const = 0;
    // Quarter notes.
    virtual double GetPPQPosition() const = 0;
    virtual double GetBarStartPPQPosition() const = 0;
    virtual double GetLoopStartPPQPosition() const = 0;
    virtual double GetLoopEndPPQPosition() const = 0;
    // 0: none given.
    virtual int GetSMPTEFrameRate() const = 0;
    // Frames.
    virtual double GetSMPTEOffset() const = 0;
    virtual ~ITransportInfo() = default;
};

} // namespace Velto::Audio::DSP
