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

// Borrowed from the test, which must keep the script and the records it links to alive while it is
// set. Null means unscripted.
SFakeDSIScript* g_script = nullptr;
// The one shell of an unscripted machine. What the setters write into it stays for the next caller
// of DsiCreateShell.
SDsiShellRecord g_shell;

void Log(const char* entry)
{
    FakeFramework::LogCall("DSI", entry);
}

// Common end of the accessors: a null output gives -50, anything else is stored with code 0. T is
// deduced from both the pointer and the value, so callers whose value has another type name T
// explicitly.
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
    // A missing DSP or card gives type 0, which none of the card type tests below match.
    return dsp != nullptr && dsp->fCard != nullptr ? dsp->fCard->fCardType : SInt16{0};
}

} // namespace

FAKE_FRAMEWORK_EXPORT void TessellarFakeDSIScript(SFakeDSIScript* script)
{
    // Passing null returns to the unscripted answers. Shells created before the switch can still
    // be destroyed afterwards.
    g_script = script;
}

FAKE_FRAMEWORK_EXPORT SInt16 InitSADriver()
{
    Log("InitSADriver");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 GetDSPList(SDsiDSPRecord** first)
{
    // An empty list is a success with a null first record, not an error.
    return Answer("GetDSPList", first, g_script != nullptr ? g_script->firstDSP : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 GetShellList(SDsiShellRecord** first)
{
    // Empty even under a script: shells from DsiCreateShell are not linked into any list.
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

// The chip runs the shell from now on, for that client.
FAKE_FRAMEWORK_EXPORT SInt16 DsiLoadShell(SDsiDSPRecord* dsp, SDsiShellRecord* shell, void* client)
{
    Log("DsiLoadShell");
    // The record changes only under a script. The client pointer is kept as an integer, which
    // DsiGetDSPClient later returns. A null shell is stored too, leaving the chip without one.
    if (dsp != nullptr && g_script != nullptr)
    {
        dsp->fShell = shell;
        dsp->fClient = reinterpret_cast<std::intptr_t>(client);
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiCreateShell(SDsiShellRecord** shell)
{
    // Under a script each call makes a new zeroed shell, which the caller owns until
    // DsiDestroyShell. Unscripted, all callers share the static one.
    return Answer("DsiCreateShell", shell, g_script != nullptr ? new SDsiShellRecord{} : &g_shell);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDestroyShell(SDsiShellRecord* shell)
{
    Log("DsiDestroyShell");
    // Decides by address and not by whether a script is set, so a shell is released the right way
    // even if the script changed in between. The static shell must never reach delete.
    if (shell != &g_shell)
    {
        delete shell;
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPClient(SDsiDSPRecord* dsp, std::intptr_t* client)
{
    // A null DSP reads as client 0 with code 0; only a missing output is an error. The other
    // single-value accessors treat a null record the same way, each with its own neutral value.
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
    // Null ends the walk, so a caller loops until it gets a null record.
    return Answer("DsiGetNextDSP", next, dsp != nullptr ? dsp->fNext : nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPShell(SDsiDSPRecord* dsp, SDsiShellRecord** shell)
{
    const SInt16 code = Answer("DsiGetDSPShell", shell, dsp != nullptr ? dsp->fShell : nullptr);
    // The shell is written before the scripted code is returned, so a test can have the call fail
    // although the output is filled. The -50 for a missing output takes precedence over the
    // script.
    return code != 0 || g_script == nullptr ? code : g_script->dspShellAnswer;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetDSPInfoRecord(SDsiDSPRecord* dsp, void* record)
{
    Log("DsiGetDSPInfoRecord");
    // Unlike the accessors, a null DSP is an error here, since there is no info block to copy. The
    // caller's record must have room for all of fInfo.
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
    // Tests bit 9 of the core type, mask 0x200: a core type of 0x200 answers 1, 0x1FF answers 0.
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
    // Type 26 qualifies at any index, the other two only for the first DSPs on the card: type 28
    // answers 1 at index 2 and 0 at index 3, type 31 still answers 1 at index 3. All three types
    // also pass DsiIsTDM2, while 25 and 30 pass only that test.
    return Answer<UInt8>("DsiIsPresto", answer,
                         type == 26 || (type == 28 && index <= 2) || (type == 31 && index <= 3));
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetCardTypeFromDSP(SDsiDSPRecord* dsp, SInt32* type)
{
    return Answer<SInt32>("DsiGetCardTypeFromDSP", type, CardTypeOf(dsp));
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDSPToDriverType(SDsiDSPRecord*, SInt32* driverType)
{
    // The script holds one driver type for all DSPs, so the DSP argument plays no part. Unscripted
    // it is -1.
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
    // Reads the shell's own client field. DsiLoadShell records its client in the DSP record
    // instead, so loading a shell does not change this answer.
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

// Generates a setter for one field of a shell record. A null shell is refused with -50, whereas
// DsiSetDSPClientVal passes over a null DSP and answers 0.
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
    // A null shell counts as one without code and answers 1.
    return Answer<UInt8>("DsiShellDSPCodeIsNULL", answer, shell == nullptr || shell->fDSPCode == nullptr);
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommand(void*, UInt16 command, SInt32)
{
    Log("DsiDoHostCommand");
    if (g_script == nullptr)
    {
        return 0;
    }
    // A scripted refusal returns before the command is noted, so lastCommand holds the last
    // command that was accepted.
    if (g_script->commandAnswer != 0)
    {
        return g_script->commandAnswer;
    }
    g_script->lastCommand = command;
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiWaitHostBit(void*, SInt32 bit, UInt8, SInt32)
{
    Log("DsiWaitHostBit");
    if (g_script == nullptr)
    {
        return 0;
    }
    // The bit is noted even when the scripted wait fails. Nothing blocks here: the answer comes at
    // once, whatever timeout was passed.
    g_script->waitedBit = bit;
    return g_script->waitAnswer;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiSetHostBit(void*, SInt32 bit, UInt8 value)
{
    Log("DsiSetHostBit");
    // The range check must come before the shift, which is undefined for a negative count. Bits
    // outside 0 to 15 change nothing and still answer 0.
    if (g_script != nullptr && bit >= 0 && bit < 16)
    {
        // With host bits 0x0005, setting bit 1 gives 0x0007 and clearing bit 0 gives 0x0004. The
        // casts bring the promoted int results back to 16 bits.
        const auto mask = static_cast<UInt16>(1u << bit);
        g_script->hostBits =
            static_cast<UInt16>(value != 0 ? g_script->hostBits | mask : g_script->hostBits & ~mask);
    }
    return 0;
}

// Unscripted, every host bit reads 1.
FAKE_FRAMEWORK_EXPORT SInt16 DsiGetHostBit(void*, SInt32 bit, UInt8* value)
{
    // Under a script a bit outside 0 to 15 reads 0, and the short circuit keeps it away from the
    // shift.
    const bool set = g_script == nullptr || (bit >= 0 && bit < 16 && (g_script->hostBits & (1u << bit)) != 0);
    if (value == nullptr)
    {
        Log("DsiGetHostBit");
        return set ? 1 : 0; // asked without a byte: the bit is the answer
    }
    return Answer<UInt8>("DsiGetHostBit", value, set ? 1 : 0);
}

// The DSP shell's operations: logged with their arguments, answering the scripted code.
namespace
{
// Keeps only the latest operation. Arguments that an operation lacks default to 0, so they
// overwrite the slots of the call before instead of leaving old values there.
SInt16 ShellOperation(const char* name, SDsiDSPRecord* dsp, SInt32 a = 0, SInt32 b = 0, SInt32 c = 0)
{
    Log(name);
    if (g_script == nullptr)
    {
        return 0;
    }
    g_script->lastShellOperation = name;
    g_script->lastShellDSP = dsp;
    g_script->lastShellArgs[0] = a;
    g_script->lastShellArgs[1] = b;
    g_script->lastShellArgs[2] = c;
    return g_script->shellAnswer;
}
} // namespace

// The parameter list comes in parentheses so that its commas do not split it into several macro
// arguments, and its first parameter must be called dsp. __VA_OPT__ drops the comma for operations
// without further arguments, such as SInitShell.
#define FAKE_SHELL_OPERATION(name, params, ...)                                                              \
    FAKE_FRAMEWORK_EXPORT SInt16 name params                                                                 \
    {                                                                                                        \
        return ShellOperation(#name, dsp __VA_OPT__(, ) __VA_ARGS__);                                        \
    }
// These entries perform nothing on the DSP. After SExecute with 7 the script's arguments read 7,
// 0, 0; after SChangeXBits with 1, 2, 3 they read 1, 2, 3.
FAKE_SHELL_OPERATION(SGetXWord, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b), a, b)
FAKE_SHELL_OPERATION(SGetYWord, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b), a, b)
FAKE_SHELL_OPERATION(SGetPWord, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b), a, b)
FAKE_SHELL_OPERATION(SChangeXBits, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b, SInt32 c), a, b, c)
FAKE_SHELL_OPERATION(SChangeYBits, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b, SInt32 c), a, b, c)
FAKE_SHELL_OPERATION(SChangePBits, (SDsiDSPRecord * dsp, SInt32 a, SInt32 b, SInt32 c), a, b, c)
FAKE_SHELL_OPERATION(SExecute, (SDsiDSPRecord * dsp, UInt16 a), a)
FAKE_SHELL_OPERATION(SSetLeftRightBit, (SDsiDSPRecord * dsp, SInt32 a), a)
FAKE_SHELL_OPERATION(SGetControlLatch, (SDsiDSPRecord * dsp, SInt32 a), a)
FAKE_SHELL_OPERATION(SSetControlLatch, (SDsiDSPRecord * dsp, SInt32 a), a)
FAKE_SHELL_OPERATION(SInitShell, (SDsiDSPRecord * dsp))
FAKE_SHELL_OPERATION(SStartShell, (SDsiDSPRecord * dsp))
FAKE_SHELL_OPERATION(SPauseShell, (SDsiDSPRecord * dsp))
FAKE_SHELL_OPERATION(SResumeShell, (SDsiDSPRecord * dsp))
FAKE_SHELL_OPERATION(SSetInputDelay, (SDsiDSPRecord * dsp, SInt32 a), a)
FAKE_SHELL_OPERATION(SSetOutputDelay, (SDsiDSPRecord * dsp, SInt32 a), a)
FAKE_SHELL_OPERATION(SUpdateDSPPeripheral, (SDsiDSPRecord * dsp))
FAKE_SHELL_OPERATION(SGetDSPCodeInfo, (SDsiDSPRecord * dsp, UInt16 a, std::intptr_t b), a,
                     static_cast<SInt32>(b))
#undef FAKE_SHELL_OPERATION

FAKE_FRAMEWORK_EXPORT SInt16 DsiSendLo24of32(void*, SInt32 value, SInt32)
{
    Log("DsiSendLo24of32");
    if (g_script == nullptr)
    {
        return 0;
    }
    // A refused word is neither stored nor counted.
    if (g_script->sendAnswer != 0)
    {
        return g_script->sendAnswer;
    }
    // Only the first 16 words are kept, but the count goes on, so after 20 sends it reads 20 and a
    // test can tell that words were left out.
    if (g_script->sentCount < 16)
    {
        g_script->sent[g_script->sentCount] = value;
    }
    ++g_script->sentCount;
    return 0;
}

// Whole blocks of words: sent and read one by one, as the single-word entries do.
FAKE_FRAMEWORK_EXPORT SInt16 DsiGetLo24ofS32(void*, SInt32* value, SInt32);
// Goes through the single-word entry, so that a block of three words logs four lines: this one and
// one per word.
FAKE_FRAMEWORK_EXPORT SInt16 DsiSendLo24of32Check(void* dsp, void* data, SInt32 count, SInt32 timeout)
{
    Log("DsiSendLo24of32Check");
    // A null block or a count of zero or less sends nothing and succeeds.
    for (SInt32 i = 0; data != nullptr && i < count; ++i)
    {
        // Stops at the first refusal. The words before it stay recorded as sent.
        if (const SInt16 code = DsiSendLo24of32(dsp, static_cast<const SInt32*>(data)[i], timeout); code != 0)
        {
            return code;
        }
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetLo24ofS32Check(void* dsp, void* data, SInt32 count, SInt32 timeout)
{
    Log("DsiGetLo24ofS32Check");
    for (SInt32 i = 0; data != nullptr && i < count; ++i)
    {
        // The code can be ignored: the single read fails only for a null output, and the loop runs
        // only with a block to write to.
        DsiGetLo24ofS32(dsp, static_cast<SInt32*>(data) + i, timeout);
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiGetLo24ofS32(void*, SInt32* value, SInt32)
{
    SInt32 word = 0;
    if (g_script != nullptr)
    {
        // The four scripted words repeat in a circle: the fifth read returns the first word again.
        // The position is shared with DsiDoHostCommandWithDataList.
        word = g_script->readWords[g_script->readCount % 4];
        ++g_script->readCount;
    }
    return Answer("DsiGetLo24ofS32", value, word);
}

FAKE_FRAMEWORK_EXPORT SInt32 DsiSendMsg(SDsiMessageRecord* message)
{
    Log("DsiSendMsg");
    // Unscripted or without a message the call succeeds and leaves no trace but its log line.
    if (g_script == nullptr || message == nullptr)
    {
        return 0;
    }
    // Recording comes before the scripted answer, so a refused message is counted as well, unlike
    // a refused word in DsiSendLo24of32. The first 8 clients are kept, while the count covers all
    // messages.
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
        // The text is passed as an argument and not as the format, so percent signs in it stay
        // plain characters. Longer text is cut to the buffer and still terminated.
        std::snprintf(g_script->lastPrintf, sizeof g_script->lastPrintf, "%s", text);
    }
    return 0;
}

#ifndef FAKE_FRAMEWORK_LEAN

// The combined entries answer what the port would: the scripted wait and command codes, the
// scripted words read back, and the words sent are seen like single sends (without their log lines).
FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandOnEmptyHostPort(void*, UInt16 command, SInt32)
{
    Log("DsiDoHostCommandOnEmptyHostPort");
    if (g_script == nullptr)
    {
        return 0;
    }
    // The wait is noted as one on bit 2 and comes before the command: if both are scripted to
    // fail, the caller sees the wait's code.
    g_script->waitedBit = 2;
    if (g_script->waitAnswer != 0)
    {
        return g_script->waitAnswer;
    }
    if (g_script->commandAnswer != 0)
    {
        return g_script->commandAnswer;
    }
    g_script->lastCommand = command;
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 DsiDoHostCommandWithDataList(void*, UInt16 command, UInt8 sendFirst,
                                                          SInt32 readCount, SInt32* read, SInt32 sendCount,
                                                          const SInt32* send)
{
    Log("DsiDoHostCommandWithDataList");
    // Zeroed before anything can fail, so that after an early return, or without a script, the
    // caller reads zeros and not stale memory.
    for (SInt32 i = 0; read != nullptr && i < readCount; ++i)
    {
        read[i] = 0;
    }
    if (g_script == nullptr)
    {
        return 0;
    }
    // Records words with the same limit of 16 as DsiSendLo24of32, but does not consult sendAnswer,
    // so a scripted send refusal has no effect here.
    const auto sendWords = [&]
    {
        for (SInt32 i = 0; send != nullptr && i < sendCount; ++i)
        {
            if (g_script->sentCount < 16)
            {
                g_script->sent[g_script->sentCount] = send[i];
            }
            ++g_script->sentCount;
        }
    };
    // Words sent first stay recorded even if the wait or the command then fails. Words sent after
    // the command are recorded only once it was accepted.
    if (sendFirst != 0)
    {
        sendWords();
    }
    g_script->waitedBit = 2;
    if (g_script->waitAnswer != 0)
    {
        return g_script->waitAnswer;
    }
    if (g_script->commandAnswer != 0)
    {
        return g_script->commandAnswer;
    }
    g_script->lastCommand = command;
    if (sendFirst == 0)
    {
        sendWords();
    }
    // Reading comes last and only after an accepted command, so a failed exchange uses up no
    // scripted words. With the position at 3, two reads return words 3 and 0 and leave it at 5.
    for (SInt32 i = 0; read != nullptr && i < readCount; ++i)
    {
        read[i] = g_script->readWords[g_script->readCount % 4];
        ++g_script->readCount;
    }
    return 0;
}

#endif
