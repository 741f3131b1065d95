/*
 * Manages one DSP chip on behalf of a plug-in: it attaches to a host record, loads code from the
 * bundle's resources into a shell on the chip, and passes commands, data words and host flags to
 * the DSI entries. AttachDSP has to come first, because it fixes the mode and makes the shell that
 * LoadDSPCode later fills; DetachDSP puts the host's first shell back. Commands and data words
 * look at the record and the DSI mode set there before they reach the chip. Shell operations
 * instead share one template that brackets each with BeginExchange and EndExchange, which a
 * derived class can override.
 */
#include "protools/library/dsp/DSP.h"

#include <cstring>

#include "platform/carbon/MacResources.h"
#include "protools/library/dsp/DSPHostCode.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/hostlibs/DSIEntries.h"
#include "protools/library/util/DAEError.h"

namespace
{

// Both limits must fit a signed 32-bit value, whose maximum is 2147483647, so the block limit
// cannot be doubled again. A block of words gets twice the limit of a single command or word.
constexpr SInt32 kCommandTimeout = 1000000000;
constexpr SInt32 kBlockTimeout = 2000000000;
constexpr SInt32 kShellID = 0x44696769;           // 'Digi'
constexpr ResType kCodeResourceType = 0x53414344; // 'SACD'
constexpr ResType kPenResourceType = 0x50454E20;  // 'PEN '

// Shared by all CDSP objects: false until the first one is constructed, then overwritten by each
// constructor with a fresh count.
bool g_penResourcePresent = false;

// Count1Resources looks only in the current resource file, so the process group's file is made
// current for the count and the earlier one is put back before returning.
bool CountPenResources()
{
    const SInt16 previous = CProcessGroupUseResourceFile();
    const bool present = Count1Resources(kPenResourceType) > 0;
    CProcessGroupRestoreResourceFile(previous);
    return present;
}

// An exchange with the chip, closed on every way out.
class CExchange
{
public:
    explicit CExchange(CDSP& dsp) : m_dsp(dsp) { m_dsp.BeginExchange(); }
    ~CExchange() { m_dsp.EndExchange(); }
    CExchange(const CExchange&) = delete;
    CExchange& operator=(const CExchange&) = delete;

private:
    CDSP& m_dsp;
};

// The bundle's resource map, current while this lives; the file current before comes back.
class CBundleResources
{
public:
    // The current file is noted in the initialiser list, before the map is opened, because opening
    // a map can itself change the current file. When the open fails, m_file is not positive, no
    // file is selected and IsOpen answers false.
    explicit CBundleResources(CFBundleRef bundle) : m_bundle(bundle), m_previous(CurResFile())
    {
        m_file = CFBundleOpenBundleResourceMap(bundle);
        if (m_file > 0)
        {
            UseResFile(m_file);
        }
    }
    ~CBundleResources()
    {
        if (m_file > 0)
        {
            CFBundleCloseBundleResourceMap(m_bundle, m_file);
        }
        // Closing the current file leaves the Resource Manager to pick another, so the earlier
        // file is selected explicitly, and only after the close. This also runs when no map was
        // opened.
        UseResFile(m_previous);
    }
    CBundleResources(const CBundleResources&) = delete;
    CBundleResources& operator=(const CBundleResources&) = delete;
    bool IsOpen() const { return m_file > 0; }

private:
    CFBundleRef m_bundle;
    SInt16 m_previous;
    SInt16 m_file = -1;
};

} // namespace

CDSP::CDSP()
{
    g_penResourcePresent = CountPenResources();
}

CDSP::~CDSP()
{
    // Only the shell goes here. The chip is not given back: after a successful LoadDSPCode its
    // client value is this object's address until DetachDSP clears it.
    if (m_shell != nullptr)
    {
        DspDestroyShell(m_shell);
    }
}

bool CDSP::IsPenResourcePresent()
{
    return g_penResourcePresent;
}

bool CDSP::HasPenResources()
{
    return CountPenResources();
}

// The steps depend on each other: the mode must be known before SetHostPort, which drops register
// pointers in DSI mode, and the record must be stored before SetHostPort asks for the card type.
// The use count restarts at 0 even for a null record.
void CDSP::AttachDSP(std::intptr_t record)
{
    m_useCount = 0;
    m_record = record;
    if (record == 0)
    {
        return;
    }
    if (UsesDSIAccessors())
    {
        m_dsiMode = 1;
    }
    UInt8 info[sizeof m_info] = {};
    DspGetInfoRecord(Record(), info);
    std::memcpy(m_info, info, sizeof m_info);
    // The copy of the info record is data: it is never handed out as the register block.
    SetHostPort(nullptr);
    // Reads the words at offsets 32, 44 and 56 of the copied record; the last ends at byte 60,
    // inside the 78 bytes.
    for (std::size_t i = 0; i < 3; ++i)
    {
        m_infoWords[i] = GetInfoWordAt(32 + 12 * i);
    }
    // A repeated attach replaces the shell, so the old one is destroyed first and the object owns
    // at most one.
    if (m_shell != nullptr)
    {
        DspDestroyShell(m_shell);
    }
    SDsiShellRecord* shell = DspCreateShell();
    m_shell = shell;
    if (shell != nullptr)
    {
        DspSetShellID(shell, kShellID);
        DspSetShellIsStandard(shell, 1);
        // The shell starts without code; LoadDSPCode lends it the resource handle only for the
        // duration of the load.
        DspSetShellDSPCode(shell, nullptr);
        DspSetShellHostCodeHandler(shell, reinterpret_cast<void*>(&DSPHostCodeHandler));
        DspSetShellMaxLocation(shell, 0);
    }
}

SInt32 CDSP::GetInfoWordAt(std::size_t offset) const
{
    SInt32 word = 0;
    // The whole word must lie inside the record: offset 74 is the last that works (74 + 4 = 78),
    // and 75 gives 0. The copy through memcpy lets the offset be unaligned.
    if (offset + sizeof word <= sizeof m_info)
    {
        std::memcpy(&word, m_info + offset, sizeof word);
    }
    return word;
}

void CDSP::DetachDSP()
{
    if (m_record == 0)
    {
        return;
    }
    // In DSI mode the detach bit is cleared before the shell is replaced; otherwise pending writes
    // are flushed by a read back.
    if (m_dsiMode != 0)
    {
        DsiSetHostBit(Record(), kHostBitDetach, 0);
    }
    else
    {
        SyncHostPort();
    }
    SDsiShellRecord* first = nullptr;
    GetShellList(&first);
    ThrowIfLongError(DsiLoadShell(Record(), first, nullptr));
    // Cleared only once the host's shell is loaded: if that load throws, the client value stays as
    // it was. The record is kept in either case.
    DspSetClientValue(Record(), 0);
}

std::intptr_t CDSP::FindFreeDSP()
{
    SDsiDSPRecord* dsp = nullptr;
    ThrowIfLongError(GetDSPList(&dsp));
    while (dsp != nullptr)
    {
        std::intptr_t client = 0;
        // A chip counts as free only if the query succeeds and the client is 0; a chip whose query
        // fails is passed over. An error while stepping to the next chip ends the search with 0
        // rather than an exception.
        if (DspGetClient(dsp, &client) == 0 && client == 0)
        {
            return reinterpret_cast<std::intptr_t>(dsp);
        }
        SDsiDSPRecord* next = nullptr;
        if (DspGetNextDSP(dsp, &next) != 0)
        {
            break;
        }
        dsp = next;
    }
    return 0;
}

void CDSP::LoadDSPCode(CFBundleRef bundle, SInt16 resourceID)
{
    if (bundle == nullptr)
    {
        return;
    }
    // Lives until the function returns or throws, so the code handle is released while its
    // resource map is still open.
    CBundleResources resources(bundle);
    if (m_record == 0)
    {
        return;
    }
    // Get1Resource searches the current file only, which is the bundle's while the map is open. A
    // map that did not open and a resource that is absent both end in kDAEErrMissingDSPCode.
    Handle code = resources.IsOpen() ? Get1Resource(kCodeResourceType, resourceID) : nullptr;
    if (code == nullptr)
    {
        throw CDAEError(kDAEErrMissingDSPCode);
    }
    try
    {
        ThrowIfLongError(DspSetShellDSPCode(m_shell, code));
        ThrowIfResError();
        LoadResource(code);
        // A handle can exist while its data is not in memory; its master pointer is then null and
        // nothing could be loaded onto the chip.
        ThrowIfNil(*code);

        SDsiShellRecord* first = nullptr;
        GetShellList(&first);
        SDsiShellRecord* current = nullptr;
        DspGetShell(Record(), &current);
        // The plug-in's shell is loaded on top of the host's first shell. If the chip currently
        // holds another one, its client is cleared, the chip is reset and the first shell is
        // loaded before going on.
        if (first != current)
        {
            DspSetClientValue(Record(), 0);
            ThrowIfLongError(ResetDSP(Record()));
            ThrowIfLongError(DsiLoadShell(Record(), first, nullptr));
        }
        // Must follow the branch above, which sets the client value to 0.
        DspSetClientValue(Record(), reinterpret_cast<std::intptr_t>(this));
        ThrowIfLongError(DsiLoadShell(Record(), m_shell, this));
    }
    catch (...)
    {
        // The shell lets go of the handle before it is released, so it is not left pointing at
        // freed memory; the exception then continues to the caller.
        DspSetShellDSPCode(m_shell, nullptr);
        ReleaseResource(code);
        throw;
    }
    // The chip has its code; the shell keeps no pointer to the released resource.
    DspSetShellDSPCode(m_shell, nullptr);
    ReleaseResource(code);
}

// --- host commands and data words -------------------------------------------------------------------

SInt32 CDSP::DoHostCommand(SInt16 command)
{
    if (m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    // DsiCommandFor maps the number first: with the default base of 18, command 5 goes out as 23.
    // A derived class may map differently.
    return CallDsiDoHostCommand(Record(), DsiCommandFor(command), kCommandTimeout);
}

SInt32 CDSP::DoHostCommandWhenReady(SInt16 command)
{
    if (m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    // Only the low 16 bits of the answer are kept and sign-extended, so negative codes such as
    // -7218 survive.
    return static_cast<SInt16>(
        DsiDoHostCommandOnEmptyHostPort(Record(), DsiCommandFor(command), kCommandTimeout));
}

// Shared by both message orders; argsFirst decides whether the arguments precede the command.
// Replies are set to -1 before the early returns, so a caller without a chip or without the DSI
// also finds -1 in each. A null replies pointer turns the reply count into 0.
SInt32 CDSP::Exchange(SInt16 command, bool argsFirst, SInt32 replyCount, SInt32* replies, SInt32 argCount,
                      const SInt32* args)
{
    for (SInt32 i = 0; replies != nullptr && i < replyCount; ++i)
    {
        replies[i] = -1;
    }
    if (m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    const SInt32 code = static_cast<SInt16>(
        DsiDoHostCommandWithDataList(Record(), DsiCommandFor(command), argsFirst ? 1 : 0,
                                     replies != nullptr ? replyCount : 0, replies, argCount, args));
    // A reply the exchange did not reach was never read.
    if (code != 0)
    {
        // On failure the whole list is reset, including replies that did arrive: with three
        // replies and an error after the first, all three read -1.
        for (SInt32 i = 0; replies != nullptr && i < replyCount; ++i)
        {
            replies[i] = -1;
        }
    }
    return code;
}

SInt32 CDSP::SendMessageArray(SInt16 command, SInt32 replyCount, SInt32* replies, SInt32 argCount,
                              const SInt32* args)
{
    return Exchange(command, false, replyCount, replies, argCount, args);
}

SInt32 CDSP::SendArgsThenCommandArray(SInt16 command, SInt32 replyCount, SInt32* replies, SInt32 argCount,
                                      const SInt32* args)
{
    return Exchange(command, true, replyCount, replies, argCount, args);
}

SInt32 CDSP::GetLoLong()
{
    if (m_record == 0 || m_dsiMode == 0)
    {
        return -1;
    }
    SInt32 value = 0;
    return CallDsiGetLo24ofS32(Record(), &value, kCommandTimeout) == 0 ? value : -1;
}

SInt32 CDSP::SendLoLong(SInt32 value)
{
    if (m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    return CallDsiSendLo24of32(Record(), value, kCommandTimeout);
}

SInt32 CDSP::SendLoLongs(const SInt32* values, SInt32 count)
{
    // An empty block succeeds before the mode is looked at, so a count of 0 answers 0 even without
    // the DSI.
    if (count <= 0 || m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    // The entry takes a non-const pointer, hence the cast.
    return CallDsiSendLo24of32Check(Record(), const_cast<SInt32*>(values), count, kBlockTimeout);
}

SInt32 CDSP::GetLoLongs(SInt32* values, SInt32 count)
{
    if (count <= 0 || m_record == 0)
    {
        return 0;
    }
    if (m_dsiMode == 0)
    {
        return kDSPErrNoDSP;
    }
    return CallDsiGetLo24ofS32Check(Record(), values, count, kBlockTimeout);
}

SInt32 CDSP::GetCardType()
{
    SInt32 type = 0;
    if (m_record != 0)
    {
        DspGetCardTypeFromDSP(Record(), &type);
    }
    return type;
}

// --- shell operations ---------------------------------------------------------------------------------

template <typename Op> SInt16 CDSP::ShellOperation(Op op)
{
    // The result is computed before the guard's destructor runs, so the exchange stays open for
    // the whole operation and is closed even if it throws.
    CExchange exchange(*this);
    return static_cast<SInt16>(op(Record()));
}

SInt16 CDSP::SGetXWord(SInt32 a, SInt32 b)
{
    // The leading :: is required here and in the wrappers below: without it the name would find
    // the member function itself, not the DSI entry that takes the chip record.
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SGetXWord(dsp, a, b); });
}
SInt16 CDSP::SGetYWord(SInt32 a, SInt32 b)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SGetYWord(dsp, a, b); });
}
SInt16 CDSP::SGetPWord(SInt32 a, SInt32 b)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SGetPWord(dsp, a, b); });
}
SInt16 CDSP::SChangeXBits(SInt32 a, SInt32 b, SInt32 c)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SChangeXBits(dsp, a, b, c); });
}
SInt16 CDSP::SChangeYBits(SInt32 a, SInt32 b, SInt32 c)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SChangeYBits(dsp, a, b, c); });
}
SInt16 CDSP::SChangePBits(SInt32 a, SInt32 b, SInt32 c)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SChangePBits(dsp, a, b, c); });
}
SInt16 CDSP::SExecute(SInt16 a)
{
    // The cast keeps the bit pattern: -1 is passed as 65535.
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SExecute(dsp, static_cast<UInt16>(a)); });
}
SInt16 CDSP::SSetLeftRightBit(SInt32 a)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SSetLeftRightBit(dsp, a); });
}
SInt16 CDSP::SGetControlLatch(SInt32 a)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SGetControlLatch(dsp, a); });
}
SInt16 CDSP::SSetControlLatch(SInt32 a)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SSetControlLatch(dsp, a); });
}
SInt16 CDSP::SInitShell()
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SInitShell(dsp); });
}
SInt16 CDSP::SStartShell()
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SStartShell(dsp); });
}
SInt16 CDSP::SPauseShell()
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SPauseShell(dsp); });
}
SInt16 CDSP::SResumeShell()
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SResumeShell(dsp); });
}
SInt16 CDSP::SSetInputDelay(SInt32 a)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SSetInputDelay(dsp, a); });
}
SInt16 CDSP::SSetOutputDelay(SInt32 a)
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SSetOutputDelay(dsp, a); });
}
SInt16 CDSP::SUpdateDSPPeripheral()
{
    return ShellOperation([&](SDsiDSPRecord* dsp) { return ::SUpdateDSPPeripheral(dsp); });
}
SInt16 CDSP::SGetDSPCodeInfo(SInt16 selector, std::intptr_t out)
{
    return ShellOperation([&](SDsiDSPRecord* dsp)
                          { return ::SGetDSPCodeInfo(dsp, static_cast<UInt16>(selector), out); });
}

// --- the host port and its flags ----------------------------------------------------------------------

SInt32 CDSP::SyncHostPort()
{
    if (m_dsiMode != 0 || m_record == 0)
    {
        return 0;
    }
    UInt32 word = 0;
    DspGetHostPortReadBack(Record(), &word);
    return static_cast<SInt32>(word);
}

void CDSP::SetHostPort(void* registers)
{
    // In DSI mode the pointers become null whatever was passed in.
    SetRegisterPointers(m_dsiMode != 0 ? nullptr : registers);
    const SInt32 type = GetCardType();
    // Type 18 sets both flags, type 19 only the second, and other types, including 0 for no chip,
    // clear both.
    m_cardType18 = type == 18 ? 1 : 0;
    m_cardType18Or19 = type == 18 || type == 19 ? 1 : 0;
}

SInt32 CDSP::ReadHF0()
{
    return m_dsiMode != 0 ? DsiGetHostBit(Record(), kHostBitHF0, nullptr) : -1;
}

SInt32 CDSP::ReadHF1()
{
    return m_dsiMode != 0 ? DsiGetHostBit(Record(), kHostBitHF1, nullptr) : -1;
}

void CDSP::WriteHF0(bool on)
{
    // Does nothing outside DSI mode and drops the entry's code; SetControlBit(kHostBitHF0) does
    // the same write and returns it.
    if (m_dsiMode != 0)
    {
        DsiSetHostBit(Record(), kHostBitHF0, on ? 1 : 0);
    }
}

void CDSP::WriteHF1(bool on)
{
    if (m_dsiMode != 0)
    {
        DsiSetHostBit(Record(), kHostBitHF1, on ? 1 : 0);
    }
}

SInt32 CDSP::ReadHF2()
{
    UInt8 bit = 0;
    // The bit is returned only when the read succeeded; -1 covers both a failed read and a missing
    // DSI.
    return m_dsiMode != 0 && DsiGetHostBit(Record(), kHostBitHF2, &bit) == 0 ? bit : -1;
}

SInt32 CDSP::ReadHF3()
{
    UInt8 bit = 0;
    return m_dsiMode != 0 && DsiGetHostBit(Record(), kHostBitHF3, &bit) == 0 ? bit : -1;
}

SInt32 CDSP::TestStatusBit(SInt32 bit)
{
    if (m_dsiMode == 0)
    {
        return -1;
    }
    UInt8 value = 0;
    const SInt32 code = DsiGetHostBit(Record(), bit, &value);
    // A negative code takes the place of the bit, so callers must check for a value below 0 before
    // using it as a flag.
    return code < 0 ? code : value;
}

SInt32 CDSP::TestControlBit(SInt32 bit)
{
    return m_dsiMode != 0 ? DsiGetHostBit(Record(), bit, nullptr) : -1;
}

SInt32 CDSP::SetControlBit(SInt32 bit)
{
    if (m_record == 0)
    {
        return bit;
    }
    return m_dsiMode != 0 ? DsiSetHostBit(Record(), bit, 1) : kDSPErrNoDSP;
}

SInt32 CDSP::ClearControlBit(SInt32 bit)
{
    if (m_record == 0)
    {
        return bit;
    }
    return m_dsiMode != 0 ? DsiSetHostBit(Record(), bit, 0) : kDSPErrNoDSP;
}
