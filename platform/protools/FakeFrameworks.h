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
    // The DAE's token service. A dispatched token is read as far as its length field says (within
    // the largest token); a received token stays the host's until it is handed back.
    SInt16 (*fDispatchToken)(void* context, const void* token);
    void (*fNextToken)(void* context, std::intptr_t taskObject, void** taskValue, void** token);
    void (*fDoneWithToken)(void* context, void* token);
    // A property of a DAE object set up as a listener ("name", "type", "subtype", "taskvalue",
    // "task", ...), and "deleted" when the object is deleted.
    void (*fObjectProperty)(void* context, std::intptr_t object, const char* property, std::intptr_t value);
    // The DAE's direct MIDI client registration: the host writes its interface into the first word
    // of `record` when it accepts the version.
    SInt16 (*fRegisterMIDIClient)(void* context, SInt32 version, void* record, const SFicPlugInSpec* identity,
                                  void* clientRecord);
    SInt16 (*fUnregisterMIDIClient)(void* context, void* interface);
};

// The name id the DAE answers for the root's own name (an empty text under parent 0).
inline constexpr SInt32 kFakeDAERootNameID = 0x524F4F54;

// Exported by every framework; null detaches the host.
typedef void (*FakeFrameworkAttachProc)(const SFakeFrameworkHost* host);
inline constexpr const char* kFakeFrameworkAttachEntry = "TessellarFakeFrameworkAttach";
