#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/util/DAEError.h"

using ProToolsStandIn::EFrameworkSet;

namespace
{

// One DSP on one card, and what the accessors and predicates say of it.
struct SDspRecordCase
{
    SInt16 cardType;
    SInt16 index;
    UInt32 coreType;
    // A value of -1 is an ordinary answer here, as for card types 19 and 30: the call still
    // returns status 0.
    SInt32 driverType;
    bool tdm2;
    bool presto;
    bool dsp321;
    bool bit4;
    bool on25_26_28_31;
    bool on20Or21;
    bool on21;
    bool on18;
    bool on20Or21OrTDM2;
};

// These two bits of the core type are read independently of the card type and of each other; the
// row for card type 31 and index 3 sets both.
constexpr UInt32 kDspTest321 = 1u << 9;
constexpr UInt32 kDspTestBit4 = 1u << 4;

// Rows come in pairs where the index decides: card type 28 is Presto at index 2 but not at 3, and
// type 31 at index 3 but not at 4, while both stay TDM2. Type 29 shares its driver type with 25 to
// 28 yet is not TDM2, and type 30 is TDM2 without belonging to the 25/26/28/31 group.
const SDspRecordCase kDspRecordCases[] = {
    // type idx core          driver  tdm2   presto dsp321 bit4   25-31  20/21  21     18     20/21/tdm2
    {10, 0, 0, 1072, false, false, false, false, false, false, false, false, false},
    {18, 1, kDspTest321, 60960, false, false, true, false, false, false, false, true, false},
    {19, 0, kDspTestBit4, -1, false, false, false, true, false, false, false, false, false},
    {20, 0, 0, 61056, false, false, false, false, false, true, false, false, true},
    {21, 0, 0, 61072, false, false, false, false, false, true, true, false, true},
    {25, 0, 0, 61120, true, false, false, false, true, false, false, false, true},
    {26, 5, 0, 61120, true, true, false, false, true, false, false, false, true},
    {28, 2, 0, 61120, true, true, false, false, true, false, false, false, true},
    {28, 3, 0, 61120, true, false, false, false, true, false, false, false, true},
    {29, 0, 0, 61120, false, false, false, false, false, false, false, false, false},
    {30, 0, 0, -1, true, false, false, false, false, false, false, false, true},
    {31, 3, kDspTest321 | kDspTestBit4, 61120, true, true, true, true, true, false, false, false, true},
    {31, 4, 0, 61120, true, false, false, false, true, false, false, false, true},
};

class DspAccessorsTest : public HostLibsTest
{
protected:
    // Sets the flag the way the process group does: the driver serves DsiGetDSPShell.
    void UseDSIAccessors()
    {
        SDsiDSPRecord probe{};
        m_script.firstDSP = &probe;
        DetectDSIAccessors();
        // The probe is a local, so the script must let go of its address. The flag that detection
        // has set stays on, but callers with a DSP list of their own have to put it back
        // afterwards.
        m_script.firstDSP = nullptr;
        ASSERT_TRUE(UsesDSIAccessors());
    }

    // Builds one card and one DSP that point at each other and asks every question of the row. The
    // path text goes into the failure message, because both paths run the same rows.
    void Check(const SDspRecordCase& c, const std::string& path)
    {
        SDsiCardRecord card{};
        card.fCardType = c.cardType;
        SDsiDSPRecord dsp{};
        dsp.fCard = &card;
        dsp.fIndexOnCard = c.index;
        dsp.fCoreType = c.coreType;
        card.fFirstDSP = &dsp;
        m_script.driverType = c.driverType; // the driver's own table
        const std::string what =
            path + " card type " + std::to_string(c.cardType) + " index " + std::to_string(c.index);
        SInt32 driverType = 0;
        EXPECT_EQ(DspToDriverType(&dsp, &driverType), 0) << what;
        EXPECT_EQ(driverType, c.driverType) << what;
        SInt32 type = 0;
        EXPECT_EQ(DspGetCardTypeFromDSP(&dsp, &type), 0) << what;
        EXPECT_EQ(type, c.cardType) << what;
        EXPECT_EQ(DspGetCardIndex(&dsp), c.index) << what;
        EXPECT_EQ(DspIsTDM2(&dsp), c.tdm2) << what;
        EXPECT_EQ(DspIsPresto(&dsp), c.presto) << what;
        EXPECT_EQ(DspIsDSP321(&dsp), c.dsp321) << what;
        EXPECT_EQ(DspCoreTypeBit4(&dsp), c.bit4) << what;
        EXPECT_EQ(DspIsOnCardType25_26_28_31(&dsp), c.on25_26_28_31) << what;
        EXPECT_EQ(DspIsOnCardType20Or21(&dsp), c.on20Or21) << what;
        EXPECT_EQ(DspIsOnCardType21(&dsp), c.on21) << what;
        EXPECT_EQ(DspIsOnCardType18(&dsp), c.on18) << what;
        EXPECT_EQ(DspIsType20Or21OrTDM2(&dsp), c.on20Or21OrTDM2) << what;
    }
};

TEST_F(DspAccessorsTest, RecordsReadDirectlyOrThroughTheDriverAgree)
{
    StartHost();
    for (const auto& c : kDspRecordCases)
    {
        Check(c, "records");
    }
    EXPECT_TRUE(LibraryCalls("DSI Dsi").empty()) << "the records are read without the driver";

    UseDSIAccessors();
    // Drops the calls made during detection, so the counts below cover the second pass alone.
    m_host->ClearEvents();
    for (const auto& c : kDspRecordCases)
    {
        Check(c, "driver");
    }
    // The check asks each of these two questions once per row, so one driver call per row shows
    // that the flag really sent them to the driver.
    EXPECT_EQ(m_host->EventsNamed("DSI DsiDSPToDriverType").size(), std::size(kDspRecordCases));
    EXPECT_EQ(m_host->EventsNamed("DSI DsiIsPresto").size(), std::size(kDspRecordCases));
}

TEST_F(DspAccessorsTest, TheDriverIsUsedWhenItServesTheShellAndNoType18CardIsPresent)
{
    // The driver is used when there is a DSP whose shell it serves. With no DSP there is nothing
    // to try it on, and an answer of -2802 counts as a refusal. A card of type 18 rules the driver
    // out even though the shell is served; type 20 does not.
    const struct
    {
        const char* what;
        SInt16 cardType; // 0: no card
        bool dsp;
        SInt16 shellAnswer;
        bool uses;
    } cases[] = {
        {"serves", 0, true, 0, true},        {"no DSP", 0, false, 0, false},
        {"refuses", 0, true, -2802, false},  {"type 18 card", 18, true, 0, false},
        {"type 20 card", 20, true, 0, true},
    };
    for (const auto& c : cases)
    {
        StartHost();
        ForgetDSIAccessors();
        ReleaseDSILibAccess(); // detection starts the driver itself
        SDsiCardRecord card{};
        card.fCardType = c.cardType;
        SDsiDSPRecord dsp{};
        // Also clears the pointers to the previous pass's card and DSP, which were locals and no
        // longer exist.
        m_script = {};
        m_script.firstCard = c.cardType != 0 ? &card : nullptr;
        m_script.firstDSP = c.dsp ? &dsp : nullptr;
        m_script.dspShellAnswer = c.shellAnswer;
        DetectDSIAccessors();
        EXPECT_EQ(UsesDSIAccessors(), c.uses) << c.what;
        StopHost();
    }

    // Without the driver the card scan throws its status.
    ReleaseDSILibAccess();
    StartHost(Options(EFrameworkSet::kFull, true, false));
    ForgetDSIAccessors();
    try
    {
        DetectDSIAccessors();
        ADD_FAILURE() << "no throw";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), -9065);
    }
    // The exception leaves the flag off, so later questions would be answered from the records.
    EXPECT_FALSE(UsesDSIAccessors());
}

TEST_F(DspAccessorsTest, CardSearches)
{
    StartHost();
    // The chain is 15, then 22, then 30. The first DSP sits on the card of type 15, the second on
    // the card of type 30, so the second alone answers for both TDM2 and DSP321.
    SDsiCardRecord cards[3]{};
    SDsiDSPRecord dsps[2]{};
    cards[0].fCardType = 15;
    cards[0].fNext = &cards[1];
    cards[1].fCardType = 22;
    cards[1].fNext = &cards[2];
    cards[2].fCardType = 30; // its DSPs are TDM2 ones
    dsps[0].fCard = &cards[0];
    dsps[0].fNext = &dsps[1];
    dsps[1].fCard = &cards[2];
    dsps[1].fCoreType = kDspTest321;
    m_script.firstCard = &cards[0];
    m_script.firstDSP = &dsps[0];

    for (const bool driver : {false, true})
    {
        if (driver)
        {
            m_script.firstDSP = nullptr;
            UseDSIAccessors();
            // UseDSIAccessors leaves the script without a DSP, so the list is put back before the
            // searches run.
            m_script.firstDSP = &dsps[0];
        }
        EXPECT_TRUE(HasCardType15()) << driver;
        EXPECT_TRUE(HasCardType22()) << driver;
        EXPECT_FALSE(HasCardType28()) << driver;
        EXPECT_FALSE(HasCardType31()) << driver;
        EXPECT_TRUE(IsCardTypePresent(30)) << driver;
        EXPECT_TRUE(IsCardTypePresent(29)) << driver << ": 29 stands for any TDM2 DSP";
        EXPECT_TRUE(HasCardTypeFromList()) << driver;
        EXPECT_TRUE(AnyDSPIsDSP321()) << driver;
        EXPECT_TRUE(AnyDSPIsTDM2()) << driver;
    }
    // Turns the second DSP into a plain one while 15 and 22 stay in the chain, so neither of those
    // types satisfies the list search. The driver path is still in use here.
    cards[2].fCardType = 10;
    dsps[1].fCoreType = 0;
    EXPECT_FALSE(IsCardTypePresent(29));
    EXPECT_FALSE(HasCardTypeFromList());
    EXPECT_FALSE(AnyDSPIsDSP321());
}

TEST_F(DspAccessorsTest, ValuesKeptInTheRecords)
{
    StartHost();
    for (const bool driver : {false, true})
    {
        if (driver)
        {
            UseDSIAccessors();
        }
        SDsiCardRecord card{};
        card.fHostPortReadBack = 0xABCD;
        SDsiDSPRecord dsp{};
        dsp.fCard = &card;
        dsp.fClient = 77;
        dsp.fInfo[0] = 1;
        dsp.fInfo[77] = 9;
        std::intptr_t value = 0;
        EXPECT_EQ(DspSetClientValue(&dsp, 1234), 0);
        EXPECT_EQ(DspGetClientValue(&dsp, &value), 0);
        EXPECT_EQ(value, 1234);
        EXPECT_EQ(DspGetClient(&dsp, &value), 0);
        EXPECT_EQ(value, 77);
        UInt8 info[kDsiInfoRecordSize] = {};
        EXPECT_EQ(DspGetInfoRecord(&dsp, info), 0);
        EXPECT_EQ(info[0], 1);
        EXPECT_EQ(info[77], 9);
        // Starts at 1 so that the 0 expected on the driver path is seen to be written and not just
        // left over.
        UInt32 word = 1;
        EXPECT_EQ(DspGetHostPortReadBack(&dsp, &word), 0);
        EXPECT_EQ(word, driver ? 0u : 0xABCDu) << "the driver has no such word";

        SDsiShellRecord* shell = DspCreateShell();
        ASSERT_NE(shell, nullptr);
        EXPECT_TRUE(DspShellDSPCodeIsNull(shell)) << driver << ": a new shell has no code";
        EXPECT_EQ(DspSetShellID(shell, 0x12345678), 0);
        SInt32 id = 0;
        EXPECT_EQ(DspGetShellID(shell, &id), 0);
        EXPECT_EQ(id, 0x12345678);
        // The short form keeps the low 16 bits: 0x12345678 becomes 0x5678.
        EXPECT_EQ(DspGetShellID16(shell), 0x5678);
        // Its address merely serves as a pointer that is not null; it is stored and compared,
        // never run as code.
        int code = 0;
        EXPECT_EQ(DspSetShellDSPCode(shell, &code), 0);
        EXPECT_FALSE(DspShellDSPCodeIsNull(shell));
        EXPECT_EQ(DspSetShellIsStandard(shell, 1), 0);
        EXPECT_EQ(DspSetShellMaxLocation(shell, 4096), 0);
        EXPECT_EQ(DspSetShellHostCodeHandler(shell, &code), 0);
        // Read from the structure itself, because the setters have to fill the same fields whether
        // or not the driver is used.
        EXPECT_EQ(shell->fIsStandard, 1);
        EXPECT_EQ(shell->fMaxLocation, 4096);
        EXPECT_EQ(shell->fHostCodeHandler, &code);
        EXPECT_EQ(DspDestroyShell(shell), 0);
    }
    EXPECT_FALSE(m_host->EventsNamed("DSI DsiCreateShell").empty());
}

TEST_F(DspAccessorsTest, DriverFailuresArePassedOn)
{
    StartHost();
    UseDSIAccessors();
    // The flag stays on while the library goes away. The accessor must then report -2812 and not
    // fall back on the record, which would have given type 0 with status 0.
    ReleaseDSILibAccess();
    SDsiCardRecord card{};
    SInt32 type = 0;
    EXPECT_EQ(DspGetCardType(&card, &type), -2812);
    EXPECT_EQ(CallDsiGetCardType(&card, &type), -2812);
    EXPECT_EQ(DspCreateShell(), nullptr);
}

TEST_F(DspAccessorsTest, WaitHostBitMaskMapsOneBitMasks)
{
    StartHost();
    ASSERT_EQ(InitSADriver(), 0);
    const struct
    {
        // The mapping is not a plain bit number: masks 1, 2 and 4 give bits 2, 1 and 0, while 8,
        // 16 and 32 give 7, 8 and 9. A mask with two bits (3), none (0) or one beyond the range
        // (64) is refused with -1.
        UInt32 mask;
        SInt32 bit; // -1: refused without a call
    } cases[] = {{1, 2}, {2, 1}, {4, 0}, {8, 7}, {16, 8}, {32, 9}, {3, -1}, {0, -1}, {64, -1}};
    for (const auto& c : cases)
    {
        // Reset to the value expected for a refused mask, so a bit left from the previous case
        // cannot be mistaken for a new call.
        m_script.waitedBit = -1;
        m_host->ClearEvents();
        EXPECT_EQ(WaitHostBitMask(nullptr, c.mask), c.bit < 0 ? -1 : 0) << c.mask;
        EXPECT_EQ(m_script.waitedBit, c.bit) << c.mask;
        EXPECT_EQ(m_host->EventsNamed("DSI DsiWaitHostBit").size(), c.bit < 0 ? 0u : 1u) << c.mask;
    }
}

TEST_F(DspAccessorsTest, ProgramClientsGetTheMessageInOrder)
{
    StartHost();
    ASSERT_EQ(InitSADriver(), 0);
    int target = 0;
    SDsiClientRecord clients[4]{};
    const OSType program = 0x5072674C; // 'PrgL'
    // The list runs through all four entries, but the second has no target and the third is of
    // another kind, so the message should reach the first and the last.
    clients[0] = {&clients[1], {}, program, {}, &target};
    clients[1] = {&clients[2], {}, program, {}, nullptr};    // no message target
    clients[2] = {&clients[3], {}, 0x4F746872, {}, &target}; // another kind
    clients[3] = {nullptr, {}, program, {}, &target};
    SInt32 payload = 5;

    EXPECT_EQ(SendToProgramClients(&payload), 0) << "an empty list";
    EXPECT_EQ(m_script.messagedCount, 0);

    m_script.firstClient = &clients[0];
    const struct
    {
        // An answer of -1 does not stop the walk and is not reported, so both clients are reached
        // and the result is 0. An answer of -7 ends it at the first client and becomes the result.
        SInt32 answer;
        SInt32 result;
        SInt32 reached;
    } cases[] = {{0, 0, 2}, {-1, 0, 2}, {-7, -7, 1}};
    for (const auto& c : cases)
    {
        m_script.messagedCount = 0;
        m_script.sendMsgAnswer = c.answer;
        EXPECT_EQ(SendToProgramClients(&payload), c.result) << c.answer;
        ASSERT_EQ(m_script.messagedCount, c.reached) << c.answer;
        EXPECT_EQ(m_script.messaged[0], &clients[0]);
        if (c.reached > 1)
        {
            EXPECT_EQ(m_script.messaged[1], &clients[3]);
        }
        EXPECT_EQ(m_script.lastMessage, 1002);
        EXPECT_EQ(m_script.lastPayloadSize, 4);
        // The client gets the caller's own pointer, so the payload must stay alive for the length
        // of the call.
        EXPECT_EQ(m_script.lastPayload, &payload);
    }
}

TEST_F(DspAccessorsTest, PrintedTextStaysWithinItsBuffer)
{
    StartHost();
    ASSERT_EQ(InitSADriver(), 0);
    EXPECT_EQ(DsiFormatPrintf("DSP %d: %s", 3, "ready"), 0);
    EXPECT_STREQ(m_script.lastPrintf, "DSP 3: ready");
    // With "shell " in front the text would be 406 characters. It is cut to 255, which with the
    // terminator makes 256 bytes, and the beginning is what survives.
    const std::string name(400, 'x');
    EXPECT_EQ(DsiFormatPrintf("shell %s", name.c_str()), 0);
    EXPECT_EQ(std::strlen(m_script.lastPrintf), 255u);
    EXPECT_EQ(std::string(m_script.lastPrintf, 6), "shell ");
}

TEST_F(DspAccessorsTest, PISIInterfaceIsKeptOnceTheGestaltSucceeds)
{
    StartHost();
    ASSERT_EQ(BindDAELibAccess(), 0);
    // A failure is not remembered: each call while the selector is unknown asks the engine again,
    // which gives two gestalt calls.
    EXPECT_EQ(GetPISIInterface(), nullptr); // the engine does not know the selector
    EXPECT_EQ(GetPISIInterface(), nullptr);
    EXPECT_EQ(m_host->EventsNamed("DAE FicGestalt").size(), 2u) << "asked again while it fails";

    m_host->SetGestalt(0x70697369 /* 'pisi' */, 0, 0x4000);
    IFicPISIInterface* pisi = GetPISIInterface();
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(pisi), 0x4000);
    // Changing the engine's answer shows that the pointer was kept: the next call still returns
    // 0x4000, and the gestalt count stays at 3, two failures and one success. These values are
    // compared as addresses and never followed.
    m_host->SetGestalt(0x70697369, 0, 0x8000);
    EXPECT_EQ(GetPISIInterface(), pisi);
    EXPECT_EQ(m_host->EventsNamed("DAE FicGestalt").size(), 3u);

    // Starts out as something other than null, so the check below proves that a failing call
    // clears the result.
    IACFUnknown* unknown = reinterpret_cast<IACFUnknown*>(&pisi);
    EXPECT_EQ(CallFicGetDAEIACFUnknown(&unknown), -1);
    EXPECT_EQ(unknown, nullptr);
}

} // namespace
