#pragma once

// One channel of 32-bit float samples handed between processors. Sample k lives k * stride floats
// after the pointer `GetData` answers. Writers take the pointer through `GetWritableData`; a writer
// that wants zeros calls `SetSilent(true)` instead of writing them.
//
// Threads: a stream belongs to the thread that processes it (the audio thread while processing).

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
    virtual int GetStride() const = 0;
    virtual bool IsSilent() const = 0;
    virtual void SetSilent(bool silent) = 0;
    virtual ~IAudioStream() = default;
};

} // namespace Velto::Audio::DSP
