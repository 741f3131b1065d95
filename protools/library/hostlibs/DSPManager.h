#pragma once

// The host's DSP manager: an object made by the DSP manager library's one entry, asked once for
// the manager interface, which is then kept. The kept interface holds a reference of its own and
// is given up before the library is unloaded (ReleaseDSPMgrLibAccess), so a process group built
// again later asks a freshly bound library.

#include "platform/protools/FicTypes.h"

// The object the library's "GetDSPManager" makes (the caller owns its reference), or null when
// the library cannot be bound or lacks the entry. Binds the library first.
IACFUnknown* GetDSPManagerObject();

// The kept manager interface, or null. A failed query keeps nothing, so the next call asks again.
IFicDSPManager* GetDSPManager();

// Releases the kept interface, if any, and forgets it.
void ForgetDSPManagerInterface();
