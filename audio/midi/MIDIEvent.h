#pragma once

// One timed MIDI message held by value: up to four message bytes (status byte first), a length
// and a time stamp in samples from the start of the current block. Buffers hold arrays of these,
// so a buffer of events is one allocation; copying an event copies its three fields.
//
// Threads: no operation locks; an event belongs to whoever holds the buffer it sits in. Every
// operation may run on the audio thread.

#include <cstdint>

namespace Velto::Audio::MIDI
{

class IConstMIDIEvent
{
public:
    // Message length in bytes; may exceed the four bytes an event stores.
    virtual int GetSize() const = 0;
    // The message bytes, at least four readable, status byte first; null when the event has none.
    virtual const std::uint8_t* GetData() const = 0;
    // Samples from the start of the current block; at or past the block length for later blocks.
    virtual double GetTime() const = 0;
    virtual ~IConstMIDIEvent() = default;
};

class IMIDIEvent : public virtual IConstMIDIEvent
{
public:
    virtual void SetSize(int size) = 0;
    // Null when the event has no bytes.
    virtual std::uint8_t* GetWritableData() = 0;
    virtual void SetTime(double time) = 0;
};

class CMIDIEvent : public virtual IMIDIEvent
{
public:
    static constexpr int kDataBytes = 4;

    // Size 3 (ready for a channel message), bytes 0, time 0.
    CMIDIEvent() = default;
    // Size, time and all four bytes, whatever the size. A source without bytes gives zero bytes.
    explicit CMIDIEvent(const IConstMIDIEvent& event);
    // Inline: the sort moves events by these.
    CMIDIEvent(const CMIDIEvent& other)
        : IConstMIDIEvent(), IMIDIEvent(), m_size(other.m_size), m_time(other.m_time)
    {
        CopyBytes(other.m_data);
    }
    CMIDIEvent& operator=(const CMIDIEvent& other)
    {
        CopyBytes(other.m_data);
        m_size = other.m_size;
        m_time = other.m_time;
        return *this;
    }
    ~CMIDIEvent() override = default;

    int GetSize() const final { return m_size; }
    const std::uint8_t* GetData() const final { return m_data; }
    double GetTime() const final { return m_time; }

    // Stored unchanged, never clamped: a consumer copies out at most four bytes.
    void SetSize(int size) final { m_size = size; }
    std::uint8_t* GetWritableData() final { return m_data; }
    void SetTime(double time) final { m_time = time; }

private:
    void CopyBytes(const std::uint8_t* data)
    {
        for (int i = 0; i < kDataBytes; ++i)
            m_data[i] = data[i];
    }

    std::uint8_t m_data[kDataBytes] = {0, 0, 0, 0};
    std::int32_t m_size = 3;
    double m_time = 0.0;
};

} // namespace Velto::Audio::MIDI
