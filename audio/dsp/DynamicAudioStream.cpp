/*
 * Owns the samples and can put off zeroing them. SetSilent marks a clear and runs it at once
 * unless deferred; otherwise GetData or GetWritableData runs it before handing out the pointer.
 * Even the const GetData may therefore write to the samples.
 */
#include "audio/dsp/DynamicAudioStream.h"

#include <algorithm>

namespace Velto::Audio::DSP
{

CDynamicAudioStream::CDynamicAudioStream(const CDynamicAudioStream& other) : IAudioStream()
{
    CopyFrom(other);
}

CDynamicAudioStream& CDynamicAudioStream::operator=(const CDynamicAudioStream& other)
{
    CopyFrom(other);
    return *this;
}

void CDynamicAudioStream::CopyFrom(const CDynamicAudioStream& other)
{
    if (this == &other)
        return;
    m_samples.SetSize(other.m_samples.GetCount(), false);
    std::copy(other.m_samples.begin(), other.m_samples.end(), m_samples.begin());
    m_silent = other.m_silent;
    // A copy made before the clear ran holds the old samples and zeroes them at its own next data
    // access.
    m_clearPending = other.m_clearPending;
}

void CDynamicAudioStream::ApplyPendingClear() const
{
    if (!m_clearPending)
        return;
    m_clearPending = false;
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
}

const float* CDynamicAudioStream::GetData() const
{
    if (m_clearPending)
        ApplyPendingClear();
    return m_samples.GetData();
}

float* CDynamicAudioStream::GetWritableData()
{
    if (m_clearPending)
        ApplyPendingClear();
    // Set directly, because SetSilent(false) would mark a clear and wipe the samples about to be
    // handed out.
    m_silent = false;
    return m_samples.GetData();
}

void CDynamicAudioStream::SetSilent(bool silent)
{
    if (silent == m_silent)
        return;
    m_silent = silent;
    m_clearPending = true;
    if (!m_deferredClear)
        ApplyPendingClear();
}

void CDynamicAudioStream::ClearSamples()
{
    m_clearPending = false;
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
}

} // namespace Velto::Audio::DSP
