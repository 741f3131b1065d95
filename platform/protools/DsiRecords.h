#pragma once

// Our declarations of the records of the host's DSP system interface that the plug-in library
// reads and writes itself when the host's driver does not serve its accessor entries: the DSP,
// card, shell and client records and the message record. The layouts belong to the host; the
// fields are in the host's order, and those that carry pointers or references are pointer-sized
// in this build (the host's 32-bit words that held them are widened). Bytes the library never
// touches are kept as reserved room so that the order of the known fields stays visible.

#include <cstdint>

#include "platform/carbon/MacTypes.h"

struct SDsiCardRecord;
struct SDsiShellRecord;

struct SDsiDSPRecord
{
    SDsiDSPRecord* fNext;
    UInt8 fReserved1[2];
    std::intptr_t fClient;
    std::intptr_t fClientValue; // the DSP layer keeps its DSP object here
    SDsiCardRecord* fCard;
    SInt16 fIndexOnCard;
    UInt8 fReserved2[18];
    SDsiShellRecord* fShell;
    UInt8 fReserved3[8];
    UInt8 fInfo[78];
    UInt8 fReserved4[2];
    UInt32 fCoreType; // bit 9: a DSP321
};

struct SDsiCardRecord
{
    SDsiCardRecord* fNext;
    UInt8 fReserved1[10];
    SInt16 fCardType;
    UInt8 fReserved2[2];
    SDsiDSPRecord* fFirstDSP;
    UInt8 fReserved3[24];
    UInt32 fHostPortReadBack;
};

struct SDsiShellRecord
{
    UInt8 fReserved1[4];
    std::intptr_t fClient;
    std::intptr_t fClientValue;
    SInt32 fShellID;
    UInt8 fReserved2[260];
    UInt8 fIsStandard;
    void* fDSPCode;
    void* fHostCodeHandler;
    SInt32 fMaxLocation;
};

struct SDsiClientRecord
{
    SDsiClientRecord* fNext;
    UInt8 fReserved1[8];
    OSType fKind; // 'PrgL' for a program client
    UInt8 fReserved2[260];
    void* fMessageTarget;
};

// A message to one client through the driver's DsiSendMsg.
struct SDsiMessageRecord
{
    SInt32 fReserved;
    SDsiClientRecord* fClient;
    SInt32 fMessage;
    SInt32 fPayloadSize;
    void* fPayload;
};

// The size of an info record (DsiGetDSPInfoRecord copies this many bytes).
inline constexpr std::size_t kDsiInfoRecordSize = 78;
