#pragma once

// Shared helpers of the Audio Unit hosting tests: the stand-in's fake units opened as plug-ins,
// blocks of audio, MIDI and transport to process, temporary component bundles on disk, and a
// run of Python's plistlib on a file.

#include "audio/auhost/AUPluginAdapter.h"
#include "audio/auhost/AUPluginLoader.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "core/Command.h"
#include "platform/audiounit/AudioUnitRegistry.h"
#include "platform/audiounit/FakeUnits.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace AUHostTest
{

using Velto::Audio::AUHost::CAUIdentifier;
using Velto::Audio::AUHost::CAUPluginAdapter;
using Velto::Audio::Plugin::IAudioPlugin;

inline CAUIdentifier IdOf(const ComponentDescription& description)
{
    return CAUIdentifier{description.componentType, description.componentSubType,
                         description.componentManufacturer};
}

// An opened fake unit with its adapter and the stand-in's object behind it.
struct SOpened
{
    std::unique_ptr<IAudioPlugin> plugin;
    CAUPluginAdapter* adapter = nullptr;

    explicit operator bool() const { return adapter != nullptr; }
    Velto::Audio::AUHost::CAUAudioProcessor& Processor() const { return adapter->GetProcessor(); }
    AudioUnitStandIn::CAudioUnitBase& Unit() const
    {
        return *dynamic_cast<AudioUnitStandIn::CAudioUnitBase*>(
            AudioUnitStandIn::GetUnitObject(adapter->GetUnit()));
    }
};

inline SOpened Open(const ComponentDescription& description)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    SOpened opened;
    opened.plugin.reset(Velto::Audio::AUHost::OpenAudioUnit(IdOf(description)));
    opened.adapter = dynamic_cast<CAUPluginAdapter*>(opened.plugin.get());
    return opened;
}

inline Velto::Audio::DSP::CProcessSetup MakeSetup(int maxBlockSize, int configuration = -1)
{
    Velto::Audio::DSP::CProcessSetup setup;
    setup.maxBlockSize = maxBlockSize;
    setup.ioConfigurationIndex = configuration;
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

// Events held by value and shown as the block's MIDI input.
class CEventList : public Velto::Audio::DSP::IConstMIDIEvents
{
public:
    void Add(double time, std::vector<std::uint8_t> bytes)
    {
        Velto::Audio::MIDI::CMIDIEvent event;
        for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
            event.GetWritableData()[i] = bytes[i];
        event.SetSize(static_cast<int>(bytes.size()));
        event.SetTime(time);
        m_events.push_back(event);
    }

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
        for (int i = 0; i < list.GetCount(); ++i)
            events.emplace_back(list.GetAt(i));
        return true;
    }

    std::vector<Velto::Audio::MIDI::CMIDIEvent> events;
};

class CTransport : public Velto::Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return tempo; }
    int GetMeterNumerator() const override { return numerator; }
    int GetMeterDenominator() const override { return denominator; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return looping; }
    bool IsRecording() const override { return false; }
    std::int64_t GetSamplePosition() const override { return samplePosition; }
    double GetTimePosition() const override { return 0.0; }
    double GetPPQPosition() const override { return ppq; }
    double GetBarStartPPQPosition() const override { return barStart; }
    double GetLoopStartPPQPosition() const override { return loopStart; }
    double GetLoopEndPPQPosition() const override { return loopEnd; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }

    double tempo = 120.0;
    int numerator = 3;
    int denominator = 4;
    bool playing = true;
    bool looping = true;
    std::int64_t samplePosition = 48000;
    double ppq = 2.25;
    double barStart = 0.0;
    double loopStart = 1.0;
    double loopEnd = 5.0;
};

// Counts its runs (a listener of an event provider).
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// A memory data object that answers as an incremental snapshot.
class CIncrementalRecord : public Velto::Serialization::CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

// A folder under the system's temporary folder, removed with everything in it at the end.
class CTempFolder
{
public:
    CTempFolder()
    {
        char pattern[] = "/tmp/auhost-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made != nullptr ? made : "";
    }
    ~CTempFolder()
    {
        if (!m_path.empty())
            Run({"/bin/rm", "-rf", m_path});
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }

    // Runs a program with an argument vector (no shell); its exit code, or -1 when it did not run.
    static int Run(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    std::string m_path;
};

inline bool WriteFile(const std::string& path, const void* bytes, std::size_t size)
{
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

inline std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool HasPython()
{
    struct stat info
    {
    };
    return stat("/usr/bin/python3", &info) == 0;
}

// Runs a Python script (text, as one argument) with the given further arguments; its exit code.
inline int RunPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return CTempFolder::Run(argv);
}

} // namespace AUHostTest
