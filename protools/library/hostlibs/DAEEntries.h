#pragma once

// The wrappers of the host's audio engine library: one free function per entry, named as the
// entry, that calls it through the DAE binder. Without the library a code entry answers -2812,
// without the entry -2802; value and flag entries answer 0 in both cases (a failure must not read
// as a handle or as "true"); an entry without result does nothing. A wrapper never binds the
// library: the process group's initialisation does, and StartFic.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/hostlibs/HostEntryCalls.h"

// The DAE entry's address, or null with -2812 (not bound) or -2802 (missing) in `failure`.
void* GetDAEEntry(SInt32 id, SInt16* failure);

// The order of these lines is the point.
// clang-format off
#define HOST_ENTRY_LOOKUP(id, failure) GetDAEEntry(id, failure)
#include "protools/library/hostlibs/HostEntryDeclarations.h"
#include "protools/library/hostlibs/DAEEntryList.inc"
#include "protools/library/hostlibs/HostEntryRowsEnd.h"
#undef HOST_ENTRY_LOOKUP
// clang-format on

// Starts the engine: the DSI's InitSADriver (result ignored), binding the DAE (its code when it
// fails), then the entry FicMain, whose 16-bit code is answered (-2802 without it).
SInt32 StartFic();
