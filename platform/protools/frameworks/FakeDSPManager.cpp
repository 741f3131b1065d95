// The host's DSP manager library: one entry that hands out a reference-counted manager object,
// which answers the manager interface and accepts every process. The lean build
// (FAKE_FRAMEWORK_LEAN) has no entry at all.

#include <cstring>

#include "FakeFrameworkScripts.h"
#include "FrameworkSupport.h"

#ifndef FAKE_FRAMEWORK_LEAN

namespace
{

// A negative value makes every query fail with exactly that value. Zero and positive values both
// let the query proceed, and its success code is still 0.
SInt32 g_queryAnswer = 0;
SInt32 g_liveObjects = 0;
std::intptr_t g_record = 1;

void Log(const char* entry)
{
    FakeFramework::LogCall("DSPManager", entry);
}

class CFakeDSPManager final : public IFicDSPManager
{
public:
    SInt32 QueryInterface(const FicInterfaceID& iid, void** object) override
    {
        Log("QueryInterface");
        if (std::memcmp(iid.fBytes, kFicDSPManagerInterfaceID.fBytes, 16) != 0 || g_queryAnswer < 0)
        {
            *object = nullptr;
            // The scripted failure wins over the ID check: with -5 set, a matching and a foreign
            // ID both return -5. With 0 set, a foreign ID gets 0x80004002, COM's "no such
            // interface" code, which is negative as an SInt32.
            return g_queryAnswer < 0 ? g_queryAnswer : static_cast<SInt32>(0x80004002u);
        }
        *object = static_cast<IFicDSPManager*>(this);
        AddRef();
        return 0;
    }
    UInt32 AddRef() override { return ++m_count; }
    UInt32 Release() override
    {
        // Kept in a local because m_count is gone once the object deletes itself.
        const UInt32 left = --m_count;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    SInt32 AddProcess(IACFUnknown*) override { return Logged("AddProcess"); }
    SInt32 RemoveProcess(IACFUnknown*) override { return Logged("RemoveProcess"); }
    SInt32 ActivateProcess(IACFUnknown*) override { return Logged("ActivateProcess"); }
    SInt32 DeactivateProcess(IACFUnknown*) override { return Logged("DeactivateProcess"); }
    SInt32 RequestRecord(IACFUnknown*, std::intptr_t* record) override
    {
        *record = g_record;
        return Logged("RequestRecord");
    }
    SInt32 ReleaseRecord(std::intptr_t) override { return Logged("ReleaseRecord"); }

    CFakeDSPManager() { ++g_liveObjects; }

private:
    // Private, so an object can end only through Release, which keeps g_liveObjects in step.
    ~CFakeDSPManager() { --g_liveObjects; }

    static SInt32 Logged(const char* what)
    {
        Log(what);
        return 0;
    }

    // Starts at 1 for the caller of GetDSPManager, which therefore adds no reference. One
    // successful query makes it 2, and two releases then delete the object.
    UInt32 m_count = 1;
};

} // namespace

FAKE_FRAMEWORK_EXPORT void TessellarFakeDSPManagerQueryAnswer(SInt32 answer)
{
    g_queryAnswer = answer;
}

FAKE_FRAMEWORK_EXPORT void TessellarFakeDSPManagerRecord(std::intptr_t record)
{
    // Read at each RequestRecord, so managers already handed out see the change too.
    g_record = record;
}

FAKE_FRAMEWORK_EXPORT SInt32 TessellarFakeDSPManagerLiveObjects()
{
    return g_liveObjects;
}

FAKE_FRAMEWORK_EXPORT IACFUnknown* GetDSPManager()
{
    Log("GetDSPManager");
    return new CFakeDSPManager();
}

#endif
