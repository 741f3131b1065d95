/*
 * Fetches the host's structure service on first need, caches it, and forwards the register,
 * unregister and describe calls to it. The cached pointer and the refusal flag decide whether the
 * host is asked again, and ForgetStructureService resets both. The most recently constructed
 * structure is tracked separately and survives that reset.
 */
#include "protools/library/hostlibs/StructureService.h"

#include "protools/library/entry/ProcessGroupInterface.h"

namespace
{

IFicStructureService* g_service = nullptr;
bool g_gaveUp = false;
void* g_currentStructure = nullptr;

} // namespace

IFicStructureService* GetStructureService()
{
    if (g_service != nullptr)
    {
        return g_service;
    }
    const FicHostCallbackProc callback = GetHostCallback();
    // A missing callback returns without setting the flag, so a later call can still succeed.
    if (callback == nullptr || g_gaveUp)
    {
        return nullptr;
    }
    const SInt16 answer =
        callback(kFicMessageStructureService, nullptr, reinterpret_cast<char**>(&g_service));
    if (answer != 0 || g_service == nullptr)
    {
        // The callback writes straight into the cache, so a pointer left there along with an error
        // code must be wiped, or the next call would return it.
        g_service = nullptr;
        g_gaveUp = true;
    }
    return g_service;
}

SInt32 RegisterSmartStructure(void* object, SInt8 kind)
{
    IFicStructureService* service = GetStructureService();
    return service == nullptr ? 0 : static_cast<SInt32>(service->Register(object, kind));
}

SInt32 UnregisterSmartStructure(void* object)
{
    IFicStructureService* service = GetStructureService();
    return service == nullptr ? 0 : static_cast<SInt32>(service->Unregister(object));
}

SInt32 DescribeSmartStructure(void* object, SFicStructureDescription* description)
{
    IFicStructureService* service = GetStructureService();
    return service == nullptr ? 0 : static_cast<SInt32>(service->Describe(object, description));
}

void NoteSmartStructureConstructed(void* structure)
{
    g_currentStructure = structure;
}

void* GetCurrentSmartStructure()
{
    return g_currentStructure;
}

void ForgetStructureService()
{
    g_service = nullptr;
    g_gaveUp = false;
}

