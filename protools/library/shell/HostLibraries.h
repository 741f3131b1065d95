#pragma once

// What the process model uses of the host's libraries and services so far: the DAE's gestalt and
// the host's structure service, through which shell objects are announced, described and withdrawn.

#include "platform/protools/FicTypes.h"

inline constexpr SInt16 kFicLibraryNotBound = -2812;
inline constexpr SInt16 kFicEntryMissing = -2802;

// The DAE entry "FicGestalt" of the library registered under the DAE's identifier; -2812 without
// the library, -2802 without the entry.
SInt32 FicGestalt(OSType selector, SInt32* value);

// The host's structure service, fetched once from the host callback (message 18) and kept. Before
// the callback is set there is none (and it is asked for again later); after a failed fetch there
// is none for good. Without a service the calls answer 0 and do nothing.
IFicStructureService* GetStructureService();
SInt32 RegisterSmartStructure(void* object, SInt8 kind);
SInt32 UnregisterSmartStructure(void* object);
SInt32 DescribeSmartStructure(void* object, SFicStructureDescription* description);
// Forgets the fetched service and a failed fetch (tests only).
void ForgetStructureServiceForTesting();
