#pragma once

// Stand-in for the Process Manager's information about the current process: its dictionary
// carries the "Flavor" of the host (2 Carbon, 3 Cocoa), which a test sets.

#include "platform/carbon/MacTypes.h"
#include "platform/corefoundation/CFDictionary.h"

extern "C"
{

    struct ProcessSerialNumber
    {
        UInt32 highLongOfPSN;
        UInt32 lowLongOfPSN;
    };

    enum : UInt32
    {
        kProcessDictionaryIncludeAllInformationMask = 0xFFFFFFFFu,
        kCurrentProcess = 2
    };

    OSErr GetCurrentProcess(ProcessSerialNumber* process);
    // The caller releases the dictionary; null for an unknown process.
    CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* process, UInt32 infoToReturn);

} // extern "C"

namespace CarbonStandIn
{

// The host's flavour reported under "Flavor" (negative: the entry is left out).
void SetProcessFlavor(SInt32 flavor);

} // namespace CarbonStandIn
