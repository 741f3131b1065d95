#pragma once

// Shared helpers of the VST 2 hosting tests: where the fixture and the real plug-ins are, how they
// load, the shared block rig, and streams that record or steer what a state record sees.

#include "audio/plugin/AudioPlugin.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "core/Bundle.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "serialization/MemDataObject.h"
#include "support/HostingTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VSTHostTest
{

using Velto::Audio::Plugin::IAudioPlugin;
using Velto::Audio::VSTHost::CVSTPluginAdapter;
using Velto::Tests::CBlock;
using Velto::Tests::CCounter;
using Velto::Tests::CEventList;
using Velto::Tests::CRecordingTarget;
using Velto::Tests::CTransport;
using Velto::Tests::FileExists;
using Velto::Tests::MakeSetup;
using Velto::Tests::RMS;

inline std::string FixturePath(const char* file)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + file;
}

// The folder of Debian's dpf-plugins-vst package.
inline std::string RealPluginPath(const char* file)
{
    return std::string("/usr/lib/vst/") + file;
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

// What a fixture module noted while its entry point ran and as its effects closed (the module
// stays loaded, so its log lives on between loads).
inline SVST2FixtureEntryLog& EntryLog(const char* file)
{
    CFBundleRef bundle = Velto::System::LoadBundle(FixturePath(file).c_str());
    auto log = reinterpret_cast<VST2FixtureEntryLogProc>(
        Velto::System::GetBundleFunction(bundle, "VST2FixtureEntryLog"));
    Velto::System::ReleaseBundle(bundle);
    return *log();
}

// A controller change the effect sends through the host callback, as its editor would between
// blocks; the callback's answer.
inline VstIntPtr SendFromEditor(AEffect* effect, int value = 0)
{
    VstMidiEvent record{};
    record.type = kVstMidiType;
    record.byteSize = sizeof(VstMidiEvent);
    record.midiData[0] = static_cast<char>(0xB0);
    record.midiData[2] = static_cast<char>(value & 0x7F);
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&record)}};
    return Velto::Audio::VSTHost::VSTHostCallback(effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
}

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
