#pragma once

// Shared helpers of the VST 3 hosting tests: where the fixture modules are, their probes (live
// objects, settings, log), a manual timer in place of the shared message loop, the shared block
// rig and this folder's transport.

#include "audio/dsp/AudioInit.h"
#include "audio/vst3host/VST3AudioProcessor.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "core/Bundle.h"
#include "core/Command.h"
#include "core/TimerProvider.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "platform/vst3/FUID.h"
#include "support/HostingTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace VST3HostTest
{

using Velto::Audio::VST3Host::CVST3AudioProcessor;
using Velto::Audio::VST3Host::CVST3PluginAdapter;
using Velto::Tests::CBlock;
using Velto::Tests::CCounter;
using Velto::Tests::CEventList;
using Velto::Tests::CRecordingTarget;
using Velto::Tests::FileExists;
using Velto::Tests::MakeSetup;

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

// The settings a stereo slot of a 48 kHz chain hands its plug-in.
inline Velto::Audio::DSP::AudioInitInfo StereoInitInfo(int maxBlockSize = 256)
{
    Velto::Audio::DSP::AudioInitInfo info;
    info.sampleRate = 48000.0;
    info.maxBlockSize = maxBlockSize;
    info.connectedInputsCount = 2;
    info.connectedOutputsCount = 2;
    return info;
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
        m_restart = Function<VST3FixtureRestartProc>("FixtureRestart");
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
    int Restart(int flags) const { return m_restart(flags); }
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
    VST3FixtureRestartProc m_restart = nullptr;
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

// The shared transport in 6/8, with a loop that ends at beat 4.
class CTransport : public Velto::Tests::CTransport
{
public:
    CTransport()
    {
        numerator = 6;
        denominator = 8;
        loopEnd = 4.0;
    }
};

} // namespace VST3HostTest
