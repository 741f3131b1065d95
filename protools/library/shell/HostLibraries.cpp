/*
 * Reaches the host in two ways: FicGestalt looks up an entry of the engine library by name on each
 * call, while the three smart-structure functions go through a service object that is fetched once
 * from the host callback and then kept. Both degrade quietly when the host side is absent, the
 * first with an error code and the others with 0.
 */
#include "protools/library/shell/HostLibraries.h"

#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "protools/library/entry/ProcessGroupInterface.h"

namespace
{

IFicStructureService* g_service = nullptr;
bool g_gaveUp = false;

} // namespace

SInt32 FicGestalt(OSType selector, SInt32* value)
{
    CFStringRef identifier = CFStringCreateWithCString(nullptr, kFicDAEIdentifier, kCFStringEncodingUTF8);
    CFBundleRef dae = CFBundleGetBundleWithIdentifier(identifier);
    CFRelease(identifier);
    // The value is left unwritten on this path and the next, so a caller has to set its own
    // default first. The bundle was not retained by the lookup and needs no release.
    if (dae == nullptr)
    {
        return kFicLibraryNotBound;
    }
    CFStringRef name = CFStringCreateWithCString(nullptr, "FicGestalt", kCFStringEncodingUTF8);
    auto entry = reinterpret_cast<SInt16 (*)(OSType, SInt32*)>(CFBundleGetFunctionPointerForName(dae, name));
    CFRelease(name);
    if (entry == nullptr)
    {
        return kFicEntryMissing;
    }
    return entry(selector, value);
}

IFicStructureService* GetStructureService()
{
    if (g_service != nullptr)
    {
        return g_service;
    }
    const FicHostCallbackProc callback = GetHostCallback();
    // A missing callback does not set g_gaveUp, so a later call tries again once there is one. A
    // refusal by the host is final.
    if (callback == nullptr || g_gaveUp)
    {
        return nullptr;
    }
    const SInt16 answer =
        callback(kFicMessageStructureService, nullptr, reinterpret_cast<char**>(&g_service));
    if (answer != 0 || g_service == nullptr)
    {
        // The callback writes straight into g_service, so a pointer that came with an error answer
        // has to be cleared.
        g_service = nullptr;
        g_gaveUp = true;
    }
    return g_service;
}

SInt32 RegisterSmartStructure(void* object, SInt8 kind)
{
    IFicStructureService* service = GetStructureService();
    // Without a service the answer is 0, as for success, so shell objects can live without a host.
    // Otherwise the low 16 bits are taken as signed: 0xFFFF becomes -1.
    return service == nullptr ? 0 : static_cast<SInt16>(service->Register(object, kind));
}

SInt32 UnregisterSmartStructure(void* object)
{
    IFicStructureService* service = GetStructureService();
    return service == nullptr ? 0 : static_cast<SInt16>(service->Unregister(object));
}

SInt32 DescribeSmartStructure(void* object, SFicStructureDescription* description)
{
    IFicStructureService* service = GetStructureService();
    return service == nullptr ? 0 : static_cast<SInt16>(service->Describe(object, description));
}

void ForgetStructureServiceForTesting()
{
    g_service = nullptr;
    g_gaveUp = false;
}
