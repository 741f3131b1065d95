#pragma once

// The substitute for a channel that does not exist: every sample lives in one float (stride 0),
// so it reads as silence until somebody writes to it, and whatever is written lands there.
// CEmptyStreams presents `count` such channels that share one CEmptyStream: a missing channel
// costs one float, whatever the block length.
//
// Threads: as IAudioStream.

#include "audio/dsp/AudioStream.h"

namespace Velto::Audio::DSP
{

class CEmptyStream : public virtual IAudioStream
{
public:
    explicit CEmptyStream(int length = 0) : m_length(length) {}
    CEmptyStream(const CEmptyStream& other) : IAudioStream(), m_value(other.m_value), m_length(other.m_length)
    {
    }
    CEmptyStream& operator=(const CEmptyStream& other)
    {
        m_value = other.m_value;
        m_length = other.m_length;
        return *this;
    }
    ~CEmptyStream() override = default;

    const float* GetData() const override { return &m_value; }
    float* GetWritableData() override { return &m_value; }
    int GetLength() const override { return m_length; }
    int GetStride() const override { return 0; }
    // A NaN value counts as silent too (it compares neither below nor above zero).
    bool IsSilent() const override { return !(m_value < 0.0f || m_value > 0.0f); }
    // True zeroes the value; false changes nothing.
    void SetSilent(bool silent) override
    {
        if (silent)
            m_value = 0.0f;
    }

    void SetLength(int length) { m_length = length; }

private:
    float m_value = 0.0f;
    int m_length;
};

class CEmptyStreams : public IAudioStreams
{
public:
    CEmptyStreams(int count, int length) : m_count(count < 0 ? 0 : count), m_stream(length) {}
    CEmptyStreams(const CEmptyStreams&) = default;
    CEmptyStreams& operator=(const CEmptyStreams&) = default;
    ~CEmptyStreams() override = default;

    int GetCount() const override { return m_count; }
    // The one shared stream, whatever the index.
    const IAudioStream& GetAt(int) const override { return m_stream; }
    IAudioStream& GetAt(int) override { return m_stream; }

    void SetCount(int count) { m_count = count < 0 ? 0 : count; }
    void SetLength(int length) { m_stream.SetLength(length); }

private:
    int m_count;
    CEmptyStream m_stream;
};

} // namespace Velto::Audio::DSP
