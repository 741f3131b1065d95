#include "protools/library/entry/PlugInEntry.h"

#include <new>

#include "platform/protools/FicTypes.h"
#include "protools/library/entry/HostRoutines.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/HostCodes.h"

namespace
{

CFBundleRef g_bundle = nullptr;
CProcessGroupInterface* g_group = nullptr;
std::int32_t g_lockLevel = 0;

void DestroyGroup()
{
    CProcessGroupInterface* group = g_group;
    g_group = nullptr;
    try
    {
        delete group;
    }
    catch (...)
    {
        // The host goes on without the group either way.
    }
}

} // namespace

// The lookup's address, exported as a data word for the host.
extern "C" __attribute__((visibility("default"))) FicRoutineLookupProc _PI_GetRoutineDescriptor;
FicRoutineLookupProc _PI_GetRoutineDescriptor = &GetRoutineBySelector;

CFBundleRef GetPlugInBundle()
{
    return g_bundle;
}

CProcessGroupInterface* GetCurrentPlugInGroup()
{
    return g_group;
}

std::int32_t GetHostCallLockLevel()
{
    return g_lockLevel;
}

void SetHostCallLockLevel(std::int32_t level)
{
    g_lockLevel = level;
}

extern "C"
{

    std::int32_t NewMachOPlugIn(CFBundleRef bundle)
    {
        if (bundle != nullptr)
        {
            CFRetain(bundle);
        }
        if (g_bundle != nullptr)
        {
            CFRelease(g_bundle);
        }
        g_bundle = bundle;
        try
        {
            g_group = CreatePlugInGroup();
            if (g_group == nullptr)
            {
                return kDAEErrNoGroup;
            }
            // A group that cannot initialise is not left behind for the host to use.
            const std::int32_t result = g_group->Initialize();
            if (result != 0)
            {
                DestroyGroup();
                return Widened(result);
            }
            return 0;
        }
        catch (const CDAEError& error)
        {
            DestroyGroup();
            return Widened(error.GetCode());
        }
        catch (...)
        {
            DestroyGroup();
            return kDAEErrUnexpected;
        }
    }

    void CloseMachOPlugIn(void)
    {
        if (g_bundle != nullptr)
        {
            CFRelease(g_bundle);
            g_bundle = nullptr;
        }
        DestroyGroup();
        // The service came from the host that is closing the plug-in; a later opening asks anew.
        ForgetStructureService();
    }

    std::int32_t GetRoutineBySelector(std::uint32_t selector, void** routine)
    {
        *routine = nullptr;
        void* found = HostRoutineForSelector(selector);
        if (found == nullptr)
        {
            return kDAEErrUnsupportedSelector;
        }
        *routine = found;
        return 0;
    }

} // extern "C"
