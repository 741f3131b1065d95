#pragma once

// The peak meter filter: measures its input channels and produces no audio. Per channel it follows
// the peak level with attack, hold and release times, keeps a slower peak hold reading, the highest
// level reached and a clip indicator, and publishes the four as output parameters in dB ("Peak",
// "Peak Hold", "Peak Max", "Clipped", per channel). "Clip Reset" and "Max Peak Reset" act on every
// change of their on/off state. Levels are followed in double precision; values that fall below
// the double range's smallest normal numbers become 0. With no attack time and no hold (the
// defaults), a block's envelope is worked out for the whole block at once in a form the compiler
// vectorises: it may then differ from stepping sample by sample by rounding, a few units in the
// last place; the other readings are the same, except that a peak hold falling throughout the
// block above an envelope that does not reach it (a decaying tail) may differ by rounding too (a
// block in which the envelope catches a falling peak hold steps sample by sample up to there). A
// block of zeros (silence, a side chain nobody feeds, the end of a tail) is worked out in closed
// form whatever the settings: the readings only fall, and a zero reading over zeros costs no
// arithmetic at all; the envelope and the peak hold may then differ from stepping sample by sample
// by rounding too.
//
// Threads: ProcessBlock on the audio thread; UpdateOutputParams wherever the core refreshes its
// outputs, possibly while a block runs; parameters wherever the core applies them. The readings
// and coefficients shared between them are atomic: a block takes the coefficients at its start
// and publishes its readings at its end, so a reading never tears, though the four readings of a
// channel may come from different blocks and a reset that lands inside a block can be undone by
// that block's end.

#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "datamodel/ParamsValues.h"

#include <atomic>
#include <memory>

namespace Velto::Audio::DSP::Filters
{

struct CPeakMeterParams
{
    // Metered channels (inputs); the meter has no outputs.
    int channelCount = 2;
    // dB: the floor of every reading.
    double minLevel = -60.0;
    // dB: the top of "Peak" and "Peak Hold".
    double maxLevel = 0.0;
    // dB: the top of "Peak Max".
    double maxPeakMax = 0.0;
    // True: the readings are private output parameters (skin only).
    bool privateOutputs = false;
};

namespace Detail
{

// The powers a block of zeros takes once neither reading is held any more (block after block of
// silence), kept by the audio thread for the coefficients and block length they were worked out
// for.
struct CZeroFallPowers
{
    double release = -1.0;
    double holdDecay = -1.0;
    int length = -1;
    double releasePower = 1.0;   // release^length
    double holdDecayPower = 1.0; // holdDecay^length
    double mixedSum = 0.0;       // the sum of holdDecay^i release^(length - 1 - i), i < length
};

// The powers of the peak hold's fall over a block and over one of its segments (an eighth of it),
// kept by the audio thread for the coefficient and block length they were worked out for.
struct CHoldFallPowers
{
    double holdDecay = -1.0;
    int length = -1;
    double blockPower = 1.0;   // holdDecay^length
    double segmentPower = 1.0; // holdDecay^(length / 8)
};

} // namespace Detail

class CPeakMeter : public CBaseCoreDSPFilter
{
public:
    enum EInput
    {
        kAttack = 0,
        kHold,
        kRelease,
        kMeterHold,
        kHoldResetSpeed,
        kClipReset,
        kMaxPeakReset,
        kInputCount
    };

    explicit CPeakMeter(const CPeakMeterParams& params);
    // Every field, both state vectors with their contents and the output values.
    CPeakMeter(const CPeakMeter& other);
    CPeakMeter& operator=(const CPeakMeter&) = delete;
    ~CPeakMeter() override = default;

    IFilter* Clone() const override { return new CPeakMeter(*this); }
    const IConstFilterProductInfo* GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Long enough for the readings to fall to the floor, at most ten seconds.
    int GetTailSize() const override;
    // Converts the readings into the output values (dB, clip 0 / 1).
    void UpdateOutputParams() override;
    const IConstParamValues& GetOutputParamValues() const override;
    const IConstParamValues& GetPrivateOutputParamValues() const override;

    // Readings of a channel, linear.
    double GetEnvelope(int channel) const
    {
        return m_channels[channel].envelope.load(std::memory_order_relaxed);
    }
    double GetPeakHold(int channel) const
    {
        return m_holds[channel].peakHold.load(std::memory_order_relaxed);
    }
    double GetMaximum(int channel) const
    {
        return m_channels[channel].maximum.load(std::memory_order_relaxed);
    }
    bool IsClipped(int channel) const { return m_channels[channel].clipped.load(std::memory_order_relaxed); }
    double GetReleaseCoefficient() const { return m_releaseCoefficient.load(std::memory_order_relaxed); }
    double GetAttackCoefficient() const { return m_attackCoefficient.load(std::memory_order_relaxed); }
    int GetHoldSamples() const { return m_holdSamples.load(std::memory_order_relaxed); }
    int GetReleaseSamples() const { return m_releaseSamples.load(std::memory_order_relaxed); }
    int GetMeterHoldSamples() const { return m_meterHoldSamples.load(std::memory_order_relaxed); }
    int GetHoldSamplesPer20dB() const { return m_holdSamplesPer20dB.load(std::memory_order_relaxed); }
    double GetHoldDecay() const { return m_holdDecay.load(std::memory_order_relaxed); }
    // The floor: FromdB(minimum level), approximated from the exponent bits.
    double GetFloor() const;

    // For an owner that has looked up its streams' samples itself (contiguous): the same as Process
    // over streams with these samples, the meter's channels from `count` on silent. It takes no
    // variations.
    void ProcessSamples(const float* const* channels, int count, int n);

protected:
    // Needs Init's sample rate and all seven values; anything less is ignored.
    void ApplyInputParamValues(const IConstParamValues& values) override;
    void OnReset() override;
    void ProcessBlock(const CProcessData& data) override;

private:
    // A channel's samples as a block gives them.
    struct CBlockChannel
    {
        const float* x; // null: no samples
        int stride;
        bool silent;
    };
    template <class TChannelAt> void MeterChannels(int n, TChannelAt&& channelAt);

    struct CChannelState
    {
        int holdCounter = 0;
        std::atomic<double> envelope{0.0};
        std::atomic<bool> clipped{false};
        std::atomic<double> maximum{0.0};
    };
    struct CHoldState
    {
        int holdCounter = 0;
        std::atomic<double> peakHold{0.0};
    };

    CProcessInfo m_processInfo;
    std::atomic<double> m_releaseCoefficient{0.0};
    std::atomic<double> m_attackCoefficient{0.0};
    std::atomic<int> m_holdSamples{0};
    std::atomic<int> m_releaseSamples{0};
    int m_channelCount;
    std::unique_ptr<CChannelState[]> m_channels;
    std::atomic<double> m_holdDecay{0.0};
    std::atomic<double> m_holdAttack{0.0};
    std::atomic<int> m_meterHoldSamples{0};
    std::atomic<int> m_holdSamplesPer20dB{0};
    std::unique_ptr<CHoldState[]> m_holds;
    // Audio thread: the release coefficient to the power of the segment length of the block-wise
    // envelope, for the pair it was worked out for.
    double m_segmentPowerBase = -1.0;
    int m_segmentPowerLength = -1;
    double m_segmentPower = 1.0;
    // Audio thread: the powers of a block of zeros.
    Detail::CZeroFallPowers m_zeroFall;
    // Audio thread: the powers of the peak hold's fall in the block-wise form.
    Detail::CHoldFallPowers m_holdFall;
    bool m_clipResetState = false;
    bool m_maxResetState = false;
    double m_minLevel;
    double m_maxLevel;
    double m_maxPeakMax;
    CParamsValues m_outputValues;
};

} // namespace Velto::Audio::DSP::Filters
