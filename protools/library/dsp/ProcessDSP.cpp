/*
 * Talks to the shell running on a DSP: it sends numbered messages and state blocks and reads back
 * replies. CProcessDSP builds the messages and brackets each in BeginExchange and EndExchange, so
 * that the words of two threads do not mix on the port. COnyxChipDSP supplies transfers of 24-bit
 * words and host flags through the DSI. The chip classes' constructors set the address constants
 * and command bases that the shared message code relies on. GetNewCProcessDSP picks the class for
 * a DSP record, and AttachDSP then creates the critical section the exchanges use.
 */
#include "protools/library/dsp/ProcessDSP.h"

#include <stdexcept>

#include "platform/carbon/MacDebugging.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/hostlibs/DSIEntries.h"
#include "protools/library/util/HostCodes.h"

namespace
{

// The one answer of CallGroupGetInfo that makes SGetDSPCodeInfo turn to the base class.
constexpr SInt32 kNoGlobalGroup = -7026;
// All 24 bits of a DSP word set; the "on" value of messages 6 and 7.
constexpr SInt32 kOn = 0xFFFFFF;

// Builds the Pascal string DebugStr takes: the length in byte 0, the text from byte 1. "abc"
// becomes 3, 'a', 'b', 'c'. Text beyond 255 characters is cut, because the length has to fit in
// one byte.
void Debugger(const char* text)
{
    Str255 message = {};
    std::size_t length = 0;
    while (text[length] != '\0' && length < 255)
    {
        message[length + 1] = static_cast<UInt8>(text[length]);
        ++length;
    }
    message[0] = static_cast<UInt8>(length);
    DebugStr(message);
}

} // namespace

// --- CProcessDSP ---------------------------------------------------------------------------------------

CProcessDSP::CProcessDSP() = default;

CProcessDSP::~CProcessDSP()
{
    if (m_criticalSection != 0)
    {
        FicDeleteCriticalSection(m_criticalSection);
    }
}

// The base is added to the address in messages 1 and 2. The first default serves
// PostMessage1Default, the second PostMessage2Default.
void CProcessDSP::SetAddressConstants(SInt32 base, SInt32 firstDefault, SInt32 secondDefault)
{
    m_addressBase = base;
    m_defaultAddress[0] = firstDefault;
    m_defaultAddress[1] = secondDefault;
}

void CProcessDSP::AttachDSP(std::intptr_t record)
{
    CDSP::AttachDSP(record);
    // Attaching again keeps the section made the first time, so there is never a second one to
    // delete.
    if (m_criticalSection != 0)
    {
        return;
    }
    // An engine whose 'pisi' interface counts nothing has no critical sections to give.
    IFicPISIInterface* pisi = GetPISIInterface();
    // A null interface does not stop the creation; only one that counts nothing does. Without a
    // section, the exchanges rely on m_busy alone.
    if (pisi != nullptr && pisi->Count() <= 0)
    {
        return;
    }
    m_criticalSection = FicCreateCriticalSection();
}

// The section is entered before m_busy is read, so the test and the set happen under the lock. It
// stays entered when the answer is false as well, so every call needs its EndExchange.
bool CProcessDSP::BeginExchange()
{
    if (m_criticalSection != 0)
    {
        FicEnterCriticalSection(m_criticalSection);
    }
    if (m_busy != 0)
    {
        return false;
    }
    m_busy = 1;
    return true;
}

void CProcessDSP::EndExchange()
{
    // Cleared while the section is still held, so the next thread to enter finds the port free.
    m_busy = 0;
    if (m_criticalSection != 0)
    {
        FicLeaveCriticalSection(m_criticalSection);
    }
}

// Entering blocks until the thread that holds the section has left it. Nothing is reserved
// afterwards: a new exchange may start as soon as this returns.
void CProcessDSP::WaitForExchange()
{
    if (m_criticalSection != 0)
    {
        FicEnterCriticalSection(m_criticalSection);
        FicLeaveCriticalSection(m_criticalSection);
    }
}

SInt16 CProcessDSP::SInitShell()
{
    BeginExchange();
    const SInt32 code = DoHostCommand(m_initCommand);
    EndExchange();
    return static_cast<SInt16>(code);
}

SInt16 CProcessDSP::SStartShell()
{
    BeginExchange();
    const SInt32 code = DoHostCommand(m_startCommand);
    EndExchange();
    return static_cast<SInt16>(code);
}

SInt16 CProcessDSP::SGetDSPCodeInfo(SInt16 selector, std::intptr_t out)
{
    const SInt32 answer = CallGroupGetInfo(reinterpret_cast<void*>(GetDSPRecord()), selector, out);
    // Any other answer is final, including an error.
    if (answer != kNoGlobalGroup)
    {
        return static_cast<SInt16>(answer);
    }
    return CDSP::SGetDSPCodeInfo(selector, out);
}

// Sends one message that expects no reply. The first word is the message number, and the others
// follow in the order given.
template <typename... A> SInt32 CProcessDSP::Post(A... words)
{
    BeginExchange();
    const SInt32 code = SendMessage(m_messageCommand, 0, nullptr, words...);
    EndExchange();
    return code;
}

// Like Post, but reads replyCount words back within the same exchange, so no other message can
// come between question and answer. The callers preset their replies to -1.
template <typename... A> SInt32 CProcessDSP::Query(SInt32 replyCount, SInt32* replies, A... words)
{
    BeginExchange();
    const SInt32 code = SendMessage(m_messageCommand, replyCount, replies, words...);
    EndExchange();
    return code;
}

// Sends message 0 twice in one exchange, first reading a reply and then without one. The statuses
// are dropped: the caller gets the reply, or the preset -1 if none was stored.
SInt32 CProcessDSP::QueryMessage0()
{
    SInt32 reply = -1;
    BeginExchange();
    SendMessage(m_messageCommand, 1, &reply, 0, -1, -1);
    SendMessage(m_messageCommand, 0, nullptr, 0, -1, -1);
    EndExchange();
    return reply;
}

void CProcessDSP::PostMessage1(SInt16 a, SInt16 b, SInt32 c, SInt32 address)
{
    Post(1, Widened(a), Widened(b), Widened(c), Widened(address) + m_addressBase);
}

void CProcessDSP::PostMessage2(SInt16 a, SInt16 b, SInt32 c, SInt32 address)
{
    Post(2, Widened(a), Widened(b), Widened(c), Widened(address) + m_addressBase);
}

// The two defaults are separate because some chips use different ones: 511 for message 1 and 510
// for message 2 on CPrestoChipDSP, but 63 for both on COnyxChipDSP.
void CProcessDSP::PostMessage1Default(SInt16 a, SInt16 b, SInt32 c)
{
    PostMessage1(a, b, c, m_defaultAddress[0]);
}

void CProcessDSP::PostMessage2Default(SInt16 a, SInt16 b, SInt32 c)
{
    PostMessage2(a, b, c, m_defaultAddress[1]);
}

SInt32 CProcessDSP::PostMessage3(SInt16 a, SInt16 b, SInt16 c)
{
    return Post(3, Widened(a), Widened(b), Widened(c));
}

SInt32 CProcessDSP::PostMessage4(SInt16 a, SInt16 b, SInt16 c)
{
    return Post(4, Widened(a), Widened(b), Widened(c));
}

SInt32 CProcessDSP::PostMessage6(SInt16 a, SInt16 b, bool on)
{
    return Post(6, Widened(a), Widened(b), on ? kOn : 0);
}

SInt32 CProcessDSP::PostMessage7(SInt16 a, SInt16 b, bool on)
{
    return Post(7, Widened(a), Widened(b), on ? kOn : 0);
}

// Uses message 7 with -1 in both places where PostMessage7 puts its numbers. The copy kept here is
// 16 bits wide, while the message gets the whole value.
SInt32 CProcessDSP::SetSingleAddress(SInt32 address)
{
    m_singleAddress = static_cast<SInt16>(address);
    return Post(7, -1, -1, address);
}

// The pair is stored before it is sent, so GetAddressPair gives the last pair asked for, whatever
// the status of the send.
SInt32 CProcessDSP::SetAddressPair(SInt32 first, SInt32 second)
{
    m_addressPair[0] = static_cast<SInt16>(first);
    m_addressPair[1] = static_cast<SInt16>(second);
    return Post(8, -1, -1, first, second);
}

void CProcessDSP::GetAddressPair(SInt16* first, SInt16* second) const
{
    *first = m_addressPair[0];
    *second = m_addressPair[1];
}

// Checks both blocks before the exchange starts, so a refused call sends nothing. The order on the
// wire is fixed: message 9 with the X count, the X words, the Y count and p, then the Y words. The
// answer reflects the checks only.
SInt32 CProcessDSP::SetStateData(Handle xData, SInt32 xCount, Handle yData, SInt32 yCount, SInt32 p, SInt32 q,
                                 SInt32 r, SInt32 s, SInt32 t)
{
    // Counts are in 4-byte words, so 100 words need a handle of at least 400 bytes. A count of
    // zero or less fits without the handle being looked at.
    const auto fits = [](Handle data, SInt32 count)
    { return count <= 0 || GetHandleSize(data) >= static_cast<Size>(count) * 4; };
    // The X handle is required even for a count of 0; the Y handle may be null as long as its
    // count is not positive.
    if (xData == nullptr)
    {
        Debugger("CProcessDSP::SetStateData anXStateMem == NULL.");
        return kDSPErrStateMemory;
    }
    if (!fits(xData, xCount))
    {
        Debugger("CProcessDSP::SetStateData anXStateMem valid, but too small!");
        return kDSPErrStateMemory;
    }
    // The second block is read the same way, so it is held to the same bounds.
    if ((yData == nullptr && yCount > 0) || (yData != nullptr && !fits(yData, yCount)))
    {
        return kDSPErrStateMemory;
    }
    BeginExchange();
    SendMessage(m_messageCommand, 0, nullptr, 9, s, t, r, xCount, q);
    // Locked because the raw pointer is used during the whole transfer, and an unlocked handle's
    // block may move.
    HLock(xData);
    SendLoLongs(reinterpret_cast<const SInt32*>(*xData), xCount);
    HUnlock(xData);
    // The Y count and p go out even without a Y handle, so the message has the same shape up to
    // this point.
    SendLoLong(yCount);
    SendLoLong(p);
    if (yData != nullptr)
    {
        HLock(yData);
        SendLoLongs(reinterpret_cast<const SInt32*>(*yData), yCount);
        HUnlock(yData);
    }
    EndExchange();
    return 0;
}

SInt32 CProcessDSP::PostMessage11(SInt32 a, SInt32 b, SInt32 c)
{
    // Message 12 serves as a probe: a reply of -1 is taken as a shell that does not answer, and
    // message 11 is not sent.
    if (QueryMessage12() == -1)
    {
        return kDSPErrNoShellAnswer;
    }
    // The value a does not fit in one 24-bit word, so it goes as its high 8 and low 24 bits:
    // 0x12345678 becomes 0x12 and 0x345678. Note that c goes before b.
    Post(11, -1, -1, c, b, a >> 24, a & 0xFFFFFF);
    return 0;
}

SInt32 CProcessDSP::QueryMessage13(SInt32 a, SInt32 b)
{
    SInt32 reply = -1;
    Query(1, &reply, 13, a, b);
    return reply;
}

SInt32 CProcessDSP::QueryMessage12()
{
    SInt32 reply = -1;
    Query(1, &reply, 12, -1, -1);
    return reply;
}

SInt32 CProcessDSP::PostMessage14()
{
    return Post(14, -1, -1);
}

SInt32 CProcessDSP::QueryMessage15(bool on)
{
    // The two replies are read but not passed on; the caller gets the status only.
    SInt32 replies[2] = {-1, -1};
    return Query(2, replies, 15, -1, -1, on ? 1 : 0);
}

SInt32 CProcessDSP::QueryMessage15Pair(bool on, SInt32 a, SInt32 b, SInt32* out)
{
    // Nothing is sent for b == -1: the answer is simply the flag as 1 or 0, and out is left
    // unwritten.
    if (b == -1)
    {
        return on ? 1 : 0;
    }
    SInt32 replies[2] = {-1, -1};
    // Both sends share one exchange: first message 15 without the flag and without replies, then
    // with the flag and two replies. They are joined as high 8 and low 24 bits, so 0x01 and
    // 0x234567 give 0x01234567, and two untouched presets give -1.
    BeginExchange();
    SendMessage(m_messageCommand, 0, nullptr, 15, a, b);
    const SInt32 code = SendMessage(m_messageCommand, 2, replies, 15, a, b, on ? 1 : 0);
    EndExchange();
    if (out != nullptr)
    {
        *out = static_cast<SInt32>((static_cast<UInt32>(replies[0]) << 24) | (replies[1] & 0xFFFFFF));
    }
    return code;
}

SInt32 CProcessDSP::GetCurrentTimeOfDay(SInt32* out)
{
    if (out == nullptr)
    {
        return 0;
    }
    SInt32 replies[2] = {-1, -1};
    const SInt32 code = Query(2, replies, 16, -1, -1);
    // Only reported: the value is still put together and stored.
    if (replies[0] < 0)
    {
        Debugger("CProcessDSP::GetCurrentTimeOfDay TODHi is negative!;g");
    }
    *out = static_cast<SInt32>((static_cast<UInt32>(replies[0]) << 24) | (replies[1] & 0xFFFFFF));
    return code;
}

SInt32 CProcessDSP::PostMessageWords(SInt32 code, SInt16 b, SInt16 c)
{
    return Post(code, Widened(b), Widened(c));
}

bool CProcessDSP::TrySendLoLong(SInt32 value)
{
    return SendLoLong(value) == 0;
}

// This version reads in the ordinary way and reports success whatever comes back; COnyxChipDSP has
// one that can say no.
SInt32 CProcessDSP::TryGetLoLong(bool* ok)
{
    *ok = true;
    return GetLoLong();
}

// --- COnyxChipDSP: the 32-bit interface -------------------------------------------------------------------

COnyxChipDSP::COnyxChipDSP()
{
    SetAddressConstants(0x8001C0, 63, 63);
}

void COnyxChipDSP::SetHostPort(void* registers)
{
    // In DSI mode the port is reached through the driver, so no register pointers are kept.
    SetRegisterPointers(IsInDSIMode() ? nullptr : registers);
}

// A failed query, or a chip not in DSI mode, reads as a clear bit.
bool COnyxChipDSP::HostBit(SInt32 bit)
{
    UInt8 value = 0;
    return IsInDSIMode() && DsiGetHostBit(Record(), bit, &value) == 0 && value != 0;
}

SInt32 COnyxChipDSP::WaitStatusBits(UInt32 mask)
{
    if (GetDSPRecord() == 0 || !IsInDSIMode())
    {
        return kDSPErrNoDSP;
    }
    return WaitHostBitMask(Record(), mask);
}

SInt32 COnyxChipDSP::DoHostCommand(SInt16 command)
{
    // Without a DSP the command counts as done and answers 0. Only an attached DSP outside DSI
    // mode is an error, so the order of the two tests matters.
    if (GetDSPRecord() == 0)
    {
        return 0;
    }
    if (!IsInDSIMode())
    {
        return kDSPErrNoDSP;
    }
    return CallDsiDoHostCommand(Record(), DsiCommandFor(command), 1000000000);
}

SInt32 COnyxChipDSP::DoHostCommandWhenReady(SInt16 command)
{
    // A port that never gets ready is reported, and the command is not sent.
    const SInt32 ready = WaitStatusBits(1);
    return ready != 0 ? ready : DoHostCommand(command);
}

// Waits for a received word, then reads it. The answer -1 is ambiguous: it stands for a failure
// and is also what the word 0xFFFFFF gives.
SInt32 COnyxChipDSP::GetLoLong()
{
    if (GetDSPRecord() == 0 || !IsInDSIMode() || WaitStatusBits(4) != 0)
    {
        return -1;
    }
    SInt32 value = 0;
    if (CallDsiGetLo24ofS32(Record(), &value, 1000000000) != 0)
    {
        return -1;
    }
    value &= 0xFFFFFF;
    // Extends the sign of the 24-bit word: 0x7FFFFF stays 8388607, 0x800000 becomes -8388608.
    return value >= 0x800000 ? static_cast<SInt32>(static_cast<UInt32>(value) | 0xFF000000u) : value;
}

SInt32 COnyxChipDSP::SendLoLong(SInt32 value)
{
    if (GetDSPRecord() == 0)
    {
        return 0;
    }
    if (const SInt32 ready = WaitStatusBits(1); ready != 0)
    {
        return ready;
    }
    if (const SInt32 sent = CallDsiSendLo24of32(Record(), value, 1000000000); sent != 0)
    {
        return sent;
    }
    // Waits again after the send, so a nonzero answer from here means the word was handed over but
    // the port did not become ready again.
    return WaitStatusBits(1);
}

// Does not wait for the port as SendLoLong does, and gives the driver a timeout of 0.
bool COnyxChipDSP::TrySendLoLong(SInt32 value)
{
    return IsInDSIMode() && CallDsiSendLo24of32(Record(), value, 0) == 0;
}

// Polls once with a timeout of 0. When ok is false, -1 means no usable DSP and 0 means the read
// failed. A word comes back as the driver gave it, without GetLoLong's masking and sign step.
SInt32 COnyxChipDSP::TryGetLoLong(bool* ok)
{
    *ok = false;
    if (GetDSPRecord() == 0 || !IsInDSIMode())
    {
        return -1;
    }
    SInt32 value = 0;
    if (CallDsiGetLo24ofS32(Record(), &value, 0) != 0)
    {
        return 0;
    }
    *ok = true;
    return value;
}

bool COnyxChipDSP::IsTransmitReady()
{
    return HostBit(kHostBitTransmitReady);
}

bool COnyxChipDSP::IsReceiveReady()
{
    return HostBit(kHostBitReceiveReady);
}

bool COnyxChipDSP::GetHF1()
{
    return TestControlBits(0x10);
}

void COnyxChipDSP::SetHF1()
{
    SetControlBits(0x10);
}

void COnyxChipDSP::ClearHF1()
{
    ClearControlBits(0x10);
}

bool COnyxChipDSP::GetHF3()
{
    return HostBit(kHostBitHF3);
}

bool COnyxChipDSP::GetHF4()
{
    return HostBit(kHostBitHF4);
}

bool COnyxChipDSP::GetHF5()
{
    return HostBit(kHostBitHF5);
}

namespace
{
// The control flags and their host bits: HF0, HF1, HF2.
constexpr struct
{
    UInt32 mask;
    SInt32 bit;
} kControlBits[] = {{0x08, kHostBitHF0}, {0x10, kHostBitHF1}, {0x20, kHostBitHF2}};
} // namespace

// A mask may name several flags: 0x18 raises HF0 and HF1, one driver call each. Bits without a
// table entry are ignored.
void COnyxChipDSP::SetControlBits(UInt32 mask)
{
    for (const auto& control : kControlBits)
    {
        if ((mask & control.mask) != 0 && IsInDSIMode())
        {
            DsiSetHostBit(Record(), control.bit, 1);
        }
    }
}

void COnyxChipDSP::ClearControlBits(UInt32 mask)
{
    for (const auto& control : kControlBits)
    {
        if ((mask & control.mask) != 0 && IsInDSIMode())
        {
            DsiSetHostBit(Record(), control.bit, 0);
        }
    }
}

// True only if every flag named in the mask is set. In DSI mode a mask that names none of the
// three, such as 0, therefore answers true.
bool COnyxChipDSP::TestControlBits(UInt32 mask)
{
    if (!IsInDSIMode())
    {
        return false;
    }
    for (const auto& control : kControlBits)
    {
        if ((mask & control.mask) != 0 && !HostBit(control.bit))
        {
            return false;
        }
    }
    return true;
}

// Takes a word off the port and drops it, with the same waiting as GetLoLong.
void COnyxChipDSP::DiscardReceiveWord()
{
    GetLoLong();
}

// Space 0 is X, 1 is Y and 2 is P memory. Any other number does nothing and answers 0, which
// callers cannot tell from a success status of 0.
SInt16 COnyxChipDSP::ChangeMemoryBits(SInt32 space, SInt32 address, SInt32 b, SInt32 c)
{
    switch (space)
    {
    case 0:
        return SChangeXBits(address, b, c);
    case 1:
        return SChangeYBits(address, b, c);
    case 2:
        return SChangePBits(address, b, c);
    default:
        return 0;
    }
}

SInt16 COnyxChipDSP::ClearMemoryBits(SInt32 space, SInt32 address, SInt32 mask)
{
    return ChangeMemoryBits(space, address, 0, mask);
}

SInt16 COnyxChipDSP::SetMemoryBits(SInt32 space, SInt32 address, SInt32 mask)
{
    // Passes a value with all bits set, where ClearMemoryBits passes 0; the caller's mask goes
    // along unchanged in both.
    return ChangeMemoryBits(space, address, -1, mask);
}

SInt16 COnyxChipDSP::WriteMemoryBits(SInt32 space, SInt32 address, SInt32 value)
{
    return ChangeMemoryBits(space, address, value, 0);
}

CPrestoChipDSP::CPrestoChipDSP()
{
    SetAddressConstants(0x801800, 511, 510);
    SetWideCommandBase(74);
}

// --- C321ChipDSP --------------------------------------------------------------------------------------

C321ChipDSP::C321ChipDSP()
{
    // The same address constants as CPrestoChipDSP; the command base is set differently.
    SetAddressConstants(0x801800, 511, 510);
    SetHostCommandBase(58);
}

bool C321ChipDSP::GetHF1()
{
    // Zero and negative answers both read as a clear flag.
    return ReadHF1() > 0;
}

bool C321ChipDSP::GetHF3()
{
    return ReadHF3() > 0;
}

void C321ChipDSP::SetHF1()
{
    RaiseHF1();
}

void C321ChipDSP::ClearHF1()
{
    LowerHF1();
}

// --- the factory
// --------------------------------------------------------------------------------------------

CProcessDSP* GetNewCProcessDSP(std::intptr_t record)
{
    auto* dsp = reinterpret_cast<SDsiDSPRecord*>(record);
    // The first match wins, so the order decides for a chip that fits several tests: one that is
    // both Presto and DSP321 becomes a CPrestoChipDSP. The new object is not yet attached to the
    // record.
    if (DspIsOnCardType18(dsp))
    {
        return new CProcessDSP();
    }
    if (DspIsOnCardType21(dsp))
    {
        return new COnyxChipDSP();
    }
    if (DspIsPresto(dsp))
    {
        return new CPrestoChipDSP();
    }
    if (DspIsDSP321(dsp))
    {
        return new C321ChipDSP();
    }
    // Reached, for example, by a chip on a type 20 card that is not a DSP321.
    throw std::runtime_error("unrecognized card type in GetNewCProcessDSP()");
}
