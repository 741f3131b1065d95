#pragma once

// Lists of streams, seen as IAudioStreams. CAudioStreams holds an array of CAudioStream (owned or
// adopted); CAudioStreamToStreams presents one stream as a list of one. GetAt does not check its
// index: callers stay below GetCount.
//
// Threads: as IAudioStream.

#include "audio/dsp/AudioStream.h"

namespace Velto::Audio::DSP
{

class CAudioStreams : public IAudioStreams
{
public:
    // Adopts an array-new array of streams; destroys it with the list only when `owns`.
    CAudioStreams(int count, CAudioStream* streams, bool owns);
    // `count` default streams (no memory, length 0), owned.
    explicit CAudioStreams(int count = 0);
    // `count` owned streams viewing the given channel buffers; their size stays 0 until SetBuffers.
    CAudioStreams(float* const* buffers, int count);
    CAudioStreams(const CAudioStreams&) = delete;
    CAudioStreams& operator=(const CAudioStreams&) = delete;
    ~CAudioStreams() override;

    // A new heap list of `count` owned streams, each owning `length` floats when length is not 0.
    static CAudioStreams* Create(int count, int length);

    int GetCount() const override { return m_count; }
    const IAudioStream& GetAt(int index) const override { return m_streams[index]; }
    IAudioStream& GetAt(int index) override { return m_streams[index]; }
    CAudioStream& GetStream(int index) { return m_streams[index]; }

    // Stream i views buffer i for `length` contiguous samples; offsets and flags are kept.
    void SetBuffers(float* const* buffers, int length);

private:
    CAudioStream* m_streams;
    bool m_ownsStreams;
    int m_count;
};

class CAudioStreamToStreams : public IAudioStreams
{
public:
    explicit CAudioStreamToStreams(IAudioStream* stream = nullptr, bool owns = false)
        : m_stream(stream), m_ownsStream(owns), m_count(stream != nullptr ? 1 : 0)
    {
    }
    CAudioStreamToStreams(const CAudioStreamToStreams&) = delete;
    CAudioStreamToStreams& operator=(const CAudioStreamToStreams&) = delete;
    ~CAudioStreamToStreams() override
    {
        if (m_ownsStream)
            delete m_stream;
    }

    int GetCount() const override { return m_count; }
    // The one stream, whatever the index.
    const IAudioStream& GetAt(int) const override { return *m_stream; }
    IAudioStream& GetAt(int) override { return *m_stream; }

private:
    IAudioStream* m_stream;
    bool m_ownsStream;
    int m_count;
};

} // namespace Velto::Audio::DSP
