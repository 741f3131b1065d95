// The host's DSP system interface. Unscripted, a machine without accelerator cards: lists are
// empty, commands succeed. A test may script cards, DSPs and program clients (FakeDSIScript.h):
// the accessor entries then answer from those records the way the host's driver does. Every call
// is logged so that the order of a command exchange can be checked. The lean build
// (FAKE_FRAMEWORK_LEAN) lacks the two combined host-port entries.

#include <cstdio>
#include <cstring>

#include "FakeFrameworkScripts.h"
#include "FrameworkSupport.h"

namespace
{

SFakeDSIScript* g_script = nullptr;
SDsiShellRecord g_shell;

void Log(const char* entry)
{
    FakeFramework::LogCall("DSI", entry);
}

template <typename T> SInt16 Answer(const char* entry, T* out, T value)
{
    Log(entry);
    if (out == nullptr)
    {
        return -50;
    }
    *out = value;
    return 0;
}

SInt16 CardTypeOf(const SDsiDSPRecord* dsp)
{
    return dsp != nullptr && dsp->fCard != nullptr ? dsp->fCard->fCardType : SInt16{0};
}

} // namespace

FAKE_FRAMEWORK_EXPORT void TessellarFakeDSIScript(SFakeDSIScript* script)
{
    g_script = script;
}

FAKE_FRAMEWORK_EXPORT SInt16 InitSADriver()
{
    Log("InitSADriver");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 GetDSPList(SDsiDSPRecord** first)
{
    return Answer("GetDSPList", first, g_script != nullptr ? g_script->firstDSP : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetShellList(SDsiShellRecord** first)
{
    return Answer<SDsiShellRecord*>("GetShellList", first, nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetCardList(SDsiCardRecord** first)
{
    return Answer("GetCardList", first, g_script != nullptr ? g_script->firstCard : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetClientList(SDsiClientRecord** first)
{
    return Answer("GetClientList", first, g_script != nullptr ? g_script->firstClient : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 ResetDSP(void*)
{
    Log("ResetDSP");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiLoadShell(void*, void*, void*)
{
    Log("DsiLoadShell");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiCreateShell(SDsiShellRecord** shell)
{
    return Answer("DsiCreateShell", shell, g_script != nullptr ? new SDsiShellRecord{} : &g_shell);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDestroyShell(SDsiShellRecord* shell)
{
    Log("DsiDestroyShell");
    if (shell != &g_shell)
    {
        delete shell;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPClient(SDsiDSPRecord* dsp, std::intptr_t* client)
{
    return Answer("DsiGetDSPClient", client, dsp != nullptr ? dsp->fClient : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPClientVal(SDsiDSPRecord* dsp, std::intptr_t* value)
{
    return Answer("DsiGetDSPClientVal", value, dsp != nullptr ? dsp->fClientValue : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSetDSPClientVal(SDsiDSPRecord* dsp, std::intptr_t value)
{
    Log("DsiSetDSPClientVal");
    if (dsp != nullptr)
    {
        dsp->fClientValue = value;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetNextDSP(SDsiDSPRecord* dsp, SDsiDSPRecord** next)
{
    return Answer("DsiGetNextDSP", next, dsp != nullptr ? dsp->fNext : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPShell(SDsiDSPRecord* dsp, SDsiShellRecord** shell)
{
    const SInt16 code = Answer("DsiGetDSPShell", shell, dsp != nullptr ? dsp->fShell : nullptr);
    return code != 0 || g_script == nullptr ? code : g_script->dspShellAnswer;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPInfoRecord(SDsiDSPRecord* dsp, void* record)
{
    Log("DsiGetDSPInfoRecord");
    if (dsp == nullptr || record == nullptr)
    {
        return -50;
    }
    std::memcpy(record, dsp->fInfo, sizeof dsp->fInfo);
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPCoreType(SDsiDSPRecord* dsp, UInt32* coreType)
{
    return Answer("DsiGetDSPCoreType", coreType, dsp != nullptr ? dsp->fCoreType : 0u);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPCardIndex(SDsiDSPRecord* dsp, SInt32* index)
{
    return Answer<SInt32>("DsiGetDSPCardIndex", index, dsp != nullptr ? dsp->fIndexOnCard : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiIsDSP321(SDsiDSPRecord* dsp, UInt8* answer)
{
    return Answer<UInt8>("DsiIsDSP321", answer, dsp != nullptr && (dsp->fCoreType & (1u << 9)) != 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiIsTDM2(SDsiDSPRecord* dsp, UInt8* answer)
{
    const SInt16 type = CardTypeOf(dsp);
    return Answer<UInt8>("DsiIsTDM2", answer,
                         type == 25 || type == 26 || type == 28 || type == 30 || type == 31);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiIsPresto(SDsiDSPRecord* dsp, UInt8* answer)
{
    const SInt16 type = CardTypeOf(dsp);
    const SInt16 index = dsp != nullptr ? dsp->fIndexOnCard : SInt16{0};
    return Answer<UInt8>("DsiIsPresto", answer,
                         type == 26 || (type == 28 && index <= 2) || (type == 31 && index <= 3));
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetCardTypeFromDSP(SDsiDSPRecord* dsp, SInt32* type)
{
    return Answer<SInt32>("DsiGetCardTypeFromDSP", type, CardTypeOf(dsp));
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDSPToDriverType(SDsiDSPRecord*, SInt32* driverType)
{
    return Answer<SInt32>("DsiDSPToDriverType", driverType, g_script != nullptr ? g_script->driverType : -1);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetNextCard(SDsiCardRecord* card, SDsiCardRecord** next)
{
    return Answer("DsiGetNextCard", next, card != nullptr ? card->fNext : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetCardType(SDsiCardRecord* card, SInt32* type)
{
    return Answer<SInt32>("DsiGetCardType", type, card != nullptr ? card->fCardType : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetFirstDSPOnCard(SDsiCardRecord* card, SDsiDSPRecord** first)
{
    return Answer("DsiGetFirstDSPOnCard", first, card != nullptr ? card->fFirstDSP : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetShellClient(SDsiShellRecord* shell, std::intptr_t* client)
{
    return Answer("DsiGetShellClient", client, shell != nullptr ? shell->fClient : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetShellClientVal(SDsiShellRecord* shell, std::intptr_t* value)
{
    return Answer("DsiGetShellClientVal", value, shell != nullptr ? shell->fClientValue : 0);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetShellID(SDsiShellRecord* shell, SInt32* id)
{
    return Answer("DsiGetShellID", id, shell != nullptr ? shell->fShellID : 0);
}

#define FAKE_SHELL_SETTER(name, type, field)                                                                 \
    FAKE_FRAMEWORK_EXPORT SInt16 name(SDsiShellRecord* shell, type value)                                    \
    {                                                                                                        \
        Log(#name);                                                                                          \
        if (shell == nullptr)                                                                                \
        {                                                                                                    \
            return -50;                                                                                      \
        }                                                                                                    \
        shell->field = value;                                                                                \
        return 0;                                                                                            \
    }

FAKE_SHELL_SETTER(DsiSetShellID, SInt32, fShellID)
FAKE_SHELL_SETTER(DsiSetShellIsStandard, UInt8, fIsStandard)
FAKE_SHELL_SETTER(DsiSetShellMaxLocation, SInt32, fMaxLocation)
FAKE_SHELL_SETTER(DsiSetShellDSPCode, void*, fDSPCode)
FAKE_SHELL_SETTER(DsiSetShellHostCodeHandler, void*, fHostCodeHandler)

FAKE_FRAMEWORK_EXPORT SInt16 DsiShellDSPCodeIsNULL(SDsiShellRecord* shell, UInt8* answer)
{
    return Answer<UInt8>("DsiShellDSPCodeIsNULL", answer, shell == nullptr || shell->fDSPCode == nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommand(void*, UInt16 command, SInt32)
{
    Log("DsiDoHostCommand");
    if (g_script != nullptr)
    {
        g_script->lastCommand = command;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiWaitHostBit(void*, SInt32 bit, UInt8, SInt32)
{
    Log("DsiWaitHostBit");
    if (g_script != nullptr)
    {
        g_script->waitedBit = bit;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSetHostBit(void*, SInt32, UInt8)
{
    Log("DsiSetHostBit");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetHostBit(void*, SInt32, UInt8* value)
{
    return Answer<UInt8>("DsiGetHostBit", value, 1);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSendLo24of32(void*, SInt32 value, SInt32)
{
    Log("DsiSendLo24of32");
    if (g_script == nullptr)
    {
        return 0;
    }
    if (g_script->sendAnswer != 0)
    {
        return g_script->sendAnswer;
    }
    if (g_script->sentCount < 8)
    {
        g_script->sent[g_script->sentCount] = value;
    }
    ++g_script->sentCount;
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetLo24ofS32(void*, SInt32* value, SInt32)
{
    SInt32 word = 0;
    if (g_script != nullptr)
    {
        word = g_script->readWords[g_script->readCount % 4];
        ++g_script->readCount;
    }
    return Answer("DsiGetLo24ofS32", value, word);
}

FAKE_FRAMEWORK_EXPORT SInt32 DsiSendMsg(SDsiMessageRecord* message)
{
    Log("DsiSendMsg");
    if (g_script == nullptr || message == nullptr)
    {
        return 0;
    }
    if (g_script->messagedCount < 8)
    {
        g_script->messaged[g_script->messagedCount] = message->fClient;
    }
    ++g_script->messagedCount;
    g_script->lastMessage = message->fMessage;
    g_script->lastPayloadSize = message->fPayloadSize;
    g_script->lastPayload = message->fPayload;
    return g_script->sendMsgAnswer;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiPrintf(const char* text)
{
    Log("DsiPrintf");
    if (g_script != nullptr && text != nullptr)
    {
        std::snprintf(g_script->lastPrintf, sizeof g_script->lastPrintf, "%s", text);
    }
    return 0;
}

#ifndef FAKE_FRAMEWORK_LEAN

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandOnEmptyHostPort(void*, UInt16 command, SInt32)
{
    Log("DsiDoHostCommandOnEmptyHostPort");
    if (g_script != nullptr)
    {
        g_script->lastCommand = command;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandWithDataList(void*, UInt16, UInt8, SInt32 readCount,
                                                          SInt32* read, SInt32, const SInt32*)
{
    Log("DsiDoHostCommandWithDataList");
    for (SInt32 i = 0; read != nullptr && i < readCount; ++i)
    {
        read[i] = 0;
    }
    return 0;
}

#endif
