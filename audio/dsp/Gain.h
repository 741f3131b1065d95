#pragma once

// The built-in gain filter: multiplies every channel by one gain given in decibels ("Gain"). The
// product builds its gain stages from it. Within a block whose variations carry a change of the
// gain, the gain moves sample by sample by the per-sample increment in dB (a constant ratio), and
// ends the block exactly on the new value. Outputs beyond the inputs carry silence; inputs beyond
// the outputs are ignored. It publishes the flat frequency response as two output curves.
//
// Threads: ProcessBlock on the audio thread; UpdateOutputObjects and the curve accessors where the
// core refreshes its outputs. The gain is the only shared state and is atomic.

#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/PointerVector.h"
#include "audio/dsp/ProcessInfo.h"
#include "core/CharString.h"
#include "math/Constant.h"

#include <atomic>
#include <cmath>

namespace Velto::Audio::DSP
{

// 20 log10(gain): 1.0 is 0 dB; 0.0 is -infinity.
inline double GainToDB(double gain)
{
    return 20.0 * std::log10(gain);
}

// 10^(dB / 20), the inverse of GainToDB.
inline double DBToGain(double dB)
{
    return std::pow(10.0, dB * 0.05);
}

namespace Filters
{

struct CGainParams
{
    // Inputs and outputs alike.
    int channelCount = 2;
    double minGain = -60.0;
    double maxGain = 60.0;
    // printf format of the parameter's value text.
    Velto::Core::CCharString valueFormat = "%+.2f";
};

class CGain : public CBaseCoreDSPFilter
{
public:
    explicit CGain(const CGainParams& params);
    // Descriptions, channel layout, per-channel state, gain and curves of the source; the dirty
    // flags start lowered.
    CGain(const CGain& other);
    CGain& operator=(const CGain&) = delete;
    ~CGain() override = default;

    IFilter* Clone() const override { return new CGain(*this); }
    const IConstFilterProductInfo* GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    void UpdateOutputObjects() override;
    const IConstCurveValues& GetOutputCurveValues() const override { return m_curveValues; }
    IDirtyFlags& GetOutputCurvesDirty() override { return m_curvesDirty; }

    // Channels whose samples an owner has looked up itself.
    struct CChannels
    {
        const float* const* inputs; // null: silence
        const int* inputStrides;
        float* const* outputs; // null: nowhere to write
        const int* outputStrides;
        int count; // inputs and outputs alike
    };
    // For an owner that runs several gains over the same streams in one block and looks them up
    // once: the same as Process over streams with these samples. Answers false, having done
    // nothing, unless `count` is the gain's channel count on both sides; the owner then calls
    // Process.
    bool ProcessSamples(const CChannels& channels, int n, const IConstFilterPropertiesVariations* variations);
    // Whether ProcessSamples takes `count` channels.
    bool TakesChannels(int count) const { return count == m_inputCount && count == m_outputCount; }

    // The linear gain applied now. Before the first parameter value (Init with resetToDefaults
    // applies 0 dB) it is 0.0: an unset gain is silent.
    float GetGain() const { return m_gain.load(std::memory_order_relaxed); }

protected:
    // The one value in dB, once Init has given a sample rate; ignored before.
    void ApplyInputParamValues(const IConstParamValues& values) override;
    void OnInit(const CProcessSetup& setup) override;
    void ProcessBlock(const CProcessData& data) override;

private:
    // The samples of a block: the gathered ones, or an owner's own lists when none is null.
    struct CSamples
    {
        const float* const* inputs;
        const int* inputStrides;
        float* const* outputs;
        const int* outputStrides;
    };

    // Stream pointers and strides of the block.
    void Gather(const CProcessData& data);
    CSamples Gathered() const;
    // The block; `extraOutputs` holds the outputs beyond the inputs.
    void Run(const IConstFilterPropertiesVariations* variations, int n, IAudioStreams* extraOutputs,
             const CSamples& samples);
    // Whether an output overlaps an input read after it, so that channel-by-channel processing
    // would read what it has written.
    bool IsCrossAliased(const CSamples& samples, int n) const;
    // No output overlaps the input of another channel, nor another output but for the same samples.
    bool AreChannelsApart(const CSamples& samples, int n) const;
    void ProcessChannels(const CSamples& samples, IAudioStreams* extraOutputs, int n, float gain, float ratio,
                         bool ramp);
    // Sample by sample, every input read before any output is written.
    void ProcessFrames(const CSamples& samples, int n, float gain, float ratio, bool ramp);

    Velto::Core::TDynamicVector<float> m_frame;
    Velto::Core::TDynamicVector<const float*> m_inputs;
    Velto::Core::TDynamicVector<int> m_inputStrides;
    Velto::Core::TDynamicVector<float*> m_outputs;
    Velto::Core::TDynamicVector<int> m_outputStrides;
    Velto::Core::TDynamicVector<float> m_ramp;
    int m_inputCount = 0;
    int m_outputCount = 0;
    // Written wherever parameters are applied, read by the refresh.
    std::atomic<float> m_gain{0.0f};
    // Per-sample ratio of the last block with a change; used only in blocks that set it.
    float m_rampFactor = 1.0f;
    // Where samples for an output without memory go.
    float m_discard = 0.0f;
    Velto::Math::CConstantFunction m_gainCurve{1.0};
    Velto::Math::CConstantFunction m_phaseCurve{0.0};
    TPointerValues<Velto::Math::IFunction, 2> m_curveValues;
    CDirtyFlags m_curvesDirty;
    CProcessInfo m_processInfo;
};

} // namespace Filters

} // namespace Velto::Audio::DSP
