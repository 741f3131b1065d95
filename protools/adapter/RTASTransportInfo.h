#pragma once

// The host's transport for one block, as the framework asks for it. The render call makes one on
// its stack per block from the instance's host transport; tempo, meter, play state and positions
// are asked afresh on every call, the loop and the bar start at most once per object (so however
// often the hosted plug-ins ask, the host is asked once per block). What the host cannot tell (no
// transport, or an interface version below the query's: 2 tempo, meter and play state; 4 tick
// position and loop; 7 sample positions and bar/beat) reads as 0, 0.0 or false.
//
// Threads: the audio thread, within one render call; never shared, so the caches take no lock.
// Allocates nothing.

#include "audio/dsp/TransportInfo.h"

#include <cstdint>

class CEffectMIDITransport;

namespace VeltoExt::RTASPlugin
{

class CRTASTransportInfo : public virtual Velto::Audio::DSP::ITransportInfo
{
public:
    // The host's resolution: ticks per quarter note.
    static constexpr double kTicksPerQuarterNote = 960000.0;

    // transport: borrowed, may be null. Asks the host nothing yet.
    CRTASTransportInfo(const CEffectMIDITransport* transport, double sampleRate);
    ~CRTASTransportInfo() override = default;

    double GetTempo() const override;
    int GetMeterNumerator() const override;
    int GetMeterDenominator() const override;
    bool IsPlaying() const override;
    bool IsLooping() const override;
    bool IsRecording() const override { return false; }
    std::int64_t GetSamplePosition() const override;
    double GetTimePosition() const override;
    double GetPPQPosition() const override;
    double GetBarStartPPQPosition() const override;
    double GetLoopStartPPQPosition() const override;
    double GetLoopEndPPQPosition() const override;
    int GetSMPTEFrameRate() const override;
    double GetSMPTEOffset() const override;

private:
    void FetchLoop() const;
    void FetchBarStart() const;
    void FetchTimeCode() const;

    const CEffectMIDITransport* m_transport;
    mutable bool m_loopFetched = false;
    mutable bool m_loopValid = false;
    mutable bool m_barStartFetched = false;
    mutable bool m_barStartValid = false;
    mutable bool m_timeCodeFetched = false;
    mutable bool m_timeCodeValid = false;
    mutable bool m_looping = false;
    mutable double m_barStart = 0.0;
    mutable double m_loopStart = 0.0;
    mutable double m_loopEnd = 0.0;
    mutable int m_frameRate = 0;
    mutable double m_timeCodeOffset = 0.0;
    double m_sampleRate;
};

} // namespace VeltoExt::RTASPlugin
