/*
 * Answers questions about a single process, the current one. A caller gets its serial number from
 * GetCurrentProcess and passes it to ProcessInformationCopyDictionary, which builds a new
 * dictionary on each call from the flavour that SetProcessFlavor last stored.
 */
#include "platform/carbon/CarbonProcesses.h"

#include <atomic>

#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFString.h"

namespace
{
std::atomic<SInt32> g_flavor{2};
} // namespace

extern "C"
{

    OSErr GetCurrentProcess(ProcessSerialNumber* process)
    {
        if (process == nullptr)
        {
            return -50;
        }
        *process = ProcessSerialNumber{0, kCurrentProcess};
        return 0;
    }

    CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* process, UInt32)
    {
        // Only the pair 0 and kCurrentProcess, as GetCurrentProcess fills it in, is known.
        if (process == nullptr || process->highLongOfPSN != 0 || process->lowLongOfPSN != kCurrentProcess)
        {
            return nullptr;
        }
        CFMutableDictionaryRef dictionary =
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        // Read once, so the test and the stored value agree even if another thread sets the
        // flavour meanwhile.
        const SInt32 flavor = g_flavor.load();
        if (flavor >= 0)
        {
            CFStringRef key = CFStringCreateWithCString(nullptr, "Flavor", kCFStringEncodingUTF8);
            CFNumberRef value = CFNumberCreate(nullptr, kCFNumberSInt32Type, &flavor);
            CFDictionarySetValue(dictionary, key, value);
            // The dictionary's CFType callbacks retain key and value, so the references made here
            // are given up.
            CFRelease(key);
            CFRelease(value);
        }
        return dictionary;
    }

} // extern "C"

namespace CarbonStandIn
{

void SetProcessFlavor(SInt32 flavor)
{
    g_flavor.store(flavor);
}

} // namespace CarbonStandIn
