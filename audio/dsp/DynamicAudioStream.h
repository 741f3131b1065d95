#pragma once

// A stream that owns a growable sample array. Its owner sets the length by resizing the array
// (`GetSamples().SetSize`): growing keeps the existing samples and leaves the new ones undefined.
// Copies (and the assignment, which vectors of streams use to keep their content) take the samples
// and the silent and clear-pending flags; the deferred-clear setting stays the target's own.
//
// Threads: as IAudioStream.

#include "audio/dsp/AudioStream.h"
#include "core/DynamicVector.h"

namespace Velto::Audio::DSP
{

class CDynamicAudioStream : public virtual IAudioStream
{
public:
    using Samples = Velto::Core::TDynamicVector<float, Velto::Core::CStepGrowthStrategy, Velto::Core::TMemoryCopier>;

    CDynamicAudioStream() = default;
    CDynamicAudioStream(const CDynamicAudioStream& other);
    CDynamicAudioStream& operator=(const CDynamicAudioStream& other);
    ~CDynamicAudioStream() override = default;

    void CopyFrom(const CDynamicAudioStream& other);

    const float* GetData() const override;
    float* GetWritableData() override;
    int GetLength() const override { return m_samples.GetCount(); }
    int GetStride() const override { return 1; }
    bool IsSilent() const override { return m_silent; }
    // Any change of the flag clears the samples (at once, or at the next access when deferred).
    void SetSilent(bool silent) override;

    // Drops a pending clear and sets every sample to 0.
    void ClearSamples();
    void SetDeferredClear(bool deferred) { m_deferredClear = deferred; }
    bool IsDeferredClear() const { return m_deferredClear; }
    bool IsClearPending() const { return m_clearPending; }

    Samples& GetSamples() { return m_samples; }
    const Samples& GetSamples() const { return m_samples; }

private:
    void ApplyPendingClear() const;

    mutable Samples m_samples;
    bool m_deferredClear = false;
    bool m_silent = false;
    mutable bool m_clearPending = false;
};

} // namespace Velto::Audio::DSP
