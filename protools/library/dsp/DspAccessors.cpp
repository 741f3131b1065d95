/*
 * Answers questions about DSP cards, chips and shells, and stores values in their records. Each
 * accessor tests one flag and then either forwards to a Dsi entry or touches the record's fields
 * itself. The chip and card predicates and the list walks are built on those accessors, so they
 * mostly need no branch of their own. DetectDSIAccessors has to run before shells are created,
 * because the flag also decides who allocates and frees them. Besides the flag, the module keeps
 * one cached engine interface, which is dropped when the process group goes.
 */
#include "protools/library/dsp/DspAccessors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "protools/library/dsp/DspAccessorsState.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/util/DAEError.h"

// Starts clear, so the card scan inside DetectDSIAccessors itself still walks the records
// directly.
bool DspAccessorsState::usesDSIAccessors = false;

namespace
{

IFicPISIInterface* g_pisi = nullptr;
// Kept apart from the pointer so that a successful answer of null is remembered too and not asked
// for again.
bool g_pisiFetched = false;

constexpr UInt32 kDSP321Bit = 1u << 9;
constexpr UInt32 kCoreTypeBit4 = 1u << 4;
constexpr SInt32 kHostBitTimeout = 1000000000;
constexpr OSType kProgramClientKind = 0x5072674C; // 'PrgL'
constexpr SInt32 kProgramClientMessage = 1002;
constexpr std::size_t kPrintfBufferSize = 256;

// Statuses from -32768 to 32767 pass unchanged, so -7077 stays -7077.
SInt16 Cut(SInt32 status)
{
    return static_cast<SInt16>(status);
}

// A DSP that the host lists without a card answers card type 0, and no read-back word.
SInt16 DirectCardType(const SDsiDSPRecord* dsp)
{
    return dsp->fCard != nullptr ? dsp->fCard->fCardType : SInt16{0};
}

SInt32 CardTypeFromDSP(SDsiDSPRecord* dsp)
{
    // Starts at 0 so that a driver call that fails without writing gives a type that none of the
    // card predicates match.
    SInt32 type = 0;
    DspGetCardTypeFromDSP(dsp, &type);
    return type;
}

// This set differs from the 61120 group in DriverTypeOfCard: 30 is only here, 29 only there.
bool IsTDM2CardType(SInt32 type)
{
    return type == 25 || type == 26 || type == 28 || type == 30 || type == 31;
}

// Types outside the table give -1, including the 0 that stands for a DSP without a card.
// DspToDriverType still answers status 0 then, so its caller has to look at the value.
SInt32 DriverTypeOfCard(SInt32 type)
{
    switch (type)
    {
    case 10:
        return 1072;
    case 18:
        return 60960;
    case 20:
        return 61056;
    case 21:
        return 61072;
    case 25:
    case 26:
    case 28:
    case 29:
    case 31:
        return 61120;
    default:
        return -1;
    }
}

// Walks the host's DSP list through DspGetNextDSP, so it works with either access path. It stops
// at the first match, and an empty list answers false.
template <typename Predicate> bool AnyDSP(Predicate predicate)
{
    SDsiDSPRecord* dsp = nullptr;
    GetDSPList(&dsp);
    while (dsp != nullptr)
    {
        if (predicate(dsp))
        {
            return true;
        }
        // Cleared on every round: if the driver fails to give a successor, the walk ends instead
        // of testing the same DSP forever.
        SDsiDSPRecord* next = nullptr;
        DspGetNextDSP(dsp, &next);
        dsp = next;
    }
    return false;
}

} // namespace

bool UsesDSIAccessors()
{
    return DspAccessorsState::usesDSIAccessors;
}

// Probes the driver by asking for the shell of the first DSP. With an empty DSP list nothing can
// be probed and the flag keeps its value. The card scan can throw when the driver does not start,
// and the flag is untouched then as well.
void DetectDSIAccessors()
{
    // The card scan starts the driver (binding the DSI) first: asked before it, the DSP list of
    // a driver not yet bound would come back empty and the flag would stay clear for good.
    // With a card of type 18 present the records are always read directly.
    if (IsCardTypePresent(18))
    {
        return;
    }
    SDsiDSPRecord* first = nullptr;
    GetDSPList(&first);
    SDsiShellRecord* shell = nullptr;
    // Only the status counts here; the shell that comes back is not used.
    if (first != nullptr && DsiGetDSPShell(first, &shell) == 0)
    {
        DspAccessorsState::usesDSIAccessors = true;
    }
}

// A driver that fails to answer counts as "no", as in the other yes/no accessors that ask the
// driver. The direct path tests bit 9 (0x200) of the core type.
bool DspIsDSP321(SDsiDSPRecord* dsp)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        UInt8 answer = 0;
        return DsiIsDSP321(dsp, &answer) == 0 && answer != 0;
    }
    return (dsp->fCoreType & kDSP321Bit) != 0;
}

SInt32 DspGetCardIndex(SDsiDSPRecord* dsp)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        SInt32 index = 0;
        return DsiGetDSPCardIndex(dsp, &index) == 0 ? index : -1;
    }
    return dsp->fIndexOnCard;
}

// The direct path decides by card type alone, so all chips on one card get the same answer.
bool DspIsTDM2(SDsiDSPRecord* dsp)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        UInt8 answer = 0;
        return DsiIsTDM2(dsp, &answer) == 0 && answer != 0;
    }
    return IsTDM2CardType(DirectCardType(dsp));
}

SInt16 DspGetCardTypeFromDSP(SDsiDSPRecord* dsp, SInt32* type)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetCardTypeFromDSP(dsp, type));
    }
    *type = DirectCardType(dsp);
    return 0;
}

SInt16 DspToDriverType(SDsiDSPRecord* dsp, SInt32* driverType)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiDSPToDriverType(dsp, driverType));
    }
    *driverType = DriverTypeOfCard(DirectCardType(dsp));
    return 0;
}

SInt16 DspGetNextDSP(SDsiDSPRecord* dsp, SDsiDSPRecord** next)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetNextDSP(dsp, next));
    }
    *next = dsp->fNext;
    return 0;
}

SInt16 DspGetClient(SDsiDSPRecord* dsp, std::intptr_t* client)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetDSPClient(dsp, client));
    }
    *client = dsp->fClient;
    return 0;
}

SInt16 DspGetClientValue(SDsiDSPRecord* dsp, std::intptr_t* value)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetDSPClientVal(dsp, value));
    }
    *value = dsp->fClientValue;
    return 0;
}

SInt16 DspSetClientValue(SDsiDSPRecord* dsp, std::intptr_t value)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetDSPClientVal(dsp, value));
    }
    dsp->fClientValue = value;
    return 0;
}

SInt16 DspGetShell(SDsiDSPRecord* dsp, SDsiShellRecord** shell)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetDSPShell(dsp, shell));
    }
    *shell = dsp->fShell;
    return 0;
}

SInt16 DspGetInfoRecord(SDsiDSPRecord* dsp, void* record)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetDSPInfoRecord(dsp, record));
    }
    // The caller gets a copy, which does not follow later changes in the record.
    std::memcpy(record, dsp->fInfo, kDsiInfoRecordSize);
    return 0;
}

SInt16 DspGetCoreType(SDsiDSPRecord* dsp, UInt32* coreType)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetDSPCoreType(dsp, coreType));
    }
    *coreType = dsp->fCoreType;
    return 0;
}

bool DspCoreTypeBit4(SDsiDSPRecord* dsp)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        UInt32 coreType = 0;
        return DsiGetDSPCoreType(dsp, &coreType) == 0 && (coreType & kCoreTypeBit4) != 0;
    }
    return (dsp->fCoreType & kCoreTypeBit4) != 0;
}

SInt16 DspGetNextCard(SDsiCardRecord* card, SDsiCardRecord** next)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetNextCard(card, next));
    }
    *next = card->fNext;
    return 0;
}

SInt16 DspGetCardType(SDsiCardRecord* card, SInt32* type)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetCardType(card, type));
    }
    *type = card->fCardType;
    return 0;
}

SInt16 DspGetFirstDSPOnCard(SDsiCardRecord* card, SDsiDSPRecord** first)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetFirstDSPOnCard(card, first));
    }
    *first = card->fFirstDSP;
    return 0;
}

// The flag is tested before the card pointer, so the record is not read while the driver's
// accessors are in use.
SInt16 DspGetHostPortReadBack(SDsiDSPRecord* dsp, UInt32* word)
{
    *word = DspAccessorsState::usesDSIAccessors || dsp->fCard == nullptr ? 0 : dsp->fCard->fHostPortReadBack;
    return 0;
}

// The shell comes from the driver or from new, depending on the flag, and must go back through
// DspDestroyShell with the flag unchanged. Otherwise a driver's shell would be deleted here, or
// one of ours handed to the driver.
SDsiShellRecord* DspCreateShell()
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        SDsiShellRecord* shell = nullptr;
        return DsiCreateShell(&shell) == 0 ? shell : nullptr;
    }
    // Cleared, so that its code pointer reads as "no code" until one is set.
    return new SDsiShellRecord{};
}

SInt16 DspDestroyShell(SDsiShellRecord* shell)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiDestroyShell(shell));
    }
    delete shell;
    return 0;
}

SInt16 DspGetShellClient(SDsiShellRecord* shell, std::intptr_t* client)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetShellClient(shell, client));
    }
    *client = shell->fClient;
    return 0;
}

SInt16 DspGetShellClientValue(SDsiShellRecord* shell, std::intptr_t* value)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetShellClientVal(shell, value));
    }
    *value = shell->fClientValue;
    return 0;
}

SInt16 DspSetShellID(SDsiShellRecord* shell, SInt32 id)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetShellID(shell, id));
    }
    shell->fShellID = id;
    return 0;
}

SInt16 DspGetShellID(SDsiShellRecord* shell, SInt32* id)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiGetShellID(shell, id));
    }
    *id = shell->fShellID;
    return 0;
}

SInt16 DspSetShellIsStandard(SDsiShellRecord* shell, UInt8 standard)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetShellIsStandard(shell, standard));
    }
    shell->fIsStandard = standard;
    return 0;
}

SInt16 DspSetShellMaxLocation(SDsiShellRecord* shell, SInt32 location)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetShellMaxLocation(shell, location));
    }
    shell->fMaxLocation = location;
    return 0;
}

SInt16 DspSetShellDSPCode(SDsiShellRecord* shell, void* code)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetShellDSPCode(shell, code));
    }
    shell->fDSPCode = code;
    return 0;
}

// If the driver fails, the answer is false, which reads as "code is set".
bool DspShellDSPCodeIsNull(SDsiShellRecord* shell)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        UInt8 answer = 0;
        return DsiShellDSPCodeIsNULL(shell, &answer) == 0 && answer != 0;
    }
    return shell->fDSPCode == nullptr;
}

SInt16 DspSetShellHostCodeHandler(SDsiShellRecord* shell, void* handler)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        return Cut(DsiSetShellHostCodeHandler(shell, handler));
    }
    shell->fHostCodeHandler = handler;
    return 0;
}

SInt16 DspGetShellID16(const SDsiShellRecord* shell)
{
    // Only the low half survives: 0x12345 gives 0x2345, and an ID with bit 15 set, such as 0x8000,
    // comes out negative (-32768).
    return static_cast<SInt16>(shell->fShellID & 0xFFFF);
}

// On the direct path the position on the card matters for two types. A chip with index 3 is
// accepted on a type 31 card but not on a type 28 card, while type 26 accepts any index.
bool DspIsPresto(SDsiDSPRecord* dsp)
{
    if (DspAccessorsState::usesDSIAccessors)
    {
        UInt8 answer = 0;
        return DsiIsPresto(dsp, &answer) == 0 && answer != 0;
    }
    const SInt16 type = DirectCardType(dsp);
    const SInt16 index = dsp->fIndexOnCard;
    return type == 26 || (type == 28 && index <= 2) || (type == 31 && index <= 3);
}

// Reads the type through the accessor, so unlike the direct branches above it needs no flag test.
bool DspIsOnCardType25_26_28_31(SDsiDSPRecord* dsp)
{
    const SInt32 type = CardTypeFromDSP(dsp);
    return type == 25 || type == 26 || type == 28 || type == 31;
}

bool DspIsOnCardType20Or21(SDsiDSPRecord* dsp)
{
    const SInt32 type = CardTypeFromDSP(dsp);
    return type == 20 || type == 21;
}

bool DspIsOnCardType21(SDsiDSPRecord* dsp)
{
    return CardTypeFromDSP(dsp) == 21;
}

bool DspIsOnCardType18(SDsiDSPRecord* dsp)
{
    return CardTypeFromDSP(dsp) == 18;
}

bool DspIsType20Or21OrTDM2(SDsiDSPRecord* dsp)
{
    return DspIsOnCardType20Or21(dsp) || DspIsTDM2(dsp);
}

bool AnyDSPIsDSP321()
{
    return AnyDSP(&DspIsDSP321);
}

bool AnyDSPIsTDM2()
{
    return AnyDSP(&DspIsTDM2);
}

// Compares the type of each card in the host's list until one matches. An empty list answers
// false.
bool IsCardTypePresent(SInt32 type)
{
    ThrowIfError(static_cast<std::int16_t>(InitSADriver()));
    SDsiCardRecord* card = nullptr;
    GetCardList(&card);
    // Answered from the DSP list, not the card list, so a card's own type is never compared with
    // 29.
    if (type == 29)
    {
        return AnyDSPIsTDM2();
    }
    while (card != nullptr)
    {
        // Reset for each card, so a failed query cannot match on the type left by the previous
        // card.
        SInt32 cardType = 0;
        DspGetCardType(card, &cardType);
        if (cardType == type)
        {
            return true;
        }
        SDsiCardRecord* next = nullptr;
        DspGetNextCard(card, &next);
        card = next;
    }
    return false;
}

bool HasCardType31()
{
    return IsCardTypePresent(31);
}

bool HasCardType28()
{
    return IsCardTypePresent(28);
}

bool HasCardType15()
{
    return IsCardTypePresent(15);
}

bool HasCardType22()
{
    return IsCardTypePresent(22);
}

bool HasCardTypeFromList()
{
    // Each probe starts the driver and scans again. The last one, 29, is the widest: on the direct
    // path it also finds cards of type 25 and 30, which the earlier probes do not name.
    for (SInt32 type : {20, 21, 26, 28, 31, 29})
    {
        if (IsCardTypePresent(type))
        {
            return true;
        }
    }
    return false;
}

SInt16 WaitHostBitMask(SDsiDSPRecord* dsp, UInt32 mask)
{
    static constexpr struct
    {
        UInt32 mask;
        SInt32 bit;
    } kBits[] = {{1, 2}, {2, 1}, {4, 0}, {8, 7}, {16, 8}, {32, 9}};
    for (const auto& entry : kBits)
    {
        // Compared for equality, so a combined mask such as 5 (1 and 4) is refused rather than
        // waiting for just one of its bits.
        if (entry.mask == mask)
        {
            return Cut(DsiWaitHostBit(dsp, entry.bit, 1, kHostBitTimeout));
        }
    }
    return -1;
}

// Hands out a borrowed pointer. It must not be kept beyond DspAccessorsGroupDestroyed, which
// forgets it here.
IFicPISIInterface* GetPISIInterface()
{
    if (g_pisiFetched)
    {
        return g_pisi;
    }
    // The answer is an address: room for a pointer-sized word, whatever the host writes.
    alignas(std::intptr_t) SInt32 words[sizeof(std::intptr_t) / sizeof(SInt32)] = {};
    if (FicGestalt(kFicGestaltPISI, words) != 0)
    {
        return nullptr;
    }
    std::intptr_t address = 0;
    // The words are copied rather than cast, which avoids reading SInt32 storage as another type.
    // With 8-byte pointers there are two words, and they were cleared first, so a part the host
    // leaves unwritten reads as zero.
    std::memcpy(&address, words, sizeof address);
    g_pisi = reinterpret_cast<IFicPISIInterface*>(address);
    g_pisiFetched = true;
    return g_pisi;
}

SInt16 DsiFormatPrintf(const char* format, ...)
{
    // Host texts may be longer than the buffer: they are cut, never written past it.
    char text[kPrintfBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // Writes at most 255 characters and the terminating zero.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return Cut(DsiPrintf(text));
}

SInt32 CallFicGetDAEIACFUnknown(IACFUnknown** object)
{
    return FicGetDAEIACFUnknown(object);
}

// Answers the fetch status if the list cannot be had, and 0 for an empty list. Otherwise it
// answers the status that ended the loop: with answers -1, 0 and -50 the third client stops it,
// later clients get nothing, and -50 is returned.
SInt32 SendToProgramClients(void* payload)
{
    SDsiClientRecord* client = nullptr;
    const SInt32 fetched = GetClientList(&client);
    if (fetched != 0 || client == nullptr)
    {
        return fetched;
    }
    // One record serves all clients; only its client field changes from one send to the next.
    SDsiMessageRecord message{0, client, kProgramClientMessage, 4, payload};
    SInt16 status = 0;
    for (; client != nullptr && status == 0; client = client->fNext)
    {
        // Skipped clients leave the status alone, so they neither stop the loop nor change the
        // answer.
        if (client->fKind != kProgramClientKind || client->fMessageTarget == nullptr)
        {
            continue;
        }
        message.fClient = client;
        const SInt32 answer = DsiSendMsg(&message);
        status = answer == -1 ? SInt16{0} : Cut(answer);
    }
    return status;
}

// Only forgets the pointer, with no call on the interface, since its engine is already unbound.
// The accessor flag stays as it is.
void DspAccessorsGroupDestroyed()
{
    g_pisi = nullptr;
    g_pisiFetched = false;
}
