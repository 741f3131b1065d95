#pragma once

// The wrappers of the host's DSP system interface: one free function per entry, named as the
// entry, calling it through the DSI binder. Without the library an entry answers -2812, without
// the entry -2802 (value entries answer 0). Only InitSADriver and DsiRegisterStatusFeedbackProc
// bind the library first. The two combined host-port commands are made of simpler entries when
// the host's DSI lacks them.

#include <cstdint>

#include "platform/protools/DsiRecords.h"
#include "protools/library/hostlibs/HostEntryCalls.h"
#include "protools/library/hostlibs/LibAccess.h"

inline constexpr SInt32 kDsiRegisterStatusFeedbackProcID = 218;

// The DSI entry's address, or null with -2812 (not bound) or -2802 (missing) in `failure`.
void* GetDSIEntry(SInt32 id, SInt16* failure);

// The order of these lines is the point.
// clang-format off
#define HOST_ENTRY_LOOKUP(id, failure) GetDSIEntry(id, failure)
#include "protools/library/hostlibs/HostEntryDeclarations.h"
#include "protools/library/hostlibs/DSIEntryList.inc"
#include "protools/library/hostlibs/HostEntryRowsEnd.h"
#undef HOST_ENTRY_LOOKUP
// clang-format on

// Binds the DSI (its code when that fails), then calls the driver's initialisation.
SInt32 InitSADriver();

// Binds the DSI first, like InitSADriver, and passes its arguments through.
template <typename... A> SInt32 DsiRegisterStatusFeedbackProc(A... args)
{
    const SInt16 bound = BindDSILibAccess();
    if (bound != 0)
    {
        return bound;
    }
    SInt16 failure = 0;
    void* entry = GetDSIEntry(kDsiRegisterStatusFeedbackProcID, &failure);
    return HostEntryCall::Code(entry, failure, args...);
}

// A host command once the host port is empty; without the entry, waits for host bit 2 to read 1
// and sends the command.
SInt32 DsiDoHostCommandOnEmptyHostPort(SDsiDSPRecord* dsp, UInt16 command, SInt32 timeout);

// Sends a command with data words and reads words back; without the entry, made of single-word
// sends and reads around the command (the words first when `sendFirst` is set). Stops at the
// first failing step; words already sent stay sent.
SInt32 DsiDoHostCommandWithDataList(SDsiDSPRecord* dsp, UInt16 command, UInt8 sendFirst, SInt32 readCount,
                                    SInt32* read, SInt32 sendCount, const SInt32* send);
