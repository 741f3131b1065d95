#pragma once

// Questions about the host's DSP hardware (cards, chips, shells) and the values the DSP layer
// keeps in the host's DSP and shell records. Newer host drivers answer them through the DSI's
// accessor entries; older ones do not, and the records are then read and written directly. The
// process-wide DSI-in-use flag, set once at the process group's initialisation, chooses the way;
// every accessor honours it. The thin Call... wrappers always call the DSI.
//
// Threads: the flag is written once on the host's main thread before any DSP object exists, and
// only read afterwards. Nothing here takes a lock.

#include <cstdint>

#include "platform/protools/DsiRecords.h"
#include "platform/protools/FicTypes.h"
#include "protools/library/hostlibs/DSIEntries.h"

// The flag. Set by DetectDSIAccessors when the driver serves the accessors (and no card of type
// 18 is present); never cleared.
bool UsesDSIAccessors();
void DetectDSIAccessors();

// Accessors: 0 or the driver's status (cut to 16 bits); the direct path answers 0.
bool DspIsDSP321(SDsiDSPRecord* dsp);
SInt32 DspGetCardIndex(SDsiDSPRecord* dsp); // -1 when the driver fails
bool DspIsTDM2(SDsiDSPRecord* dsp);
SInt16 DspGetCardTypeFromDSP(SDsiDSPRecord* dsp, SInt32* type);
SInt16 DspToDriverType(SDsiDSPRecord* dsp, SInt32* driverType);
SInt16 DspGetNextDSP(SDsiDSPRecord* dsp, SDsiDSPRecord** next);
SInt16 DspGetClient(SDsiDSPRecord* dsp, std::intptr_t* client);
SInt16 DspGetClientValue(SDsiDSPRecord* dsp, std::intptr_t* value);
SInt16 DspSetClientValue(SDsiDSPRecord* dsp, std::intptr_t value);
SInt16 DspGetShell(SDsiDSPRecord* dsp, SDsiShellRecord** shell);
SInt16 DspGetInfoRecord(SDsiDSPRecord* dsp, void* record); // kDsiInfoRecordSize bytes
SInt16 DspGetCoreType(SDsiDSPRecord* dsp, UInt32* coreType);
bool DspCoreTypeBit4(SDsiDSPRecord* dsp);
SInt16 DspGetNextCard(SDsiCardRecord* card, SDsiCardRecord** next);
SInt16 DspGetCardType(SDsiCardRecord* card, SInt32* type);
SInt16 DspGetFirstDSPOnCard(SDsiCardRecord* card, SDsiDSPRecord** first);
// The driver's accessors have no such word: 0 with the flag set.
SInt16 DspGetHostPortReadBack(SDsiDSPRecord* dsp, UInt32* word);
// A new shell (null when the driver fails); the direct path's record starts cleared.
SDsiShellRecord* DspCreateShell();
SInt16 DspDestroyShell(SDsiShellRecord* shell);
SInt16 DspGetShellClient(SDsiShellRecord* shell, std::intptr_t* client);
SInt16 DspGetShellClientValue(SDsiShellRecord* shell, std::intptr_t* value);
SInt16 DspSetShellID(SDsiShellRecord* shell, SInt32 id);
SInt16 DspGetShellID(SDsiShellRecord* shell, SInt32* id);
SInt16 DspSetShellIsStandard(SDsiShellRecord* shell, UInt8 standard);
SInt16 DspSetShellMaxLocation(SDsiShellRecord* shell, SInt32 location);
SInt16 DspSetShellDSPCode(SDsiShellRecord* shell, void* code);
bool DspShellDSPCodeIsNull(SDsiShellRecord* shell);
SInt16 DspSetShellHostCodeHandler(SDsiShellRecord* shell, void* handler);
// The shell ID's low 16 bits, read from the record whatever the flag.
SInt16 DspGetShellID16(const SDsiShellRecord* shell);

// Chip and card predicates.
bool DspIsPresto(SDsiDSPRecord* dsp);
bool DspIsOnCardType25_26_28_31(SDsiDSPRecord* dsp);
bool DspIsOnCardType20Or21(SDsiDSPRecord* dsp);
bool DspIsOnCardType21(SDsiDSPRecord* dsp);
bool DspIsOnCardType18(SDsiDSPRecord* dsp);
bool DspIsType20Or21OrTDM2(SDsiDSPRecord* dsp);
bool AnyDSPIsDSP321();
bool AnyDSPIsTDM2();
// Initialises the driver first and throws its status (CDAEError) when that fails. Type 29 stands
// for any TDM2 DSP.
bool IsCardTypePresent(SInt32 type);
bool HasCardType31();
bool HasCardType28();
bool HasCardType15();
bool HasCardType22();
// 20, 21, 26, 28, 31 or 29, tried in this order.
bool HasCardTypeFromList();

// Thin wrappers: the DSI entry, its answer cut to 16 bits, whatever the flag.
template <auto Entry> struct SThinDsiCall;
template <typename... P, SInt32 (*Entry)(P...)> struct SThinDsiCall<Entry>
{
    static SInt16 Call(P... args) { return static_cast<SInt16>(Entry(args...)); }
};
#define DSP_THIN_DSI_CALL(Name) inline constexpr auto Call##Name = &SThinDsiCall<&Name>::Call;
DSP_THIN_DSI_CALL(DsiIsDSP321)
DSP_THIN_DSI_CALL(DsiGetDSPCardIndex)
DSP_THIN_DSI_CALL(DsiIsPresto)
DSP_THIN_DSI_CALL(DsiIsTDM2)
DSP_THIN_DSI_CALL(DsiGetCardTypeFromDSP)
DSP_THIN_DSI_CALL(DsiDSPToDriverType)
DSP_THIN_DSI_CALL(DsiGetNextDSP)
DSP_THIN_DSI_CALL(DsiGetDSPClient)
DSP_THIN_DSI_CALL(DsiGetDSPClientVal)
DSP_THIN_DSI_CALL(DsiSetDSPClientVal)
DSP_THIN_DSI_CALL(DsiGetDSPShell)
DSP_THIN_DSI_CALL(DsiGetDSPInfoRecord)
DSP_THIN_DSI_CALL(DsiGetDSPCoreType)
DSP_THIN_DSI_CALL(DsiGetNextCard)
DSP_THIN_DSI_CALL(DsiGetNextCardClient)
DSP_THIN_DSI_CALL(DsiSetCardClient)
DSP_THIN_DSI_CALL(DsiGetCardClientVal)
DSP_THIN_DSI_CALL(DsiSetCardClientVal)
DSP_THIN_DSI_CALL(DsiGetCardType)
DSP_THIN_DSI_CALL(DsiGetFirstDSPOnCard)
DSP_THIN_DSI_CALL(DsiGetNumDSPsOnCard)
DSP_THIN_DSI_CALL(DsiIsCardTDM2)
DSP_THIN_DSI_CALL(DsiDoHostCommand)
DSP_THIN_DSI_CALL(DsiDoHostCommandOnEmptyHostPort)
DSP_THIN_DSI_CALL(DsiDoHostCommandWithDataList)
DSP_THIN_DSI_CALL(DsiWaitHostBit)
DSP_THIN_DSI_CALL(DsiSendLo24of32)
DSP_THIN_DSI_CALL(DsiGetLo24ofS32)
DSP_THIN_DSI_CALL(DsiSendLo24of32Check)
DSP_THIN_DSI_CALL(DsiGetLo24ofS32Check)
DSP_THIN_DSI_CALL(DsiSetHostBit)
DSP_THIN_DSI_CALL(DsiGetHostBit)
DSP_THIN_DSI_CALL(DsiCreateShell)
DSP_THIN_DSI_CALL(DsiDestroyShell)
DSP_THIN_DSI_CALL(DsiGetShellClient)
DSP_THIN_DSI_CALL(DsiGetShellClientVal)
DSP_THIN_DSI_CALL(DsiSetShellID)
DSP_THIN_DSI_CALL(DsiGetShellID)
DSP_THIN_DSI_CALL(DsiSetShellIsStandard)
DSP_THIN_DSI_CALL(DsiSetShellMaxLocation)
DSP_THIN_DSI_CALL(DsiSetShellDSPCode)
DSP_THIN_DSI_CALL(DsiShellDSPCodeIsNULL)
DSP_THIN_DSI_CALL(DsiSetShellHostCodeHandler)
#undef DSP_THIN_DSI_CALL

// Waits for the host bit of a one-bit mask (1 -> 2, 2 -> 1, 4 -> 0, 8 -> 7, 16 -> 8, 32 -> 9) to
// read 1; any other mask answers -1 without calling the driver.
SInt16 WaitHostBitMask(SDsiDSPRecord* dsp, UInt32 mask);

// The engine's 'pisi' interface (gestalt selector 'pisi'): fetched once and kept once the gestalt
// succeeds; null, and asked again next time, while it fails.
IFicPISIInterface* GetPISIInterface();

// Formats into a 256-byte buffer (longer texts are cut) and hands the text to DsiPrintf.
SInt16 DsiFormatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

SInt32 CallFicGetDAEIACFUnknown(IACFUnknown** object);

// Sends message 1002 with the 4-byte payload to every program client ('PrgL' with a message
// target) of the host's client list, in order, while the last status is 0 (-1 counts as 0).
SInt32 SendToProgramClients(void* payload);

// Called by the process group's destructor, once it has released the host libraries: the kept
// 'pisi' interface belonged to the engine it unbound, and a group made later asks again.
void DspAccessorsGroupDestroyed();
