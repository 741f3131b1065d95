/*
 * Keeps one channel's sample pointer together with its silent flag and a clear that can be put
 * off. With deferral on, SetSilent(true) only marks the samples; the zeros are written when
 * GetData or GetWritableData next hands out the pointer, or when ApplyPendingClear is called. This
 * works on a const stream because the pending flag is mutable.
 */
#include "audio/dsp/AudioStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velto::Audio::DSP
{

namespace
{

// Floats a copy of an owning stream needs: the offset plus the span of its samples. A stride-0
// stream of positive length needs its one location.
std::int64_t OwnedFloats(int offset, int length, int stride)
{
    if (length <= 0)
        return offset;
    const std::int64_t step = stride < 0 ? -static_cast<std::int64_t>(stride) : stride;
    // Offset 2, length 4 and stride 2 give 2 + 4 * 2 = 10 floats; 64 bits keep the product from
    // overflowing.
    return offset + (step == 0 ? 1 : static_cast<std::int64_t>(length) * step);
}

} // namespace

CAudioStream::CAudioStream(float* buffer, int size, int offset, int stride, bool owned)
    : m_data(buffer), m_offset(offset), m_size(size), m_stride(stride), m_owned(owned)
{
}

CAudioStream::CAudioStream(const CAudioStream& other)
    : IAudioStream(), m_data(other.m_data), m_offset(other.m_offset), m_size(other.m_size),
      m_stride(other.m_stride), m_owned(other.m_owned), m_silent(other.m_silent),
      m_clearPending(other.m_clearPending), m_deferredClear(other.m_deferredClear)
{
    if (!other.m_owned)
        return;
    // The source's pointer must go before any return below: both streams count as owning, and the
    // array would be deleted twice.
    m_data = nullptr;
    if (other.GetData() == nullptr)
        return;
    m_clearPending = false; // performed on the source by GetData
    const std::int64_t count = OwnedFloats(other.m_offset, other.GetLength(), other.m_stride);
    if (count <= 0)
        return;
    m_data = new float[static_cast<std::size_t>(count)];
    std::memcpy(m_data, other.m_data, static_cast<std::size_t>(count) * sizeof(float));
}

CAudioStream::~CAudioStream()
{
    if (m_owned)
        delete[] m_data;
}

CAudioStream* CAudioStream::CreateOwned(int length)
{
    float* buffer = length > 0 ? new float[static_cast<std::size_t>(length)] : nullptr;
    return new CAudioStream(buffer, length > 0 ? length : 0, 0, 1, true);
}

const float* CAudioStream::GetData() const
{
    ApplyPendingClear();
    return m_data != nullptr ? m_data + m_offset : nullptr;
}

float* CAudioStream::GetWritableData()
{
    ApplyPendingClear();
    // The flag drops only after a pending clear has run, so samples the writer then skips read as
    // 0.
    m_silent = false;
    return m_data != nullptr ? m_data + m_offset : nullptr;
}

void CAudioStream::SetSilent(bool silent)
{
    if (silent == m_silent)
        return;
    m_silent = silent;
    // Leaving silence also drops a clear not yet performed, so the old samples stay.
    m_clearPending = silent;
    if (silent && !m_deferredClear)
        ClearSamples();
}

bool CAudioStream::ApplyPendingClear() const
{
    if (!m_clearPending)
        return false;
    ClearSamples();
    return true;
}

void CAudioStream::ClearSamples() const
{
    m_clearPending = false;
    if (m_data == nullptr)
        return;
    float* p = m_data + m_offset;
    const int n = GetLength();
    if (n <= 0)
        return;
    // One shared location holds every sample, so one write is enough.
    if (m_stride == 0)
        *p = 0.0f;
    else if (m_stride == 1)
        std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(float));
    else
        for (int i = 0; i < n; ++i, p += m_stride)
            *p = 0.0f;
}

void CAudioStream::Set(float* buffer, int size, int offset, int stride, bool owned)
{
    // Re-pointing to the array already owned must not free it.
    if (m_owned && m_data != buffer)
        delete[] m_data;
    m_data = buffer;
    m_size = size;
    m_offset = offset;
    m_stride = stride;
    m_owned = owned;
}

} // namespace Velto::Audio::DSP
