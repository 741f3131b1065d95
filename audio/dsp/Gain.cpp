#include "audio/dsp/Gain.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "datamodel/ParamValueToText.h"
#include "math/FunctionsLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Velto::Audio::DSP::Filters
{

namespace
{

using Velto::DataModel::Objects::CCurveInfo;
using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::IConstCurveInfo;
using Velto::DataModel::Objects::kParamTypeReal;

// The frequency-response curves, shared by every gain.
const TPointerVector<IConstCurveInfo, 2>& GetCurveInfos()
{
    static const CParamInfo frequency(kParamTypeReal, 20.0, 22000.0, 20.0, "Frequency", "Hz");
    static const CParamInfo gain(kParamTypeReal, Velto::Math::FunctionsLibrary::FromdB(-40.0),
                                 Velto::Math::FunctionsLibrary::FromdB(40.0),
                                 Velto::Math::FunctionsLibrary::FromdB(0.0), "Gain", "dB");
    static const CParamInfo phase(kParamTypeReal, 0.0, 1.0, 0.0, "Phase", "");
    static const CCurveInfo gainCurve("Frequency Response (Gain)", "", frequency, gain, nullptr);
    static const CCurveInfo phaseCurve("Frequency Response (Phase)", "", frequency, phase, nullptr);
    static const TPointerVector<IConstCurveInfo, 2> infos = []
    {
        TPointerVector<IConstCurveInfo, 2> list;
        list.Set(0, &gainCurve);
        list.Set(1, &phaseCurve);
        return list;
    }();
    return infos;
}

// What a channel without input samples reads.
const float kZero = 0.0f;

// The floats a stream's first n samples span.
struct CSpan
{
    std::uintptr_t low;
    std::uintptr_t high;
};

// The longest gain course a gain keeps: a longer ramping block is worked out in pieces of it, so
// that the chain's eighteen gains do not each hold a course as long as the longest block.
constexpr int kRampPiece = 256;

CSpan SpanOf(const float* p, int stride, int n)
{
    const float* last = p + static_cast<std::ptrdiff_t>(n - 1) * stride;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto b = reinterpret_cast<std::uintptr_t>(last);
    return {std::min(a, b), std::max(a, b)};
}

inline bool Meet(const CSpan& a, const CSpan& b)
{
    return std::max(a.low, b.low) <= std::min(a.high, b.high);
}

// y = gain * x per sample with no subnormal or negative-zero result. While the thread flushes
// (FTZ and DAZ), the product is already zero wherever it would be subnormal, and adding +0.0
// turns -0.0 into +0.0; otherwise the result is tested.
template <bool Flushing> inline float Scaled(float gain, float x)
{
    if constexpr (Flushing)
        return gain * x + 0.0f;
    else
        return FlushDenormal(gain * x);
}

// Contiguous channels. Each sample is one multiply and one add however wide the registers are, so
// the wide form below gives the same bits as this one.
template <bool Flushing>
[[gnu::always_inline]] inline void SteadyContiguous(const float* x, float* y, int n, float gain)
{
    // Short blocks are a few registers long: unrolled, the loop's own count and branch stop
    // outweighing its multiplies.
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k)
        y[k] = Scaled<Flushing>(gain, x[k]);
}

template <bool Flushing>
[[gnu::always_inline]] inline void RampContiguous(const float* x, float* y, int n, const float* gains)
{
    for (int k = 0; k < n; ++k)
        y[k] = Scaled<Flushing>(gains[k], x[k]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSELLAR_GAIN_WIDE 1
// Where the processor has AVX, eight samples to a register (no fused multiply-add: each product
// rounds before the add, as it does without AVX).
template <bool Flushing>
[[gnu::target("avx")]] void RampContiguousWide(const float* x, float* y, int n, const float* gains)
{
    RampContiguous<Flushing>(x, y, n, gains);
}
#endif

// A read of what the run-time library found at start-up.
inline bool HasWideRegisters()
{
#ifdef TESSELLAR_GAIN_WIDE
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// Every channel of a block in one call, each contiguous and none overlapping a later channel's
// input: the chain runs several gains a block over such channels, and on short blocks the set-up
// of a call per channel weighs as much as the multiplies.
template <bool Flushing>
[[gnu::always_inline]] inline void SteadyChannels(const float* const* x, float* const* y, int count, int n,
                                                  float gain)
{
    for (int c = 0; c < count; ++c)
        SteadyContiguous<Flushing>(x[c], y[c], n, gain);
}

#ifdef TESSELLAR_GAIN_WIDE
template <bool Flushing>
[[gnu::target("avx")]] void SteadyChannelsWide(const float* const* x, float* const* y, int count, int n,
                                               float gain)
{
    SteadyChannels<Flushing>(x, y, count, n, gain);
}
#endif

template <bool Flushing>
void SteadyChannelsNarrow(const float* const* x, float* const* y, int count, int n, float gain)
{
    SteadyChannels<Flushing>(x, y, count, n, gain);
}

using CSteadyChannels = void (*)(const float* const* x, float* const* y, int count, int n, float gain);

// The form for the thread's mode and the processor (a block with channels of other strides calls
// it for each contiguous channel alone).
CSteadyChannels SteadyChannelsFor(bool flushing)
{
#ifdef TESSELLAR_GAIN_WIDE
    if (HasWideRegisters())
        return flushing ? &SteadyChannelsWide<true> : &SteadyChannelsWide<false>;
#endif
    return flushing ? &SteadyChannelsNarrow<true> : &SteadyChannelsNarrow<false>;
}

// For contiguous channels of n > 0 samples: whether an output overlaps an input read after it.
// Two spans of the same length overlap when their starts lie at most that length apart, which
// one unsigned comparison tells.
[[gnu::always_inline]] inline bool OverlapsLaterInput(const float* const* x, float* const* y, int count, int n)
{
    const std::uintptr_t reach = static_cast<std::uintptr_t>(n - 1) * sizeof(float);
    for (int c = 0; c + 1 < count; ++c)
    {
        const auto out = reinterpret_cast<std::uintptr_t>(y[c]);
        for (int i = c + 1; i < count; ++i)
            if (out - reinterpret_cast<std::uintptr_t>(x[i]) + reach <= 2 * reach)
                return true;
    }
    return false;
}

// A block without a change of gain whose channels are all contiguous and none overlaps an input
// read after it, as the chain's blocks are: every channel in one call. False, having done
// nothing, for any other block.
[[gnu::always_inline]] inline bool RunSteadyApart(const float* const* x, const int* xStrides, float* const* y,
                                                  const int* yStrides, int count, int n, float gain)
{
    for (int c = 0; c < count; ++c)
        if (xStrides[c] != 1 || yStrides[c] != 1)
            return false;
    if (OverlapsLaterInput(x, y, count, n))
        return false;
    SteadyChannelsFor(CDenormalsGuard::IsFlushing())(x, y, count, n, gain);
    return true;
}

template <bool Flushing>
void SteadyStrided(const float* x, int xStride, float* y, int yStride, int n, float gain)
{
    for (int k = 0; k < n; ++k, x += xStride, y += yStride)
        *y = Scaled<Flushing>(gain, *x);
}

// The gain of every sample is given.
template <bool Flushing>
void RampChannel(const float* x, int xStride, float* y, int yStride, int n, const float* gains)
{
    if (xStride == 1 && yStride == 1)
    {
#ifdef TESSELLAR_GAIN_WIDE
        if (HasWideRegisters())
        {
            RampContiguousWide<Flushing>(x, y, n, gains);
            return;
        }
#endif
        RampContiguous<Flushing>(x, y, n, gains);
        return;
    }
    for (int k = 0; k < n; ++k, x += xStride, y += yStride)
        *y = Scaled<Flushing>(gains[k], *x);
}

// The gain moves by `ratio` after every sample.
void SerialRampChannel(const float* x, int xStride, float* y, int yStride, int n, float gain, float ratio)
{
    for (int k = 0; k < n; ++k, x += xStride, y += yStride)
    {
        *y = FlushDenormal(gain * *x);
        gain *= ratio;
    }
}

} // namespace

CGain::CGain(const CGainParams& params)
    : m_processInfo(std::max(params.channelCount, 0), std::max(params.channelCount, 0))
{
    const CParamInfo gain(
        kParamTypeReal, params.minGain, params.maxGain, 0.0, "Gain", "dB", "",
        new Velto::DataModel::Objects::CParamValueToText(params.valueFormat.GetString(), false, "{value}"));
    TPointerVector<Velto::DataModel::Objects::IConstParamInfo, 1> inputs;
    inputs.Set(0, &gain);
    SetInputParamInfos(inputs);
    SetOutputCurveInfos(GetCurveInfos());
    m_curveValues.Set(0, &m_gainCurve);
    m_curveValues.Set(1, &m_phaseCurve);
    m_curvesDirty.GetVector().SetSize(2, false);
}

CGain::CGain(const CGain& other)
    : IFilter(), CBaseCoreDSPFilter(other), m_frame(other.m_frame), m_inputs(other.m_inputs),
      m_inputStrides(other.m_inputStrides), m_outputs(other.m_outputs),
      m_outputStrides(other.m_outputStrides), m_ramp(other.m_ramp), m_inputCount(other.m_inputCount),
      m_outputCount(other.m_outputCount), m_gain(other.GetGain()), m_rampFactor(other.m_rampFactor),
      m_gainCurve(other.m_gainCurve), m_processInfo(other.m_processInfo)
{
    m_curveValues.Set(0, &m_gainCurve);
    m_curveValues.Set(1, &m_phaseCurve);
    m_curvesDirty.GetVector().SetSize(2, false);
}

const IConstFilterProductInfo* CGain::GetProductInfo() const
{
    static const CFilterProductInfo info("Tarnwick Audio", "Tarnwick's Gain", "2.0",
                                         "Copyright (c) 2006-2024 Tarnwick Audio", "", kCategoryUnclassified);
    return &info;
}

void CGain::ApplyInputParamValues(const IConstParamValues& values)
{
    if (m_sampleRate == 0.0 || values.GetCount() != 1)
        return;
    m_gain.store(static_cast<float>(Velto::Math::FunctionsLibrary::FromdB(values.GetValue(0))),
                 std::memory_order_relaxed);
}

void CGain::OnInit(const CProcessSetup& setup)
{
    m_inputCount = inputChannelCount;
    m_outputCount = outputChannelCount;
    const int frame = std::max(m_inputCount, m_outputCount);
    auto grow = [](auto& vector, int count)
    {
        const int old = vector.GetCount();
        vector.SetSize(std::max(count, 0), false);
        for (int i = old; i < vector.GetCount(); ++i)
            vector[i] = {};
    };
    grow(m_frame, frame);
    grow(m_inputs, m_inputCount);
    grow(m_inputStrides, m_inputCount);
    grow(m_outputs, m_outputCount);
    grow(m_outputStrides, m_outputCount);
    // The gain course of a ramping block, or of a piece of a longer one.
    grow(m_ramp, std::min(setup.maxBlockSize, kRampPiece));
}

void CGain::ProcessBlock(const CProcessData& data)
{
    if (data.inputs == nullptr || data.outputs == nullptr || data.inputs->GetCount() < m_inputCount ||
        data.outputs->GetCount() < m_outputCount)
        return;
    if (data.sampleCount > 0 && (m_inputCount > 0 || m_outputCount > 0))
        Gather(data);
    Run(data.variations, data.sampleCount, data.outputs, Gathered());
}

bool CGain::ProcessSamples(const CChannels& channels, int n,
                           const IConstFilterPropertiesVariations* variations)
{
    if (channels.count != m_inputCount || channels.count != m_outputCount)
        return false;
    const CDenormalsGuard denormals;
    samplesWithoutInput = 0;
    const int count = channels.count;
    for (int c = 0; c < count; ++c)
    {
        if (channels.inputs[c] != nullptr && channels.outputs[c] != nullptr)
            continue;
        // Silence to read or nowhere to write: the lists get their stand-ins in our own copy.
        for (int k = 0; k < count; ++k)
        {
            const float* x = channels.inputs[k];
            float* y = channels.outputs[k];
            m_inputs[k] = x != nullptr ? x : &kZero;
            m_inputStrides[k] = x != nullptr ? channels.inputStrides[k] : 0;
            m_outputs[k] = y != nullptr ? y : &m_discard;
            m_outputStrides[k] = y != nullptr ? channels.outputStrides[k] : 0;
        }
        Run(variations, n, nullptr, Gathered());
        return true;
    }
    Run(variations, n, nullptr, {channels.inputs, channels.inputStrides, channels.outputs, channels.outputStrides});
    return true;
}

CGain::CSamples CGain::Gathered() const
{
    return {m_inputs.GetData(), m_inputStrides.GetData(), m_outputs.GetData(), m_outputStrides.GetData()};
}

void CGain::Gather(const CProcessData& data)
{
    int first = 0;
    if (data.inputs == data.outputs)
    {
        // In place: each shared channel's stream is looked up once for both sides.
        for (; first < m_inputCount && first < m_outputCount; ++first)
        {
            IAudioStream& stream = data.outputs->GetAt(first);
            const float* x = std::as_const(stream).GetData();
            const int stride = stream.GetStride();
            float* y = stream.GetWritableData();
            m_inputs[first] = x != nullptr ? x : &kZero;
            m_inputStrides[first] = x != nullptr ? stride : 0;
            m_outputs[first] = y != nullptr ? y : &m_discard;
            m_outputStrides[first] = y != nullptr ? stride : 0;
        }
    }
    for (int c = first; c < m_inputCount; ++c)
    {
        const IAudioStream& in = data.inputs->GetAt(c);
        const float* x = in.GetData();
        m_inputs[c] = x != nullptr ? x : &kZero;
        m_inputStrides[c] = x != nullptr ? in.GetStride() : 0;
    }
    for (int c = first; c < m_outputCount; ++c)
    {
        IAudioStream& out = data.outputs->GetAt(c);
        float* y = out.GetWritableData();
        m_outputs[c] = y != nullptr ? y : &m_discard;
        m_outputStrides[c] = y != nullptr ? out.GetStride() : 0;
    }
}

// Both inlined into Run: a gain runs a few times per block for the chain, with little to do.
[[gnu::always_inline]] inline bool CGain::IsCrossAliased(const CSamples& samples, int n) const
{
    // Channel by channel is exact unless an output overlaps an input that is read after it; the
    // last input is read after no output.
    const int outputs = std::min(m_outputCount, m_inputCount - 1);
    for (int c = 0; c < outputs; ++c)
    {
        const CSpan out = SpanOf(samples.outputs[c], samples.outputStrides[c], n);
        for (int i = c + 1; i < m_inputCount; ++i)
        {
            if (Meet(out, SpanOf(samples.inputs[i], samples.inputStrides[i], n)))
                return true;
        }
    }
    return false;
}

bool CGain::AreChannelsApart(const CSamples& samples, int n) const
{
    const int paired = std::min(m_inputCount, m_outputCount);
    for (int c = 0; c < paired; ++c)
    {
        const CSpan out = SpanOf(samples.outputs[c], samples.outputStrides[c], n);
        for (int i = 0; i < paired; ++i)
            if (i != c && Meet(out, SpanOf(samples.inputs[i], samples.inputStrides[i], n)))
                return false;
        // Outputs that overlap must be the same samples (as outputs without memory share one): then
        // the last channel's write stays, in pieces as in one run.
        for (int o = c + 1; o < paired; ++o)
        {
            const bool same =
                samples.outputs[o] == samples.outputs[c] && samples.outputStrides[o] == samples.outputStrides[c];
            if (!same && Meet(out, SpanOf(samples.outputs[o], samples.outputStrides[o], n)))
                return false;
        }
    }
    return true;
}

[[gnu::always_inline]] inline void CGain::ProcessChannels(const CSamples& samples, IAudioStreams* extraOutputs, int n, float gain, float ratio,
                            bool ramp)
{
    const int paired = std::min(m_inputCount, m_outputCount);
    const bool flushing = CDenormalsGuard::IsFlushing();
    if (!ramp)
    {
        const CSteadyChannels contiguous = SteadyChannelsFor(flushing);
        for (int c = 0; c < paired; ++c)
        {
            const float* x = samples.inputs[c];
            float* y = samples.outputs[c];
            const int xs = samples.inputStrides[c];
            const int ys = samples.outputStrides[c];
            if (xs == 1 && ys == 1)
                contiguous(&x, &y, 1, n, gain);
            else
                flushing ? SteadyStrided<true>(x, xs, y, ys, n, gain) : SteadyStrided<false>(x, xs, y, ys, n, gain);
        }
    }
    else
    {
        // One course for every channel: the same products as moving the gain sample by sample. A
        // block longer than the course goes piece by piece, every channel through a piece before
        // the next; that reads each input before it is written only where no output overlaps
        // another channel's input. Otherwise each channel moves its gain sample by sample.
        const int room = m_ramp.GetCount();
        if (n <= room || (room > 0 && AreChannelsApart(samples, n)))
        {
            float* course = m_ramp.GetData();
            float g = gain;
            for (int start = 0; start < n; start += room)
            {
                const int piece = std::min(room, n - start);
                for (int k = 0; k < piece; ++k)
                {
                    course[k] = g;
                    g *= ratio;
                }
                for (int c = 0; c < paired; ++c)
                {
                    const int xs = samples.inputStrides[c];
                    const int ys = samples.outputStrides[c];
                    const float* x = samples.inputs[c] + static_cast<std::ptrdiff_t>(start) * xs;
                    float* y = samples.outputs[c] + static_cast<std::ptrdiff_t>(start) * ys;
                    flushing ? RampChannel<true>(x, xs, y, ys, piece, course)
                             : RampChannel<false>(x, xs, y, ys, piece, course);
                }
            }
        }
        else
        {
            for (int c = 0; c < paired; ++c)
                SerialRampChannel(samples.inputs[c], samples.inputStrides[c], samples.outputs[c],
                                  samples.outputStrides[c], n, gain, ratio);
        }
    }
    if (extraOutputs != nullptr)
        for (int c = paired; c < m_outputCount; ++c)
            ClearStream(extraOutputs->GetAt(c), n);
}

void CGain::Run(const IConstFilterPropertiesVariations* variations, int n, IAudioStreams* extraOutputs,
                const CSamples& samples)
{
    bool ramp = false;
    if (variations != nullptr)
    {
        SetProperties(variations->GetStartProperties());
        const IConstVariations& list = variations->GetVariations(kParamKind);
        for (int k = 0; k < list.GetCount(); ++k)
        {
            const IConstParamValues& vector = list.GetAt(k);
            // A block whose vector holds no change of this gain (another value of the owner moved)
            // keeps the steady path.
            if (vector.GetCount() != 1 || vector.GetValue(0) == 0.0)
                continue;
            m_rampFactor = static_cast<float>(Velto::Math::FunctionsLibrary::FromdB(vector.GetValue(0)));
            ramp = true;
        }
    }
    const float gain = GetGain();
    const float ratio = m_rampFactor;
    const bool steadyDone = !ramp && n > 0 && m_inputCount > 0 && m_inputCount == m_outputCount &&
                            RunSteadyApart(samples.inputs, samples.inputStrides, samples.outputs,
                                           samples.outputStrides, m_inputCount, n, gain);
    if (!steadyDone && n > 0 && (m_inputCount > 0 || m_outputCount > 0))
    {
        if (IsCrossAliased(samples, n))
            ProcessFrames(samples, n, gain, ratio, ramp);
        else
            ProcessChannels(samples, extraOutputs, n, gain, ratio, ramp);
    }
    if (ramp)
    {
        float end = gain;
        for (int k = 0; k < n; ++k)
            end *= ratio;
        m_gain.store(end, std::memory_order_relaxed);
    }
    if (variations != nullptr)
        SetProperties(variations->GetEndProperties());
}

void CGain::ProcessFrames(const CSamples& samples, int n, float gain, float ratio, bool ramp)
{
    // The pointers move along the block: from our own copy.
    for (int c = 0; c < m_inputCount; ++c)
    {
        m_inputs[c] = samples.inputs[c];
        m_inputStrides[c] = samples.inputStrides[c];
    }
    for (int c = 0; c < m_outputCount; ++c)
    {
        m_outputs[c] = samples.outputs[c];
        m_outputStrides[c] = samples.outputStrides[c];
    }
    float* frame = m_frame.GetData();
    for (int k = 0; k < n; ++k)
    {
        for (int c = 0; c < m_inputCount; ++c)
        {
            frame[c] = *m_inputs[c];
            m_inputs[c] += m_inputStrides[c];
        }
        for (int c = m_inputCount; c < m_outputCount; ++c)
            frame[c] = 0.0f;
        for (int c = 0; c < m_outputCount; ++c)
            frame[c] = FlushDenormal(gain * frame[c]);
        for (int c = 0; c < m_outputCount; ++c)
        {
            *m_outputs[c] = frame[c];
            m_outputs[c] += m_outputStrides[c];
        }
        if (ramp)
            gain *= ratio;
    }
}

void CGain::UpdateOutputObjects()
{
    const double gain = GetGain();
    if (m_gainCurve.GetConstantValue() != gain)
    {
        m_gainCurve.SetValue(gain);
        m_curvesDirty.GetAt(0).SetDirty();
    }
    m_phaseCurve.SetValue(0.0);
}

} // namespace Velto::Audio::DSP::Filters
