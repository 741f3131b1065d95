#pragma once

// One channel of 32-bit float samples handed between processors. Sample k lives k * stride floats
// after the pointer `GetData` answers. Writers take the pointer through `GetWritableData`; a writer
// that wants zeros calls `SetSilent(true)` instead of writing them. A stream of positive length
// always has memory behind it; only a stream of length 0 may answer null.
//
// Threads: a stream belongs to the thread that processes it (the audio thread while processing).

#include "core/VectorInterfaces.h"

namespace Velto::Audio::DSP
{

class IAudioStream
{
public:
    // Performs a pending clear first.
    virtual const float* GetData() const = 0;
    // Performs a pending clear first, then clears the silent flag.
    virtual float* GetWritableData() = 0;
    virtual int GetLength() const = 0;
    // Distance between two samples in floats: 1 contiguous, 0 for one location shared by all.
    virtual int GetStride() const = 0;
    virtual bool IsSilent() const = 0;
    virtual void SetSilent(bool silent) = 0;
    virtual ~IAudioStream() = default;
};

// The channels of one processing call.
using IAudioStreams = Velto::Containers::IVector<IAudioStream>;

// A view of memory (a host buffer, one channel of an interleaved buffer) or an owned array.
// `size` counts the viewed floats from `offset` on, so the length is size / stride.
class CAudioStream : public virtual IAudioStream
{
public:
    explicit CAudioStream(float* buffer = nullptr, int size = 0, int offset = 0, int stride = 1,
                          bool owned = false);
    // An owning source gives the copy its own memory (copied from the start of the source's
    // memory, offset included); a viewing source gives a second view of the same memory.
    CAudioStream(const CAudioStream& other);
    CAudioStream& operator=(const CAudioStream&) = delete;
    ~CAudioStream() override;

    // A new heap stream owning `length` uninitialised floats (no array for 0).
    static CAudioStream* CreateOwned(int length);

    const float* GetData() const override;
    float* GetWritableData() override;
    int GetLength() const override { return m_stride != 0 ? m_size / m_stride : m_size; }
    int GetStride() const override { return m_stride; }
    bool IsSilent() const override { return m_silent; }
    void SetSilent(bool silent) override;

    // Performs a pending clear; true when one was pending.
    bool ApplyPendingClear() const;
    // Zeroes the samples now and drops any pending clear.
    void ClearSamples() const;

    // Re-points the stream (the host adapter does this every block). Owned memory that is
    // replaced by other memory is freed. The flags are kept.
    void Set(float* buffer, int size, int offset, int stride, bool owned);
    void SetBuffer(float* buffer, int size) { Set(buffer, size, m_offset, 1, false); }
    void SetDeferredClear(bool deferred) { m_deferredClear = deferred; }
    bool IsDeferredClear() const { return m_deferredClear; }
    bool IsClearPending() const { return m_clearPending; }
    bool IsOwned() const { return m_owned; }
    int GetOffset() const { return m_offset; }
    int GetSize() const { return m_size; }

private:
    float* m_data;
    int m_offset;
    int m_size;
    int m_stride;
    bool m_owned;
    bool m_silent = false;
    mutable bool m_clearPending = false;
    bool m_deferredClear = false;
};

} // namespace Velto::Audio::DSP
