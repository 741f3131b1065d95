#include "audio/dsp/MultiChannelDelay.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/InPlaceChannels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace Velto::Audio::DSP
{

namespace
{

// Copies n floats between buffers that do not overlap. A line copies a block per channel every
// block: a short one in eight-sample pieces the compiler moves inline, where a library call would
// cost more than the copy; a long one through the library, which uses the widest moves the
// processor has.
[[gnu::always_inline]] inline void CopySamples(float* __restrict to, const float* __restrict from, int n)
{
    if (n > 64)
    {
        std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }
    int i = 0;
    for (; i + 8 <= n; i += 8)
        __builtin_memcpy(to + i, from + i, 8 * sizeof(float));
    for (; i < n; ++i)
        to[i] = from[i];
}

// Writes n samples into the ring. Contiguous input goes in at most two copies (only the last ring
// size of them survive anyway), a constant (stride 0) in at most two fills. Inlined: every line of
// the chain writes its history on every block, delayed or not.
[[gnu::always_inline]] inline void Write(Velto::Core::TCircularBuffer<float>& ring, const float* x, int stride, int n)
{
    if (n <= 0)
        return;
    float* buffer = ring.GetBuffer();
    const std::int32_t mask = ring.GetMask();
    std::int32_t position = ring.GetPosition();
    if (stride == 0 || stride == 1)
    {
        // A ring is a power of two long: its size is the mask's, without a virtual call.
        const int size = mask + 1;
        int count = n;
        if (count > size)
        {
            if (stride == 1)
                x += count - size;
            count = size;
        }
        const int start = (position + 1 + n - count) & mask;
        const int first = std::min(count, size - start);
        if (stride == 1)
        {
            CopySamples(buffer + start, x, first);
            if (count > first)
                CopySamples(buffer, x + first, count - first);
        }
        else
        {
            std::fill(buffer + start, buffer + start + first, *x);
            std::fill(buffer, buffer + (count - first), *x);
        }
        ring.SetPosition((position + n) & mask);
        return;
    }
    for (int i = 0; i < n; ++i, x += stride)
    {
        position = (position + 1) & mask;
        buffer[position] = *x;
    }
    ring.SetPosition(position);
}

// Where the sample `delay` samples before the first of the last n written lies in the ring, and how
// many of the n follow it before the ring wraps round to its start.
inline std::int32_t ReadPosition(const Velto::Core::TCircularBuffer<float>& ring, int delay, int n, int& run)
{
    const std::int32_t mask = ring.GetMask();
    const std::int32_t position = (ring.GetPosition() - n - delay + 1) & mask;
    run = std::min(n, mask + 1 - position);
    return position;
}

// y[k] = the sample `delay` samples before the k-th of the last n written; y may be what was written.
void ReadBack(const Velto::Core::TCircularBuffer<float>& ring, int delay, float* y, int yStride, int n)
{
    const float* buffer = ring.GetBuffer();
    const std::int32_t mask = ring.GetMask();
    int first = 0;
    std::int32_t position = ReadPosition(ring, delay, n, first);
    if (yStride == 1)
    {
        CopySamples(y, buffer + position, first);
        if (n > first)
            CopySamples(y + first, buffer, n - first);
        return;
    }
    for (int i = 0; i < n; ++i, y += yStride)
    {
        *y = buffer[position];
        position = (position + 1) & mask;
    }
}

// y[k] = the sample written `delay` samples before x[k]; x is then written. x may be a stride-0
// zero (flushing).
void Delay(Velto::Core::TCircularBuffer<float>& ring, int delay, const float* x, int xStride, float* y,
           int yStride, int n)
{
    float* buffer = ring.GetBuffer();
    const std::int32_t mask = ring.GetMask();
    std::int32_t position = ring.GetPosition();
    for (int i = 0; i < n; ++i, x += xStride, y += yStride)
    {
        const float delayed = buffer[(position - delay + 1) & mask];
        position = (position + 1) & mask;
        buffer[position] = *x;
        *y = delayed;
    }
    ring.SetPosition(position);
}

const float kZero = 0.0f;

// The samples of an input for n samples: a silent stream (or one without samples) reads as a
// stride-0 zero, without clearing its memory first.
inline const float* ReadInput(const IAudioStream& in, int n, int& stride)
{
    if (in.IsSilent() && in.GetLength() >= n)
    {
        stride = 0;
        return &kZero;
    }
    const float* x = in.GetData();
    if (x == nullptr)
    {
        stride = 0;
        return &kZero;
    }
    stride = in.GetStride();
    return x;
}

// A stride-0 +0.0: silence, as the rings count it (a -0.0 is written as it is).
inline bool IsZeroInput(const float* x, int stride)
{
    return stride == 0 && std::bit_cast<std::uint32_t>(*x) == 0;
}

} // namespace

CMultiChannelDelay::CMultiChannelDelay(int channelCount)
    : m_rings(channelCount > 0 ? channelCount : 0), m_delays(channelCount > 0 ? channelCount : 0),
      m_capacities(channelCount > 0 ? channelCount : 0), m_zeroTails(channelCount > 0 ? channelCount : 0),
      m_written(channelCount > 0 ? channelCount : 0), m_followed(channelCount > 0 ? channelCount : 0),
      m_followedUpTo(channelCount > 0 ? channelCount : 0)
{
    for (int c = 0; c < m_rings.GetCount(); ++c)
    {
        m_capacities[c] = m_rings[c].GetCount();
        m_zeroTails[c] = 0;
        m_written[c] = 0;
        m_followed[c] = 0;
        m_followedUpTo[c] = 0;
    }
    m_handOver.channels.store(m_rings.GetCount(), std::memory_order_release);
    NoteRingSizes();
}

// Inlined, as WriteChannel: every line writes every channel on every block, mostly 32 samples or so,
// where a call costs as much as the bookkeeping.
[[gnu::always_inline]] inline void CMultiChannelDelay::NoteWritten(int c, bool silent, int n)
{
    const int size = m_rings[c].GetMask() + 1;
    m_zeroTails[c] = silent ? std::min(size, m_zeroTails[c] + std::min(n, size)) : 0;
    m_written[c] += n;
}

void CMultiChannelDelay::NoteRingCleared(int c)
{
    m_zeroTails[c] = m_rings[c].GetMask() + 1;
}

void CMultiChannelDelay::NoteRingsRenewed()
{
    ++m_generation;
    // What was followed is gone with the rings it would have gone into.
    for (int c = 0; c < m_followed.GetCount(); ++c)
        m_followed[c] = 0;
    m_following = false;
    m_leader = nullptr;
}

int CMultiChannelDelay::FedChannels(const CProcessData& data) const
{
    int n = std::min(data.inputs->GetCount(), GetChannelCount());
    if (data.outputs != nullptr)
        n = std::min(n, data.outputs->GetCount());
    return n;
}

bool CMultiChannelDelay::CanFollow(const CMultiChannelDelay& leader, int channels) const
{
    if (&leader == this || leader.m_leader != nullptr || leader.GetChannelCount() < channels)
        return false;
    // The leader must hold at least as many samples as this line may be asked for.
    for (int c = 0; c < channels; ++c)
        if (leader.m_capacities[c] < m_capacities[c])
            return false;
    return true;
}

void CMultiChannelDelay::Follow(const CMultiChannelDelay& leader, const CProcessData& data)
{
    if (data.inputs == nullptr)
        return;
    const int n = FedChannels(data);
    // Another leader, or the same one with new rings: what was followed is taken first.
    if (m_following && (m_leader != &leader || m_leaderGeneration != leader.m_generation))
        TakeFollowedSamples();
    if (!CanFollow(leader, n))
    {
        Feed(data);
        return;
    }
    m_flushedSamples = 0;
    const int count = data.sampleCount;
    if (count <= 0)
        return;
    m_leader = &leader;
    m_leaderGeneration = leader.m_generation;
    for (int c = 0; c < n; ++c)
    {
        // The leader wrote something this line did not follow (a block it was not told of): what
        // it followed before is taken while the leader still holds it.
        if (m_followed[c] > 0 && m_followedUpTo[c] != leader.m_written[c])
            TakeFollowedSamples(c);
        m_followed[c] += count;
        m_followedUpTo[c] = leader.m_written[c] + count;
    }
    m_following = true;
}

void CMultiChannelDelay::TakeFollowedSamples()
{
    for (int c = 0; c < m_followed.GetCount(); ++c)
        TakeFollowedSamples(c);
    m_following = false;
    m_leader = nullptr;
}

void CMultiChannelDelay::TakeFollowedSamples(int c)
{
    const long long followed = m_followed[c];
    if (followed <= 0)
        return;
    m_followed[c] = 0;
    CRing& ring = m_rings[c];
    float* buffer = ring.GetBuffer();
    const std::int32_t mask = ring.GetMask();
    const int size = mask + 1;
    const int taken = static_cast<int>(std::min<long long>(followed, size));
    // The followed samples come after the ring's newest; the last `taken` of them are kept.
    const std::int32_t end = static_cast<std::int32_t>((ring.GetPosition() + followed) & mask);
    const std::int32_t start = (end - taken + 1) & mask;
    // Where the leader holds them: its newest, less what it wrote after the last followed block.
    const CMultiChannelDelay* leader = m_leader;
    const long long after =
        leader != nullptr && c < leader->GetChannelCount() ? leader->m_written[c] - m_followedUpTo[c] : -1;
    const bool held = leader != nullptr && m_leaderGeneration == leader->m_generation && after >= 0 &&
                      after + taken <= leader->m_rings[c].GetMask() + 1;
    int zeros = taken;
    if (held)
    {
        const CRing& source = leader->m_rings[c];
        const float* from = source.GetBuffer();
        const std::int32_t sourceMask = source.GetMask();
        std::int32_t at = static_cast<std::int32_t>((source.GetPosition() - after - taken + 1) & sourceMask);
        std::int32_t to = start;
        for (int left = taken; left > 0;)
        {
            const int run = std::min({left, static_cast<int>(sourceMask + 1 - at), static_cast<int>(size - to)});
            std::memcpy(buffer + to, from + at, static_cast<std::size_t>(run) * sizeof(float));
            at = (at + run) & sourceMask;
            to = (to + run) & mask;
            left -= run;
        }
        // The leader's trailing silence, as far as it reaches into what was taken.
        zeros = static_cast<int>(std::clamp<long long>(leader->m_zeroTails[c] - after, 0, taken));
    }
    else
    {
        const int first = std::min(taken, size - start);
        std::fill(buffer + start, buffer + start + first, 0.0f);
        std::fill(buffer, buffer + (taken - first), 0.0f);
    }
    ring.SetPosition(end);
    // Silence throughout what was taken continues the silence the ring held before it.
    m_zeroTails[c] = zeros < taken ? zeros : std::min(size, taken + (taken < size ? m_zeroTails[c] : 0));
    m_written[c] += followed;
}

[[gnu::always_inline]] inline void CMultiChannelDelay::WriteChannel(int c, const float* x, int stride, bool silent,
                                                                    int n)
{
    CRing& ring = m_rings[c];
    if (silent && n > 0 && m_zeroTails[c] > ring.GetMask())
        ring.SetPosition((ring.GetPosition() + n) & ring.GetMask());
    else
        Write(ring, x, stride, n);
    NoteWritten(c, silent, n);
}

[[gnu::always_inline]] inline void CMultiChannelDelay::DelayInPlace(int c, float* x, int n)
{
    const int delay = m_delays[c];
    // The ring holds the block and its delay (or there is none): write first, then read back.
    if (delay < 1 || delay + n <= m_capacities[c])
    {
        WriteChannel(c, x, 1, false, n);
        if (delay > 0)
            ReadBack(m_rings[c], delay, x, 1, n);
        return;
    }
    Delay(m_rings[c], delay, x, 1, x, 1, n);
    NoteWritten(c, false, n);
}

void CMultiChannelDelay::Grow(CRing& ring, int samples)
{
    if (ring.GetCount() >= samples)
        return;
    ring.SetCount(samples);
    ring.Clear();
    ring.SetPosition(0);
}

int CMultiChannelDelay::Clamp(int channel, int delay) const
{
    return std::clamp(delay, 0, m_capacities[channel]);
}

CMultiChannelDelay::CHandOver& CMultiChannelDelay::CHandOver::operator=(const CHandOver& other)
{
    if (this != &other)
    {
        Discard();
        smallest.store(other.smallest.load(std::memory_order_acquire), std::memory_order_release);
        channels.store(other.channels.load(std::memory_order_acquire), std::memory_order_release);
    }
    return *this;
}

CMultiChannelDelay::CHandOver::~CHandOver()
{
    Discard();
}

void CMultiChannelDelay::CHandOver::Discard()
{
    delete prepared.exchange(nullptr, std::memory_order_acq_rel);
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    preparedSize = 0;
}

void CMultiChannelDelay::NoteRingSizes()
{
    int smallest = m_rings.GetCount() > 0 ? m_capacities[0] : 0;
    for (int c = 1; c < m_rings.GetCount(); ++c)
        smallest = std::min(smallest, m_capacities[c]);
    m_handOver.smallest.store(smallest, std::memory_order_release);
}

bool CMultiChannelDelay::Prepare(int samples)
{
    // Asked again and again by an upkeep that nearly always finds nothing to do.
    if (m_handOver.retired.load(std::memory_order_acquire) != nullptr)
        FreeRetired();
    const int size = static_cast<int>(CRing::RoundSize(samples));
    if (size <= m_handOver.smallest.load(std::memory_order_acquire) ||
        (size <= m_handOver.preparedSize && HasPrepared()))
        return true;
    const int channels = m_handOver.channels.load(std::memory_order_acquire);
    CRings* rings = nullptr;
    try
    {
        rings = new CRings(channels);
        for (int c = 0; c < channels; ++c)
            (*rings)[c].SetCount(size);
    }
    catch (const std::bad_alloc&)
    {
        delete rings;
        return false;
    }
    delete m_handOver.prepared.exchange(rings, std::memory_order_acq_rel);
    m_handOver.preparedSize = size;
    return true;
}

bool CMultiChannelDelay::TakePrepared()
{
    if (m_handOver.prepared.load(std::memory_order_acquire) == nullptr ||
        m_handOver.retired.load(std::memory_order_acquire) != nullptr)
        return false;
    CRings* rings = m_handOver.prepared.exchange(nullptr, std::memory_order_acq_rel);
    if (rings == nullptr)
        return false;
    // Rings made for another set of channels than the one running, or no larger than the rings a
    // set-up has grown meanwhile, are given up unused.
    const bool taken = rings->GetCount() == m_rings.GetCount() &&
                       (m_rings.GetCount() == 0 || (*rings)[0].GetCount() > m_capacities[0]);
    if (taken)
    {
        // Moves: storage pointers change hands, nothing is allocated or freed.
        std::swap(m_rings, *rings);
        for (int c = 0; c < m_rings.GetCount(); ++c)
        {
            // The same for every channel, larger than any before.
            m_capacities[c] = m_rings[c].GetCount();
            m_maxDelay = std::max(m_maxDelay, m_capacities[c]);
            NoteRingCleared(c);
        }
        NoteRingSizes();
        NoteRingsRenewed();
        // Delays clamped to the old rings are asked again.
        m_uniform = false;
    }
    m_handOver.retired.store(rings, std::memory_order_release);
    return taken;
}

void CMultiChannelDelay::FreeRetired()
{
    delete m_handOver.retired.exchange(nullptr, std::memory_order_acq_rel);
}

void CMultiChannelDelay::Init(int maxDelay, int channelCount)
{
    m_handOver.Discard();
    if (channelCount >= 0)
    {
        m_rings.SetCount(channelCount);
        m_delays.SetCount(channelCount);
        m_capacities.SetCount(channelCount);
        m_zeroTails.SetCount(channelCount);
        m_written.SetCount(channelCount);
        m_followed.SetCount(channelCount);
        m_followedUpTo.SetCount(channelCount);
    }
    NoteRingsRenewed();
    m_maxDelay = std::max(maxDelay, 0);
    m_uniform = false;
    for (int c = 0; c < m_rings.GetCount(); ++c)
    {
        Grow(m_rings[c], m_maxDelay);
        m_capacities[c] = m_rings[c].GetCount();
        m_rings[c].Clear();
        m_rings[c].SetPosition(0);
        NoteRingCleared(c);
        m_delays[c] = Clamp(c, m_delays[c]);
    }
    m_flushedSamples = 0;
    m_handOver.channels.store(m_rings.GetCount(), std::memory_order_release);
    NoteRingSizes();
}

void CMultiChannelDelay::EnsureCapacity(int samples)
{
    StopFollowing();
    m_maxDelay = std::max(m_maxDelay, samples);
    m_uniform = false;
    for (int c = 0; c < m_rings.GetCount(); ++c)
    {
        const int before = m_rings[c].GetCount();
        Grow(m_rings[c], samples);
        m_capacities[c] = m_rings[c].GetCount();
        if (m_capacities[c] != before)
        {
            NoteRingCleared(c);
            ++m_generation;
        }
    }
    NoteRingSizes();
}

void CMultiChannelDelay::SetDelay(int delay)
{
    // The chain sets the same delay on every line every block: nothing to clamp again.
    if (m_uniform && delay == m_uniformDelay)
        return;
    m_uniform = true;
    m_uniformDelay = delay;
    for (int c = 0; c < m_delays.GetCount(); ++c)
        m_delays[c] = Clamp(c, delay);
}

void CMultiChannelDelay::SetChannelDelay(int channel, int delay)
{
    if (channel >= 0 && channel < m_delays.GetCount())
    {
        m_delays[channel] = Clamp(channel, delay);
        m_uniform = false;
    }
}

int CMultiChannelDelay::GetChannelDelay(int channel) const
{
    return channel >= 0 && channel < m_delays.GetCount() ? m_delays[channel] : 0;
}

int CMultiChannelDelay::GetChannelCapacity(int channel) const
{
    return channel >= 0 && channel < m_capacities.GetCount() ? m_capacities[channel] : 0;
}

void CMultiChannelDelay::Process(const CProcessData& data)
{
    if (data.inputs == nullptr)
    {
        Flush(data);
        return;
    }
    if (data.outputs == nullptr)
        return;
    // Samples are only moved, never computed: no denormals guard is needed.
    m_flushedSamples = 0;
    StopFollowing();
    const int count = data.sampleCount;
    const int channels = GetChannelCount();
    // In place (as the chain runs its lines) each stream is looked up once for both sides.
    const bool inPlace = data.inputs == data.outputs;
    const int outputs = data.outputs->GetCount();
    const int n = std::min({inPlace ? outputs : data.inputs->GetCount(), outputs, channels});
    // Channels whose samples the caller looked up (contiguous, not silent) go without asking their
    // streams: every line of a chain runs every block, mostly with no delay at all.
    int c = 0;
    if (const CInPlaceChannels* held = CInPlaceChannels::For(data))
        for (float* const* samples = held->GetSamples(); c < std::min(n, held->GetHeldCount()); ++c)
            DelayInPlace(c, samples[c], count);
    for (; c < n; ++c)
    {
        const IAudioStream* inStream = inPlace ? nullptr : &data.inputs->GetAt(c);
        IAudioStream& out = data.outputs->GetAt(c);
        const IAudioStream& in = inPlace ? std::as_const(out) : *inStream;
        int xStride = 0;
        const float* x = ReadInput(in, count, xStride);
        const bool silent = IsZeroInput(x, xStride);
        const int delay = m_delays[c];
        if (delay < 1)
        {
            WriteChannel(c, x, xStride, silent, count);
            if (&in != &out)
                CopyStream(in, out, count);
            continue;
        }
        // When the ring holds the block and its delay, write first and read back: whole copies.
        if (delay + count <= m_capacities[c] && (xStride == 0 || xStride == 1))
        {
            WriteChannel(c, x, xStride, silent, count);
            if (m_zeroTails[c] >= delay + count)
            {
                ClearStream(out, count);
                continue;
            }
            float* y = out.GetWritableData();
            if (y != nullptr)
                ReadBack(m_rings[c], delay, y, out.GetStride(), count);
            continue;
        }
        float* y = out.GetWritableData();
        if (y == nullptr)
            continue;
        Delay(m_rings[c], delay, x, xStride, y, out.GetStride(), count);
        NoteWritten(c, silent, count);
    }
    for (int c = n; c < std::min(outputs, channels); ++c)
        data.outputs->GetAt(c).SetSilent(true);
}

bool CMultiChannelDelay::Flush(const CProcessData& data)
{
    if (data.outputs == nullptr)
        return false;
    const int n = std::min(data.outputs->GetCount(), GetChannelCount());
    if (n <= 0)
        return false;
    const CDenormalsGuard denormals;
    StopFollowing();
    const int count = data.sampleCount;
    bool pending = false;
    for (int c = 0; c < n; ++c)
    {
        IAudioStream& out = data.outputs->GetAt(c);
        const int delay = m_delays[c];
        if (delay < 1)
        {
            ClearStream(out, count);
            continue;
        }
        if (m_flushedSamples < delay)
            pending = true;
        float* y = out.GetWritableData();
        if (y != nullptr)
        {
            Delay(m_rings[c], delay, &kZero, 0, y, out.GetStride(), count);
            NoteWritten(c, true, count);
        }
    }
    if (!pending)
        return false;
    m_flushedSamples = m_flushedSamples > INT32_MAX - count ? INT32_MAX : m_flushedSamples + count;
    return true;
}

void CMultiChannelDelay::Feed(const CProcessData& data)
{
    if (data.inputs == nullptr)
        return;
    m_flushedSamples = 0;
    StopFollowing();
    const int n = FedChannels(data);
    int c = 0;
    if (const CInPlaceChannels* held = CInPlaceChannels::For(data))
        for (float* const* samples = held->GetSamples(); c < std::min(n, held->GetHeldCount()); ++c)
            WriteChannel(c, samples[c], 1, false, data.sampleCount);
    for (; c < n; ++c)
    {
        int stride = 0;
        const float* x = ReadInput(data.inputs->GetAt(c), data.sampleCount, stride);
        WriteChannel(c, x, stride, IsZeroInput(x, stride), data.sampleCount);
    }
}

bool CMultiChannelDelay::Recall(IAudioStreams& outputs, int channels, int sampleCount) const
{
    const int n = std::min({channels, outputs.GetCount(), GetChannelCount()});
    for (int c = 0; c < n; ++c)
        if (m_delays[c] + sampleCount > m_capacities[c] || m_followed[c] != 0)
            return false;
    for (int c = 0; c < n; ++c)
    {
        IAudioStream& out = outputs.GetAt(c);
        float* y = out.GetWritableData();
        if (y == nullptr)
            continue;
        ReadBack(m_rings[c], m_delays[c], y, out.GetStride(), sampleCount);
    }
    return true;
}

bool CMultiChannelDelay::RecallInPlace(int c, int sampleCount, const float*& first, int& firstCount,
                                       const float*& second) const
{
    if (c < 0 || c >= GetChannelCount() || sampleCount < 0 || m_delays[c] + sampleCount > m_capacities[c] ||
        m_followed[c] != 0)
        return false;
    const CRing& ring = m_rings[c];
    first = ring.GetBuffer() + ReadPosition(ring, m_delays[c], sampleCount, firstCount);
    second = ring.GetBuffer();
    return true;
}

void CMultiChannelDelay::Clear()
{
    for (int c = 0; c < m_rings.GetCount(); ++c)
    {
        m_rings[c].Clear();
        m_rings[c].SetPosition(0);
        NoteRingCleared(c);
    }
    NoteRingsRenewed();
}

} // namespace Velto::Audio::DSP
