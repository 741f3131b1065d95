#pragma once

// What a test scripts into the fake host libraries, through entries that tests find in the
// libraries' bundles.
//
// The DSP system interface: the host's card, DSP and client lists (records the test owns), the
// answers of a few entries, and what the interface saw. A null script goes back to a machine
// without cards.

#include "platform/protools/DsiRecords.h"

struct SFakeDSIScript
{
    // The host's lists.
    SDsiCardRecord* firstCard = nullptr;
    SDsiDSPRecord* firstDSP = nullptr;
    SDsiClientRecord* firstClient = nullptr;

    // Answers.
    SInt16 dspShellAnswer = 0; // DsiGetDSPShell's code; its shell is the DSP's own
    SInt32 driverType = 0;     // DsiDSPToDriverType's value
    SInt16 sendAnswer = 0;     // DsiSendLo24of32's code
    SInt32 sendMsgAnswer = 0;  // DsiSendMsg's answer
    SInt32 readWords[4] = {};  // what DsiGetLo24ofS32 reads, in turn
    SInt16 waitAnswer = 0;     // DsiWaitHostBit's code (a time-out, say)
    SInt16 commandAnswer = 0;  // DsiDoHostCommand's code
    SInt16 shellAnswer = 0;    // the code of the shell operations (SGetXWord ... SGetDSPCodeInfo)
    UInt16 hostBits = 0;       // the host bits DsiGetHostBit reads and DsiSetHostBit writes

    // What the interface saw.
    SInt32 sent[16] = {}; // words sent with DsiSendLo24of32
    SInt32 sentCount = 0;
    SInt32 readCount = 0;
    SInt32 waitedBit = -1;              // the bit of the last DsiWaitHostBit
    UInt16 lastCommand = 0;             // the command of the last DsiDoHostCommand
    SDsiClientRecord* messaged[8] = {}; // clients reached by DsiSendMsg, in order
    SInt32 messagedCount = 0;
    SInt32 lastMessage = 0;
    SInt32 lastPayloadSize = 0;
    void* lastPayload = nullptr;
    char lastPrintf[512] = {};                // the last text handed to DsiPrintf
    const char* lastShellOperation = nullptr; // the entry name of the last shell operation
    SDsiDSPRecord* lastShellDSP = nullptr;
    SInt32 lastShellArgs[3] = {};
};

typedef void (*FakeDSIScriptProc)(SFakeDSIScript* script);
inline constexpr const char* kFakeDSIScriptEntry = "TessellarFakeDSIScript";

// The DSP manager: the answer of its objects' query for the manager interface (a negative answer
// hands out nothing), and how many of its objects are alive.
typedef void (*FakeDSPManagerQueryAnswerProc)(SInt32 answer);
inline constexpr const char* kFakeDSPManagerQueryAnswerEntry = "TessellarFakeDSPManagerQueryAnswer";
typedef SInt32 (*FakeDSPManagerLiveObjectsProc)();
// The record its managers hand out (1 unless a test says otherwise).
typedef void (*FakeDSPManagerRecordProc)(std::intptr_t record);
inline constexpr const char* kFakeDSPManagerRecordEntry = "TessellarFakeDSPManagerRecord";
inline constexpr const char* kFakeDSPManagerLiveObjectsEntry = "TessellarFakeDSPManagerLiveObjects";
