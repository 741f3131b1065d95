/*
 * Provides scriptable versions of the library's process classes, and the surroundings to run them
 * in. A test queues types in a CTestProcessGroup and opens the plug-in on it with CScopedPlugIn;
 * each CTestProcessType then creates CTestProcess instances, which log calls and mostly pass them
 * on to the base class. Answers and hooks are public fields, to be set before the call that reads
 * them. Declare a CTestBundleOnDisk ahead of the CScopedPlugIn that uses it, so that the plug-in
 * is closed before the bundle is released.
 */
#pragma once

// Processes, controls, types and groups for the process model's tests, and a plug-in bundle on
// disk with a resource file.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/carbon/MacResourcesTesting.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "protools/library/TestGroup.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/process/Process.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/process/ProcessView.h"

// Packs the first character into the highest byte, so "Test" gives 0x54657374. The array reference
// of five admits only four characters and the terminator, and the unsigned char casts keep
// characters above 127 from spreading sign bits over the others.
constexpr OSType FourChars(const char (&text)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(text[3]));
}

// A continuous control whose control value is its real value in thousandths.
class CMilliControl : public CPluginControl_Continuous
{
public:
    using CPluginControl_Continuous::CPluginControl_Continuous;
    SInt32 GetNumSteps() override { return 0; }
    SInt32 RealToControlValue(double value) override
    {
        // Rounds to the nearest thousandth, so 0.2504 becomes 250 and converts back to 0.25.
        return static_cast<SInt32>(std::llround(value * 1000.0));
    }
    double ControlValueToReal(SInt32 value) override { return value / 1000.0; }
};

class CTestProcess : public CProcess
{
public:
    ~CTestProcess() override
    {
        // The flag lives outside the process so that a test can read it after the deletion; it
        // must outlive the process.
        if (destroyed != nullptr)
        {
            *destroyed = true;
        }
    }
    SInt32 GetInputCount(SInt16* count) override
    {
        *count = StoredInputCount();
        return 0;
    }
    SInt32 GetOutputCount(SInt16* count) override
    {
        *count = StoredOutputCount();
        return 0;
    }
    void Shutdown() override
    {
        ++shutdowns;
        CProcess::Shutdown();
    }
    SInt32 SetSampleRate(SInt32 rate) override
    {
        // The base class still receives the rate, but its result is dropped for the one the test
        // chose.
        CProcess::SetSampleRate(rate);
        return sampleRateAnswer;
    }
    SInt32 UpdateControlView(SInt32 index, SInt32 value) override
    {
        updates.emplace_back(index, value);
        return CProcess::UpdateControlView(index, value);
    }
    SInt32 SetControlHighlight(SInt32 index, bool on, SInt16 a, SInt16 b, const char* c) override
    {
        // The text is copied into a std::string, so the record outlives the caller's buffer; c
        // must not be null.
        highlights.push_back({index, on, a, b, c});
        return CProcess::SetControlHighlight(index, on, a, b, c);
    }
    SInt32 HandleUnknownToken(void* token) override
    {
        ++unknownTokens;
        return CProcess::HandleUnknownToken(token);
    }
    SInt32 GetLifetimeObject(IACFUnknown** object) override
    {
        *object = lifetime;
        return 0;
    }
    IProcessView* CreateView() override { return makeView ? makeView() : CProcess::CreateView(); }
    SResourceData GetTypeResource(OSType type) override
    {
        // Once any table is set, the base class is no longer asked: a type without a table gives
        // an empty result. The data returned points into the map, so it holds only until that
        // table is changed or removed.
        if (!tables.empty())
        {
            const auto found = tables.find(type);
            return found == tables.end() ? SResourceData{}
                                         : SResourceData{found->second.data(), found->second.size()};
        }
        return CProcess::GetTypeResource(type);
    }

    struct SHighlight
    {
        SInt32 index;
        bool on;
        SInt16 a;
        SInt16 b;
        std::string text;
    };

    bool* destroyed = nullptr;
    int shutdowns = 0;
    SInt32 sampleRateAnswer = 0;
    int unknownTokens = 0;
    IACFUnknown* lifetime = nullptr;
    std::function<IProcessView*()> makeView;
    std::vector<std::pair<SInt32, SInt32>> updates;
    std::vector<SHighlight> highlights;
    std::map<OSType, std::vector<UInt8>> tables;
};

// A type that makes CTestProcess instances (IDs from 1) and reads resources from a table of its own
// unless it is asked to read the bundle's file.
class CTestProcessType : public CProcessType
{
public:
    explicit CTestProcessType(OSType id = FourChars("Test"), SInt32 kind = 0) : m_id(id) { SetKind(kind); }

    SInt32 GetTypeID(OSType* id) override
    {
        *id = m_id;
        return 0;
    }
    // The count is written even when channelAnswer is not 0.
    SInt32 GetInputChannelCount(SInt32, SInt16* count) override
    {
        *count = inputs;
        return channelAnswer;
    }
    SInt32 GetOutputChannelCount(SInt32, SInt16* count) override
    {
        *count = outputs;
        return channelAnswer;
    }
    SInt32 GetGestalt(SInt32 selector, SInt32* value) override
    {
        // An unknown selector answers 0 and still reports success.
        const auto found = gestalts.find(selector);
        *value = found == gestalts.end() ? 0 : found->second;
        return 0;
    }
    std::unique_ptr<std::vector<UInt8>> LoadNamedResource(OSType type) override
    {
        if (readBundle)
        {
            return CProcessType::LoadNamedResource(type);
        }
        // Logged before the lookup, so requests for absent types are listed too; reads from the
        // bundle are not.
        loads.push_back(type);
        const auto found = resources.find(type);
        if (found == resources.end())
        {
            return nullptr;
        }
        auto copy = std::make_unique<std::vector<UInt8>>(found->second);
        // Two zero bytes follow the data, so a resource of 3 bytes comes back as 5 while the table
        // keeps its 3.
        copy->resize(copy->size() + 2, 0);
        return copy;
    }
    SInt32 CreateInstanceObject(SInt32* instanceID) override
    {
        // Returns before anything is made: no ID is used up and *instanceID stays untouched.
        if (createAnswer != 0)
        {
            return createAnswer;
        }
        auto* instance = new CTestProcess();
        if (prepare)
        {
            // Runs ahead of Initialize, so tables and hooks set here are in place for it. The
            // instance has no ID or type from this method yet.
            prepare(*instance);
        }
        instance->SetInstanceID(++m_nextID);
        instance->SetProcessType(this);
        instance->Initialize();
        AddInstance(instance);
        *instanceID = m_nextID;
        return 0;
    }
    // The cast is sound because CreateInstanceObject and Adopt add nothing but CTestProcess
    // objects.
    CTestProcess* Instance(SInt32 id) const { return static_cast<CTestProcess*>(FindInstance(id)); }
    // Adds an instance with that ID without initialising it.
    CTestProcess* Adopt(SInt16 id)
    {
        // Neither prepare nor m_nextID is involved, so choose an ID that CreateInstanceObject will
        // not hand out as well.
        auto* instance = new CTestProcess();
        instance->SetInstanceID(id);
        AddInstance(instance);
        return instance;
    }

    SInt16 inputs = 2;
    SInt16 outputs = 2;
    SInt32 channelAnswer = 0;
    SInt32 createAnswer = 0;
    bool readBundle = false;
    std::map<SInt32, SInt32> gestalts;
    std::map<OSType, std::vector<UInt8>> resources;
    std::vector<OSType> loads;
    std::function<void(CTestProcess&)> prepare;

private:
    OSType m_id;
    SInt16 m_nextID = 0;
};

class CTestProcessGroup : public CProcessGroup
{
public:
    SInt32 GetTypeIdentity(SInt32, UInt32* manufacturerID, UInt32* productID, UInt32* typeID) override
    {
        *manufacturerID = *productID = *typeID = 0;
        return 0;
    }
    SInt32 GetProductName(char* name, SInt32) override
    {
        // Writes an empty name whatever size is passed, so the buffer needs room for one
        // character.
        name[0] = 0;
        return 0;
    }
    void CreateTypes() override
    {
        for (CProcessType* type : typesToAdd)
        {
            AddProcessType(type);
        }
        // Emptied so that a second call does not add the same types again.
        typesToAdd.clear();
    }

    std::vector<CProcessType*> typesToAdd;
};

// A plug-in bundle folder with an executable placeholder and a resource file, removed at the end.
class CTestBundleOnDisk
{
public:
    explicit CTestBundleOnDisk(const std::vector<CarbonStandIn::TestResource>& resources)
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/ptprocessXXXXXX";
        if (mkdtemp(folder) == nullptr)
        {
            // Leaves m_root empty and m_bundle null, so the destructor has nothing to undo and
            // Bundle() returns null.
            return;
        }
        m_root = folder;
        const std::string bundle = m_root + "/Plug.bundle";
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        std::filesystem::create_directories(bundle + "/Contents/Resources");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the bundle is created.
        std::ofstream(bundle + "/Contents/MacOS/Plug") << "not loaded";
        CarbonStandIn::WriteResourceFile(bundle + "/Contents/Resources/Plug.rsrc", resources);
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const std::uint8_t*>(bundle.c_str()),
            static_cast<CFIndex>(bundle.size()), true);
        m_bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
    }
    ~CTestBundleOnDisk()
    {
        // CFRelease must not be given null, which is what m_bundle holds if the set-up failed.
        if (m_bundle != nullptr)
        {
            CFRelease(m_bundle);
        }
        if (!m_root.empty())
        {
            std::filesystem::remove_all(m_root);
        }
    }
    // A copy would release the bundle and remove the folder a second time.
    CTestBundleOnDisk(const CTestBundleOnDisk&) = delete;
    CTestBundleOnDisk& operator=(const CTestBundleOnDisk&) = delete;

    CFBundleRef Bundle() const { return m_bundle; }

private:
    std::string m_root;
    CFBundleRef m_bundle = nullptr;
};

// The plug-in opened on a bundle (or none) with a group of the test's choice (or none); closed at
// the end, which deletes the group.
class CScopedPlugIn
{
public:
    CScopedPlugIn(CFBundleRef bundle, CProcessGroupInterface* group)
    {
        // Set first, because the opening call takes no group argument.
        NextTestGroup() = group;
        result = NewMachOPlugIn(bundle);
    }
    // Runs whatever result holds, so a failed opening is followed by a close too.
    ~CScopedPlugIn() { CloseMachOPlugIn(); }
    CScopedPlugIn(const CScopedPlugIn&) = delete;
    CScopedPlugIn& operator=(const CScopedPlugIn&) = delete;

    std::int32_t result = 0;
};
