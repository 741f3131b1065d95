#pragma once

// Shared helpers of the Audio Unit hosting tests: the stand-in's fake units opened as plug-ins,
// the shared block rig with this folder's transport, temporary component bundles on disk, and a
// run of Python's plistlib on a file.

#include "audio/auhost/AUPluginAdapter.h"
#include "audio/auhost/AUPluginLoader.h"
#include "platform/audiounit/AudioUnitRegistry.h"
#include "platform/audiounit/FakeUnits.h"
#include "serialization/MemDataObject.h"
#include "support/HostingTestRig.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace AUHostTest
{

using Velto::Audio::AUHost::CAUIdentifier;
using Velto::Audio::AUHost::CAUPluginAdapter;
using Velto::Audio::Plugin::IAudioPlugin;
using Velto::Tests::CBlock;
using Velto::Tests::CCounter;
using Velto::Tests::CEventList;
using Velto::Tests::CRecordingTarget;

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

// The shared transport, looping from beat 1 to beat 5 and standing at beat 2.25.
class CTransport : public Velto::Tests::CTransport
{
public:
    CTransport()
    {
        looping = true;
        ppq = 2.25;
        loopStart = 1.0;
        loopEnd = 5.0;
    }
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
            Velto::Tests::RunProgram({"/bin/rm", "-rf", m_path});
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }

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
    return Velto::Tests::RunProgram(argv);
}

} // namespace AUHostTest
