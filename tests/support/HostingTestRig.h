/*
 * Gives tests that drive audio processing a block to process, events to feed in, a target that
 * records what comes out and a transport whose answers are plain fields. A block owns its streams
 * and exposes a record pointing at them, so a test fills the inputs, passes the record on and
 * reads the outputs, all through the same memory. The event list and the transport are read
 * through their interfaces, so a test changes them directly between calls.
 */
#pragma once

// The block rig the plug-in format tests share: owned audio blocks, MIDI lists and targets, a
// transport to describe, and a few small listeners and file checks.

#include "audio/dsp/AudioStreams.h"
#include "support/CountingCommand.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "core/Command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Velto::Tests
{

inline bool FileExists(const std::string& path)
{
    // The keyword struct picks the type over the function of the same name, and the empty braces
    // zero it. A folder at the path also counts as existing.
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

// Counts and configuration left out are passed on as -1.
inline Velto::Audio::DSP::CProcessSetup MakeSetup(int maxBlockSize, int inputs = -1, int outputs = -1,
                                                  int configuration = -1)
{
    Velto::Audio::DSP::CProcessSetup setup;
    setup.maxBlockSize = maxBlockSize;
    setup.inputChannelCount = inputs;
    setup.outputChannelCount = outputs;
    setup.ioConfigurationIndex = configuration;
    return setup;
}

// Owned input and output streams of one block length, and the block record over them.
class CBlock
{
public:
    // The record holds raw pointers into the streams owned here, so it must not be used after the
    // block is gone. A side without channels is given as null. Inputs start silent, while outputs
    // start at -99 so that a sample the processing never wrote stands out from silence.
    CBlock(int inputs, int outputs, int frames)
        : m_inputs(Velto::Audio::DSP::CAudioStreams::Create(inputs, frames)),
          m_outputs(Velto::Audio::DSP::CAudioStreams::Create(outputs, frames))
    {
        data.inputs = inputs > 0 ? m_inputs.get() : nullptr;
        data.outputs = outputs > 0 ? m_outputs.get() : nullptr;
        data.sampleCount = frames;
        for (int c = 0; c < inputs; ++c)
            std::fill(In(c), In(c) + frames, 0.0f);
        for (int c = 0; c < outputs; ++c)
            std::fill(Out(c), Out(c) + frames, -99.0f);
    }

    float* In(int channel) { return m_inputs->GetStream(channel).GetWritableData(); }
    float* Out(int channel) { return m_outputs->GetStream(channel).GetWritableData(); }
    Velto::Audio::DSP::CAudioStream& OutStream(int channel) { return m_outputs->GetStream(channel); }
    // Read from the public record, so a test that lowers sampleCount also shortens what FillRamp
    // writes. It must not exceed the length the streams were created with.
    int Frames() const { return data.sampleCount; }

    // Sample k of channel c is k + 1000 c + 1, so that every sample is told apart.
    void FillRamp()
    {
        // Channel 0 starts at 1 and channel 1 at 1001, so no sample equals the silence the inputs
        // start with.
        for (int c = 0; c < m_inputs->GetCount(); ++c)
            for (int k = 0; k < Frames(); ++k)
                In(c)[k] = static_cast<float>(k + 1000 * c + 1);
    }

    // Public because tests hand it to the code under test and may add to it first.
    Velto::Audio::DSP::CProcessData data;

private:
    std::unique_ptr<Velto::Audio::DSP::CAudioStreams> m_inputs;
    std::unique_ptr<Velto::Audio::DSP::CAudioStreams> m_outputs;
};

// Sums in double to limit rounding over long blocks. The samples 3 and 4 give 25 / 2 = 12.5 and a
// result of about 3.54; a count of zero gives 0 instead of a division by zero.
inline double RMS(const float* x, int n)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// Events held by value and shown as the block's MIDI input.
class CEventList : public Velto::Audio::DSP::IConstMIDIEvents
{
public:
    // All three bytes are stored whatever the size says. Events stay in the order they were added
    // and are not sorted by time, so a test that needs them in time order must add them so.
    void Add(double time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0, int size = 3)
    {
        Velto::Audio::MIDI::CMIDIEvent event;
        event.GetWritableData()[0] = status;
        event.GetWritableData()[1] = data1;
        event.GetWritableData()[2] = data2;
        event.SetSize(size);
        event.SetTime(time);
        m_events.push_back(event);
    }
    // Up to four bytes; the size is the count given.
    void Add(double time, std::vector<std::uint8_t> bytes)
    {
        Velto::Audio::MIDI::CMIDIEvent event;
        for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
            event.GetWritableData()[i] = bytes[i];
        event.SetSize(static_cast<int>(bytes.size()));
        event.SetTime(time);
        m_events.push_back(event);
    }
    void Clear() { m_events.clear(); }

    int GetCount() const override { return static_cast<int>(m_events.size()); }
    const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
        // The index is not checked. The reference points into the vector, so a later Add or Clear
        // may invalidate it.
        return m_events[static_cast<std::size_t>(index)];
    }

private:
    std::vector<Velto::Audio::MIDI::CMIDIEvent> m_events;
};

// Keeps what it receives (off the real-time path only: it allocates).
class CRecordingTarget : public Velto::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event) override
    {
        events.emplace_back(event);
        return true;
    }
    bool
    ReceiveEvents(const Velto::Containers::IConstVector<Velto::Audio::MIDI::IConstMIDIEvent>& list) override
    {
        // Counts calls, not events: an empty list still adds one, and events received singly add
        // none.
        ++batches;
        for (int i = 0; i < list.GetCount(); ++i)
            events.emplace_back(list.GetAt(i));
        return true;
    }

    std::vector<Velto::Audio::MIDI::CMIDIEvent> events;
    int batches = 0;
};

// The fields are independent: moving samplePosition does not move ppq, and the time position stays
// 0. The defaults agree at 48 kHz, where 48000 samples are one second, or two quarter notes at
// tempo 120, inside the first 3/4 bar.
class CTransport : public Velto::Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return tempo; }
    int GetMeterNumerator() const override { return numerator; }
    int GetMeterDenominator() const override { return denominator; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return looping; }
    bool IsRecording() const override { return recording; }
    std::int64_t GetSamplePosition() const override { return samplePosition; }
    double GetTimePosition() const override { return 0.0; }
    double GetPPQPosition() const override { return ppq; }
    double GetBarStartPPQPosition() const override { return barStart; }
    double GetLoopStartPPQPosition() const override { return loopStart; }
    double GetLoopEndPPQPosition() const override { return loopEnd; }
    int GetSMPTEFrameRate() const override { return smpteRate; }
    double GetSMPTEOffset() const override { return smpteOffset; }

    double tempo = 120.0;
    int numerator = 3;
    int denominator = 4;
    bool playing = true;
    bool looping = false;
    bool recording = false;
    std::int64_t samplePosition = 48000;
    double ppq = 2.0;
    double barStart = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    int smpteRate = 0;
    double smpteOffset = 0.0;
};

using CCounter = TessellarTest::CCounter;

} // namespace Velto::Tests
