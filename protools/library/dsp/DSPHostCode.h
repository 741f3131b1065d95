#pragma once

// How the host reaches the plug-in's DSP objects: the host-code handler installed in each shell
// hands out one C routine per shell operation (selectors 256 to 273), and the bundle exports four
// C functions by name. Each finds the DSP object through the chip's client value (null: no client)
// and calls its operation. The bundle's own "Dispatcher" export may choose another routine and is
// told before a shell starts and after it pauses.
//
// Threads: whatever thread the host's DSI calls on. Only the word and bit routines (256 to 261)
// take the group lock, and only while the host-call lock level is not 0.

#include <cstddef>
#include <cstdint>

#include "platform/carbon/MacTypes.h"

struct SDsiDSPRecord;

inline constexpr SInt16 kFirstDSPHostCodeSelector = 256;
inline constexpr SInt16 kLastDSPHostCodeSelector = 273;

enum EDispatcherRequest : SInt32
{
    kDispatcherChooseRoutine = 0,
    kDispatcherBeforeInitShell = 1,
    kDispatcherAfterPauseShell = 2,
};

#pragma pack(push, 2)
// The record given to "Dispatcher". The routine and the DSP record are pointer-sized.
struct SDispatcherRecord
{
    SInt32 fCommand; // always 1
    SInt32 fRequest; // EDispatcherRequest
    union
    {
        struct
        {
            SInt16 fSelector;
            void* fRoutine; // the routine the plug-in would use
        } fChoose;
        struct
        {
            SDsiDSPRecord* fDSP;
            SInt32 fZero;
        } fShell;
    };
};
#pragma pack(pop)

static_assert(offsetof(SDispatcherRecord, fChoose.fSelector) == 8);
static_assert(offsetof(SDispatcherRecord, fChoose.fRoutine) == 10);
static_assert(offsetof(SDispatcherRecord, fShell.fDSP) == 8);
static_assert(offsetof(SDispatcherRecord, fShell.fZero) == 8 + sizeof(void*));

// The bundle's "Dispatcher" export, looked up by name.
typedef std::intptr_t (*DSPDispatcherProc)(SDispatcherRecord* record);

extern "C"
{
    // The routine for a selector, or null outside 256 to 273.
    void* DSPHostCodeHandler(SInt16 selector);

    __attribute__((visibility("default"))) void CDSPDoHostCommand(SDsiDSPRecord* dsp, SInt16 command);
    __attribute__((visibility("default"))) SInt32 CDSPGetLoLong(SDsiDSPRecord* dsp);
    __attribute__((visibility("default"))) void CDSPSendLoLong(SDsiDSPRecord* dsp, SInt32 value);
    // Request 0: the routine the record offers, unchanged; anything else (and null): 0.
    __attribute__((visibility("default"))) std::intptr_t Dispatcher(SDispatcherRecord* record);
}
