#pragma once

// Shared helpers of the VST 2 hosting tests: where the fixture and the real plug-ins are, blocks of
// audio to process, a transport to describe, and streams that record or steer what a state record
// sees.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "core/Command.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace VSTHostTest
{

using Velto::Audio::Plugin::IAudioPlugin;
using Velto::Audio::VSTHost::CVSTPluginAdapter;

inline std::string FixturePath(const char* file)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + file;
}

// The folder of Debian's dpf-plugins-vst package.
inline std::string RealPluginPath(const char* file)
{
    return std::string("/usr/lib/vst/") + file;
}

inline bool FileExists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

#define SKIP_WITHOUT_REAL_PLUGIN(path)                                                                       \
    if (!VSTHostTest::FileExists(path))                                                                      \
    GTEST_SKIP() << "real VST 2 plug-in " << (path) << " missing: install Debian's dpf-plugins-vst"

// A loaded plug-in with its adapter and (for fixtures) the fixture's probe.
struct SLoaded
{
    std::unique_ptr<IAudioPlugin> plugin;
    CVSTPluginAdapter* adapter = nullptr;

    explicit operator bool() const { return adapter != nullptr; }
    AEffect* Effect() const { return adapter->GetEffect(); }
    SVST2FixtureProbe& Probe() const { return *GetFixtureProbe(Effect()); }
    Velto::Audio::VSTHost::CVSTAudioProcessor& Processor() const { return adapter->GetProcessor(); }
};

inline SLoaded Load(const std::string& path, std::int32_t shellId = 0)
{
    SLoaded loaded;
    loaded.plugin.reset(Velto::Audio::VSTHost::LoadVSTPlugin(path.c_str(), shellId));
    loaded.adapter = dynamic_cast<CVSTPluginAdapter*>(loaded.plugin.get());
    return loaded;
}

inline SLoaded LoadFixture(const char* file, std::int32_t shellId = 0)
{
    return Load(FixturePath(file), shellId);
}

inline Velto::Audio::DSP::CProcessSetup MakeSetup(int maxBlockSize, int inputs = -1, int outputs = -1)
{
    Velto::Audio::DSP::CProcessSetup setup;
    setup.maxBlockSize = maxBlockSize;
    setup.inputChannelCount = inputs;
    setup.outputChannelCount = outputs;
    return setup;
}

// Owned input and output streams of one block length, and the block record over them.
class CBlock
{
public:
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
    int Frames() const { return data.sampleCount; }

    // Sample k of channel c is k + 1000 c + 1, so that every sample is told apart.
    void FillRamp()
    {
        for (int c = 0; c < m_inputs->GetCount(); ++c)
            for (int k = 0; k < Frames(); ++k)
                In(c)[k] = static_cast<float>(k + 1000 * c + 1);
    }

    Velto::Audio::DSP::CProcessData data;

private:
    std::unique_ptr<Velto::Audio::DSP::CAudioStreams> m_inputs;
    std::unique_ptr<Velto::Audio::DSP::CAudioStreams> m_outputs;
};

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
    void Add(double time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        Velto::Audio::MIDI::CMIDIEvent event;
        event.GetWritableData()[0] = status;
        event.GetWritableData()[1] = data1;
        event.GetWritableData()[2] = data2;
        event.SetTime(time);
        m_events.push_back(event);
    }
    void Clear() { m_events.clear(); }

    int GetCount() const override { return static_cast<int>(m_events.size()); }
    const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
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
        ++batches;
        for (int i = 0; i < list.GetCount(); ++i)
            events.emplace_back(list.GetAt(i));
        return true;
    }

    std::vector<Velto::Audio::MIDI::CMIDIEvent> events;
    int batches = 0;
};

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

// Counts its runs (a listener of an event provider).
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// A memory data object that also notes the order of its keys.
class CKeyOrderStream : public Velto::Serialization::CMemDataObject
{
public:
    bool WriteBool(const char* key, bool value) override
    {
        return Note(key) && CMemDataObject::WriteBool(key, value);
    }
    bool WriteInt(const char* key, std::int32_t value) override
    {
        return Note(key) && CMemDataObject::WriteInt(key, value);
    }
    bool WriteDouble(const char* key, double value) override
    {
        return Note(key) && CMemDataObject::WriteDouble(key, value);
    }
    bool WriteString(const char* key, const char* text) override
    {
        return Note(key) && CMemDataObject::WriteString(key, text);
    }
    bool WriteData(const char* key, const void* data, std::int32_t length) override
    {
        return Note(key) && CMemDataObject::WriteData(key, data, length);
    }

    std::vector<std::string> keys;

private:
    bool Note(const char* key)
    {
        keys.emplace_back(key);
        return true;
    }
};

// A memory data object read as an incremental stream: missing keys mean "unchanged".
class CIncrementalStream : public Velto::Serialization::CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

} // namespace VSTHostTest
