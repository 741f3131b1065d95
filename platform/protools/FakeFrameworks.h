#pragma once

// What the host stand-in shares with its libraries (the DAE, DSI and DSP manager frameworks,
// built by the tree as small shared objects): after loading one, the host attaches itself so that
// the library can log its calls and ask the host for answers it does not keep itself.

#include "platform/protools/FicTypes.h"

struct SFakeFrameworkHost
{
    void* fContext;
    // Called on every entry call with the framework's short name ("DAE", "DSI", "DSPManager").
    void (*fLogCall)(void* context, const char* framework, const char* entry);
    // The DAE's FicGestalt: the code, and the value when the code is 0.
    SInt16 (*fGestalt)(void* context, OSType selector, SInt32* value);
};

// Exported by every framework; null detaches the host.
typedef void (*FakeFrameworkAttachProc)(const SFakeFrameworkHost* host);
inline constexpr const char* kFakeFrameworkAttachEntry = "TessellarFakeFrameworkAttach";
