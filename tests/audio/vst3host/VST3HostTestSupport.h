#pragma once

// Shared helpers of the VST 3 hosting tests: where the fixture modules are, their probes (live
// objects, settings, log), a manual timer in place of the shared message loop, blocks of audio,
// MIDI lists and targets, a transport.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/TransportInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "audio/vst3host/VST3AudioProcessor.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "core/Bundle.h"
#include "core/Command.h"
#include "core/TimerProvider.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "platform/vst3/FUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace VST3HostTest
{

using Velto::Audio::VST3Host::CVST3AudioProcessor;
using Velto::Audio::VST3Host::CVST3PluginAdapter;

inline const Steinberg::FUID kEffectCid{VST3_FIXTURE_EFFECT_CID};
inline const Steinberg::FUID kSingleCid{VST3_FIXTURE_SINGLE_CID};
inline const Steinberg::FUID kInstrumentCid{VST3_FIXTURE_INSTRUMENT_CID};
inline const Steinberg::FUID kLatentCid{VST3_FIXTURE_LATENT_CID};
inline const Steinberg::FUID kMultiBusCid{VST3_FIXTURE_MULTIBUS_CID};
inline const Steinberg::FUID kAlphaCid{VST3_FIXTURE_ALPHA_CID};
inline const Steinberg::FUID kBetaCid{VST3_FIXTURE_BETA_CID};
inline const Steinberg::FUID kTwoControllerCid{VST3_FIXTURE_TWO_CONTROLLER_CID};

inline std::string FixtureFolder()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins";
}

// The module folder of a fixture: "VST3FixtureEffect" gives .../VST3FixtureEffect.vst3.
inline std::string ModulePath(const char* name)
{
    return FixtureFolder() + "/" + name + ".vst3";
}

inline bool FileExists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

// The third-party module, built from Debian's dpf-source when it is installed.
inline std::string DPFModulePath()
{
    return ModulePath("TessellarDPFGain");
}

#define SKIP_WITHOUT_DPF_MODULE()                                                                            \
    if (!VST3HostTest::FileExists(VST3HostTest::DPFModulePath()))                                            \
    GTEST_SKIP() << "DPF-built VST 3 module missing: install Debian's dpf-source and rebuild the fixtures"

// The probe a fixture module exports.
class CProbe
{
public:
    explicit CProbe(const char* name) : m_bundle(Velto::System::LoadBundle(ModulePath(name).c_str()))
    {
        m_live = Function<VST3FixtureLiveObjectsProc>("FixtureLiveObjects");
        m_settings = Function<VST3FixtureSettingsProc>("FixtureSettings");
        m_log = Function<VST3FixtureLogProc>("FixtureLog");
        m_reset = Function<VST3FixtureResetLogProc>("FixtureResetLog");
        m_edit = Function<VST3FixtureControllerEditProc>("FixtureControllerEdit");
        if (m_reset != nullptr)
            m_reset();
    }
    ~CProbe()
    {
        if (m_reset != nullptr)
            m_reset();
        Velto::System::ReleaseBundle(m_bundle);
    }
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    explicit operator bool() const { return m_live != nullptr && m_log != nullptr; }
    int LiveObjects() const { return m_live(); }
    SVST3FixtureSettings& Settings() const { return *m_settings(); }
    SVST3FixtureLog& Log() const { return *m_log(); }
    int ControllerEdit(unsigned id, double value) const { return m_edit(id, value); }
    CFBundleRef Bundle() const { return m_bundle; }

private:
    template <class F> F Function(const char* name)
    {
        return reinterpret_cast<F>(Velto::System::GetBundleFunction(m_bundle, name));
    }

    CFBundleRef m_bundle;
    VST3FixtureLiveObjectsProc m_live = nullptr;
    VST3FixtureSettingsProc m_settings = nullptr;
    VST3FixtureLogProc m_log = nullptr;
    VST3FixtureResetLogProc m_reset = nullptr;
    VST3FixtureControllerEditProc m_edit = nullptr;
};

// Timers that run only when the test ticks them; installed for the processors made meanwhile.
class CManualTimers final : public Velto::System::ITimerProvider
{
public:
    CManualTimers() { CVST3AudioProcessor::SetDefaultTimerProvider(this); }
    ~CManualTimers() override { CVST3AudioProcessor::SetDefaultTimerProvider(nullptr); }
    CManualTimers(const CManualTimers&) = delete;
    CManualTimers& operator=(const CManualTimers&) = delete;

    void AddTimer(std::int32_t, Velto::Core::ICommand* command) override { m_commands.push_back(command); }
    void RemoveTimer(Velto::Core::ICommand* command, bool deleteCommand) override
    {
        m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
        if (deleteCommand)
            delete command;
    }
    // One period of every registered timer.
    void Tick(int periods = 1)
    {
        for (int p = 0; p < periods; ++p)
        {
            const std::vector<Velto::Core::ICommand*> commands = m_commands;
            for (Velto::Core::ICommand* command : commands)
                command->Execute();
        }
    }
    int Count() const { return static_cast<int>(m_commands.size()); }

private:
    std::vector<Velto::Core::ICommand*> m_commands;
};

// A loaded fixture with its probe; the adapter goes before the probe lets the module go.
struct SLoaded
{
    SLoaded(const char* name, const Steinberg::FUID& cid) : probe(name)
    {
        adapter.reset(Velto::Audio::VST3Host::CreateVST3PluginAdapter(ModulePath(name).c_str(), cid));
    }
    explicit operator bool() const { return adapter != nullptr; }
    CVST3AudioProcessor& Processor() const { return adapter->GetProcessor(); }
    SVST3FixtureLog& Log() const { return probe.Log(); }

    CProbe probe;
    std::unique_ptr<CVST3PluginAdapter> adapter;
};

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

    // Sample k of channel c is k + 1000 c + 1.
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
    double GetLoopStartPPQPosition() const override { return 0.0; }
    double GetLoopEndPPQPosition() const override { return 4.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }

    double tempo = 120.0;
    int numerator = 6;
    int denominator = 8;
    bool playing = true;
    bool looping = false;
    std::int64_t samplePosition = 48000;
    double ppq = 2.0;
    double barStart = 0.0;
};

// Counts its runs (a listener of an event provider).
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

} // namespace VST3HostTest
