#include "audio/dsp/AudioStreamUtilities.h"

#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/EmptyStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Velto::Audio::DSP
{

namespace
{

// p *= gain over contiguous samples while the thread flushes (see below). One product and one sum
// per sample however wide the registers are, so the wide form gives the same bits as this one.
[[gnu::always_inline]] inline void ScaleFlushing(float* p, int n, float gain)
{
    for (int i = 0; i < n; ++i)
        p[i] = p[i] * gain + 0.0f;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSELLAR_SCALE_WIDE 1
// Where the processor has AVX, eight samples to a register.
[[gnu::target("avx")]] void ScaleFlushingWide(float* p, int n, float gain)
{
    ScaleFlushing(p, n, gain);
}
#endif

void Scale(float* p, int stride, int n, float gain)
{
    if (gain >= 1.0f)
    {
        if (stride == 1)
            for (int i = 0; i < n; ++i)
                p[i] *= gain;
        else
            for (int i = 0; i < n; ++i, p += stride)
                *p *= gain;
        return;
    }
    // Below unity (or NaN) a product may fall into the subnormal range. While the thread flushes,
    // such a product is already ±0, and adding +0 gives what the test below gives (+0 for ±0, the
    // product otherwise) in a loop the compiler widens.
    if (stride == 1 && CDenormalsGuard::IsFlushing())
    {
#ifdef TESSELLAR_SCALE_WIDE
        if (__builtin_cpu_supports("avx"))
        {
            ScaleFlushingWide(p, n, gain);
            return;
        }
#endif
        ScaleFlushing(p, n, gain);
        return;
    }
    if (stride == 1)
        for (int i = 0; i < n; ++i)
            p[i] = FlushDenormal(p[i] * gain);
    else
        for (int i = 0; i < n; ++i, p += stride)
            *p = FlushDenormal(*p * gain);
}

void Zero(float* p, int stride, int n)
{
    if (p == nullptr || n <= 0)
        return;
    if (stride == 0)
        *p = 0.0f;
    else if (stride == 1)
        std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(float));
    else
        for (int i = 0; i < n; ++i, p += stride)
            *p = 0.0f;
}

// The stream of list at min(index, count - 1); silence for an empty list.
const IAudioStream& StreamOrLast(const IAudioStreams& list, int index, const IAudioStream& silence)
{
    const int count = list.GetCount();
    if (count <= 0)
        return silence;
    return list.GetAt(index < count ? index : count - 1);
}

// A course that comes within half a step of its end is at its end: summed in single precision, a
// thousand steps of 1/1000 fall short of 1 by a fraction of a step, which would add a sample to
// the ramp.
float StepPosition(float p, float increment)
{
    p += increment;
    const float slack = std::fabs(increment) * 0.5f;
    if (!(p >= 0.0f) || (increment < 0.0f && p < slack))
        return 0.0f;
    return p < 1.0f - (increment > 0.0f ? slack : 0.0f) ? p : 1.0f;
}

bool IsFading(float position)
{
    return position != 0.0f && position != 1.0f;
}

// d += s over contiguous samples. Every sum is one rounding however wide the registers are, so
// the wide form gives the same bits as this one.
[[gnu::always_inline]] inline void AddContiguous(const float* s, float* d, int n)
{
    // Unrolled: on short blocks the loop's own count and branch weigh as much as the sums.
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i)
        d[i] = s[i] + d[i];
}

// d = (s + d) g + 0 over contiguous samples: AddContiguous and then ScaleFlushing, rounding for
// rounding, in one pass.
[[gnu::always_inline]] inline void AddScaledFlushing(const float* s, float* d, int n, float gain)
{
    for (int i = 0; i < n; ++i)
        d[i] = (s[i] + d[i]) * gain + 0.0f;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSELLAR_SUM_WIDE 1
// Where the processor has AVX, eight samples to a register.
[[gnu::target("avx")]] void AddContiguousWide(const float* s, float* d, int n)
{
    AddContiguous(s, d, n);
}
[[gnu::target("avx")]] void AddScaledFlushingWide(const float* s, float* d, int n, float gain)
{
    AddScaledFlushing(s, d, n, gain);
}
#endif

} // namespace

void ApplyGain(IAudioStream& stream, float gain, int count)
{
    if (count == stream.GetLength() && stream.IsSilent())
        return;
    float* p = stream.GetWritableData();
    if (p == nullptr || count <= 0)
        return;
    const int stride = stream.GetStride();
    // A stride-0 stream is one value standing for all its samples: scale it once.
    Scale(p, stride, stride == 0 ? 1 : count, gain);
}

void ApplyGain(IAudioStreams& streams, float gain, int count)
{
    for (int i = 0; i < streams.GetCount(); ++i)
        ApplyGain(streams.GetAt(i), gain, count);
}

namespace
{

// Inlined into the list form, which the chain runs once per row and block.
// Where the processor has AVX, eight samples to a register.
[[gnu::always_inline]] inline void AddContiguousFastest(const float* s, float* d, int count)
{
#ifdef TESSELLAR_SUM_WIDE
    if (__builtin_cpu_supports("avx"))
    {
        AddContiguousWide(s, d, count);
        return;
    }
#endif
    AddContiguous(s, d, count);
}

[[gnu::always_inline]] inline void AddScaledFlushingFastest(const float* s, float* d, int count, float gain)
{
#ifdef TESSELLAR_SUM_WIDE
    if (__builtin_cpu_supports("avx"))
    {
        AddScaledFlushingWide(s, d, count, gain);
        return;
    }
#endif
    AddScaledFlushing(s, d, count, gain);
}

[[gnu::always_inline]] inline void Add(const IAudioStream& source, IAudioStream& destination, int count)
{
    if (source.IsSilent())
        return;
    const float* s = source.GetData();
    const int ss = source.GetStride();
    float* d = destination.GetWritableData();
    const int ds = destination.GetStride();
    if (s == nullptr || d == nullptr)
        return;
    if (ss == 1 && ds == 1)
    {
        AddContiguousFastest(s, d, count);
        return;
    }
    for (int i = 0; i < count; ++i, s += ss, d += ds)
        *d = *s + *d;
}

// Add's steps in the same order, called on the stream class itself; its samples are contiguous.
[[gnu::always_inline]] inline void AddOwned(const CDynamicAudioStream& source, CDynamicAudioStream& destination,
                                            int count)
{
    if (source.CDynamicAudioStream::IsSilent())
        return;
    const float* s = source.CDynamicAudioStream::GetData();
    float* d = destination.CDynamicAudioStream::GetWritableData();
    if (s == nullptr || d == nullptr)
        return;
    AddContiguousFastest(s, d, count);
}

} // namespace

void AddStream(const IAudioStream& source, IAudioStream& destination, int count)
{
    Add(source, destination, count);
}

void AddStreams(const IAudioStreams& source, IAudioStreams& destination, int count)
{
    const int n = std::min(source.GetCount(), destination.GetCount());
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        Add(source.GetAt(i), destination.GetAt(i), count);
    for (int i = n; i < destination.GetCount(); ++i)
        Add(source.GetAt(n - 1), destination.GetAt(i), count);
}

void AddStreams(const CDynamicStreams& source, CDynamicStreams& destination, int count)
{
    const auto& from = source.GetVector();
    auto& to = destination.GetVector();
    const int n = std::min(from.GetCount(), to.GetCount());
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        AddOwned(from[i], to[i], count);
    for (int i = n; i < to.GetCount(); ++i)
        AddOwned(from[n - 1], to[i], count);
}

void AddStreamsScaled(const CDynamicStreams& source, CDynamicStreams& destination, int count, float gain)
{
    const auto& from = source.GetVector();
    auto& to = destination.GetVector();
    const int n = std::min(from.GetCount(), to.GetCount());
    const bool fused = count > 0 && gain < 1.0f && CDenormalsGuard::IsFlushing();
    for (int i = 0; i < to.GetCount(); ++i)
    {
        CDynamicAudioStream& d = to[i];
        if (n > 0)
        {
            const CDynamicAudioStream& s = from[std::min(i, n - 1)];
            const float* x = s.CDynamicAudioStream::IsSilent() ? nullptr : s.CDynamicAudioStream::GetData();
            float* y = x != nullptr && fused ? d.CDynamicAudioStream::GetWritableData() : nullptr;
            if (y != nullptr)
            {
                AddScaledFlushingFastest(x, y, count, gain);
                continue;
            }
            AddOwned(s, d, count);
        }
        ApplyGain(d, gain, count);
    }
}

void CopyStream(const IAudioStream& source, IAudioStream& destination, int count)
{
    if (&source == &destination)
        return;
    // A silent source covering the block makes a destination as long as the block silent. Onto one
    // already silent (a side chain nobody feeds, copied block after block) that leaves it as it is,
    // whether the two share their samples or not: half the questions below.
    const bool silentBlock =
        source.IsSilent() && source.GetLength() >= count && destination.GetLength() == count;
    if (silentBlock && destination.IsSilent())
        return;
    const int ss = source.GetStride();
    const int ds = destination.GetStride();
    if (source.GetData() == destination.GetData() && ss == ds)
        return;
    if (silentBlock)
    {
        destination.SetSilent(true);
        return;
    }
    const float* s = source.GetData();
    float* d = destination.GetWritableData();
    const int n = ds == 0 && count > 0 ? 1 : count;
    if (d == nullptr || (d == s && ss == ds))
        return;
    static const float kZero = 0.0f;
    const int step = s != nullptr ? ss : 0;
    if (s == nullptr)
        s = &kZero;
    if (step == 1 && ds == 1)
    {
        std::memmove(d, s, static_cast<std::size_t>(std::max(n, 0)) * sizeof(float));
        return;
    }
    if (step == 0 && ds == 1)
    {
        // A constant, as an unconnected input is (a +0.0 one copies as silence, which later steps
        // skip): one fill.
        if (std::bit_cast<std::uint32_t>(*s) == 0 && destination.GetLength() == count)
            destination.SetSilent(true);
        else
            std::fill(d, d + std::max(n, 0), *s);
        return;
    }
    for (int i = 0; i < n; ++i, s += step, d += ds)
        *d = *s;
}

void CopyStreams(const IAudioStreams& source, IAudioStreams& destination, int count)
{
    const int n = std::min(source.GetCount(), destination.GetCount());
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        CopyStream(source.GetAt(i), destination.GetAt(i), count);
    for (int i = n; i < destination.GetCount(); ++i)
        CopyStream(source.GetAt(n - 1), destination.GetAt(i), count);
}

void CopyStreamsAndClear(const IAudioStreams& source, IAudioStreams& destination, int count)
{
    const int n = std::max(0, std::min(source.GetCount(), destination.GetCount()));
    for (int i = 0; i < n; ++i)
        CopyStream(source.GetAt(i), destination.GetAt(i), count);
    for (int i = n; i < destination.GetCount(); ++i)
        ClearStream(destination.GetAt(i), count);
}

void ClearStream(IAudioStream& stream, int count)
{
    if (stream.GetLength() == count)
    {
        stream.SetSilent(true);
        return;
    }
    Zero(stream.GetWritableData(), stream.GetStride(), count);
}

void SilenceStream(IAudioStream& stream)
{
    Zero(stream.GetWritableData(), stream.GetStride(), stream.GetLength());
    stream.SetSilent(true);
}

void SilenceStreams(IAudioStreams& streams)
{
    for (int i = 0; i < streams.GetCount(); ++i)
        SilenceStream(streams.GetAt(i));
}

bool IsStreamBelow(const IAudioStream& stream, float threshold)
{
    if (stream.IsSilent())
        return true;
    const int length = stream.GetLength();
    const float* p = stream.GetData();
    if (length <= 0 || p == nullptr)
        return true;
    const int stride = stream.GetStride();
    if (stride == 0)
        return !(std::fabs(*p) >= threshold);
    for (int i = 0; i < length; ++i, p += stride)
        if (std::fabs(*p) > threshold)
            return false;
    return true;
}

bool AreStreamsBelow(const IAudioStreams& streams, float threshold)
{
    for (int i = 0; i < streams.GetCount(); ++i)
        if (!IsStreamBelow(streams.GetAt(i), threshold))
            return false;
    return true;
}

bool StreamsOverlap(const IAudioStream& a, const IAudioStream& b)
{
    const int la = a.GetLength();
    const int lb = b.GetLength();
    if (la <= 0 || lb <= 0)
        return false;
    if (&a == &b)
        return true;
    auto span = [](const IAudioStream& s, int length, std::uintptr_t& low, std::uintptr_t& high)
    {
        const float* first = s.GetData();
        const float* last = first + static_cast<std::ptrdiff_t>(length - 1) * s.GetStride();
        low = std::min(reinterpret_cast<std::uintptr_t>(first), reinterpret_cast<std::uintptr_t>(last));
        high = std::max(reinterpret_cast<std::uintptr_t>(first), reinterpret_cast<std::uintptr_t>(last));
    };
    std::uintptr_t lowA = 0, highA = 0, lowB = 0, highB = 0;
    span(a, la, lowA, highA);
    span(b, lb, lowB, highB);
    return std::max(lowA, lowB) <= std::min(highA, highB);
}

bool CrossfadeStreams(const IAudioStreams& a, const IAudioStreams& b, IAudioStreams& out, int count,
                      float& position, float increment, int maxOutputs)
{
    int m = out.GetCount();
    if (maxOutputs >= 0)
        m = std::min(m, maxOutputs);
    const CEmptyStream silence(count);
    float reached = position;
    for (int i = 0; i < m; ++i)
    {
        const IAudioStream& sa = StreamOrLast(a, i, silence);
        const IAudioStream& sb = StreamOrLast(b, i, silence);
        const float* pa = sa.GetData();
        const float* pb = sb.GetData();
        const int strideA = sa.GetStride();
        const int strideB = sb.GetStride();
        IAudioStream& so = out.GetAt(i);
        float* po = so.GetWritableData();
        const int strideO = so.GetStride();
        float p = position;
        if (pa == nullptr || pb == nullptr || po == nullptr)
            continue;
        for (int k = 0; k < count; ++k, pa += strideA, pb += strideB, po += strideO)
        {
            const float x = *pa;
            *po = (*pb - x) * p + x;
            p = StepPosition(p, increment);
        }
        if (count > 0)
            reached = p;
    }
    position = reached;
    return IsFading(position);
}

bool FadeStreams(const IAudioStreams& input, IAudioStreams& output, int count, float& position,
                 float increment)
{
    const CEmptyStream silence(count);
    float reached = position;
    for (int i = 0; i < output.GetCount(); ++i)
    {
        const IAudioStream& si = StreamOrLast(input, i, silence);
        const float* pi = si.GetData();
        const int strideI = si.GetStride();
        IAudioStream& so = output.GetAt(i);
        float* po = so.GetWritableData();
        const int strideO = so.GetStride();
        float p = position;
        if (pi == nullptr || po == nullptr)
            continue;
        for (int k = 0; k < count; ++k, pi += strideI, po += strideO)
        {
            *po = *pi * p;
            p = StepPosition(p, increment);
        }
        if (count > 0)
            reached = p;
    }
    position = reached;
    return IsFading(position);
}

} // namespace Velto::Audio::DSP
