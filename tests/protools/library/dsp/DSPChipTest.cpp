/*
 * Runs the chip objects of the DSP layer against a scripted DSI, from the choice of a class for a
 * card to the return of chips to the host. The fixture places chip and card records above 4 GiB,
 * puts them in the script, starts the host and then binds and detects the accessors; tests steer
 * answers and read traces through m_script. Host routines are looked up by selector and called
 * with a chip record, and they reach the object whose address is that record's client value, so
 * the object must be attached and made the client first. Requests to a plug-in's Dispatcher come
 * back through the exported function at the end and are kept in globals that each test step
 * clears.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/carbon/MacResources.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/dsp/DSPHostCode.h"
#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/dsp/DSPProcessGroup.h"
#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/dsp/ProcessDSP.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/util/DAEError.h"

namespace
{

// The smallest value that needs a 33rd bit. Adding it to an address leaves the low 32 bits as they
// were, which is why it also serves as the distance between the pages.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Gives a chip's address in the integer form in which the layer passes DSP records, at full
// pointer width.
std::intptr_t RecordOf(const SDsiDSPRecord* chip)
{
    return reinterpret_cast<std::intptr_t>(chip);
}

// Chips and their cards in pages mapped above 4 GiB, each page 4 GiB after the one before, so that
// the chips' records differ only above their low 32 bits: a record cut to 32 bits names the wrong
// chip.
class CHighChips
{
public:
    // Chips 0 and 1 are the pair handed out in the allocation test; chip 2 is the one the fake DSP
    // manager offers.
    static constexpr int kCount = 3;

    // A page that cannot be mapped leaves null in its slots and the loop goes on; Ready() reports
    // it later, since a constructor cannot use the ASSERT macros.
    CHighChips()
    {
        // Without MAP_FIXED the address is only a hint, so the kernel may put a page elsewhere.
        // When the hints are honoured, page 1 lies at 0x5a0100000000, and chips 0 and 1 at
        // 0x5a0000000100 and 0x5a0100000100 share the low word 0x00000100.
        constexpr std::uintptr_t kHint = 0x5a0000000000;
        for (int i = 0; i < kCount; ++i)
        {
            void* want = reinterpret_cast<void*>(kHint + static_cast<std::uintptr_t>(i) * kFourGiB);
            void* page = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // MAP_FAILED is not a null pointer, so it is turned into one here and the later checks
            // need only one test.
            m_pages[i] = page == MAP_FAILED ? nullptr : page;
            if (m_pages[i] == nullptr)
            {
                continue;
            }
            cards[i] = new (m_pages[i]) SDsiCardRecord{};
            // Card and chip share a page: the card record has to fit in the first 256 bytes, and
            // the chip has to end before byte 4096.
            chips[i] = new (static_cast<char*>(m_pages[i]) + 256) SDsiDSPRecord{};
            chips[i]->fCard = cards[i];
            cards[i]->fFirstDSP = chips[i];
            // Type 21 makes the factory choose COnyxChipDSP, which the allocation test relies on.
            cards[i]->fCardType = 21;
            if (i > 0 && chips[i - 1] != nullptr)
            {
                // Each card has a single chip, yet the chips are chained across cards as well, so
                // a walk from chip 0 reaches them all. A gap left by a failed page breaks both
                // chains.
                chips[i - 1]->fNext = chips[i];
                cards[i - 1]->fNext = cards[i];
            }
        }
    }
    ~CHighChips()
    {
        // The records were built by placement new inside these pages, so they go with the mapping
        // and must not be deleted.
        for (void* page : m_pages)
        {
            if (page != nullptr)
            {
                munmap(page, 4096);
            }
        }
    }
    // A copy would unmap the same pages a second time.
    CHighChips(const CHighChips&) = delete;
    CHighChips& operator=(const CHighChips&) = delete;

    // True only if each page was mapped and each chip's address needs more than 32 bits; without
    // that a shortened record could still pass for a whole one.
    bool Ready() const
    {
        for (int i = 0; i < kCount; ++i)
        {
            if (chips[i] == nullptr || static_cast<std::uint64_t>(RecordOf(chips[i])) < kFourGiB)
            {
                return false;
            }
        }
        return true;
    }
    // Dereferences nothing, but means something only once Ready() holds. It compares chips 0 and 1
    // alone, the two that are in use side by side.
    bool LowWordsAlike() const
    {
        return static_cast<std::uint32_t>(RecordOf(chips[0])) ==
               static_cast<std::uint32_t>(RecordOf(chips[1]));
    }

    SDsiCardRecord* cards[kCount] = {};
    SDsiDSPRecord* chips[kCount] = {};

private:
    void* m_pages[kCount] = {};
};

// A host with cards whose DSI serves the accessors: the layer is in DSI mode.
class DSPChipTest : public HostLibsTest
{
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs with unmapped
    // chips or outside DSI mode, where the traces in m_script would tell nothing. The script names
    // its first card and chip before the host starts.
    void SetUp() override
    {
        ASSERT_TRUE(m_chips.Ready()) << "no pages above 4 GiB";
        m_script.firstCard = m_chips.cards[0];
        m_script.firstDSP = m_chips.chips[0];
        StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        DetectDSIAccessors();
        ASSERT_TRUE(UsesDSIAccessors());
    }

    SDsiDSPRecord* Chip(int i = 0) { return m_chips.chips[i]; }
    // Wipes the traces and also the scripted answers, so shellAnswer, waitAnswer and commandAnswer
    // have to be set after this call. The card, the chip and the first two read words survive.
    void ClearSeen()
    {
        const SFakeDSIScript kept = m_script;
        m_script = {};
        m_script.firstCard = kept.firstCard;
        m_script.firstDSP = kept.firstDSP;
        m_script.readWords[0] = kept.readWords[0];
        m_script.readWords[1] = kept.readWords[1];
    }

    // As a member of the fixture it is built before SetUp and destroyed after TearDown, so the
    // records stay mapped through both.
    CHighChips m_chips;
};

// Each row gives the factory one card type, chip index and core type. The neighbouring rows show
// the borders: on card 28 index 2 is accepted, index 3 is refused, and index 3 with bit 9 set in
// the core type gives C321ChipDSP.
TEST(DSPChipFactoryTest, TheCardChoosesTheClass)
{
    // This test starts no host and works on records on the stack, so accessor state left by an
    // earlier test in the same process must not take part.
    ForgetDSIAccessors();
    const struct
    {
        SInt16 cardType;
        SInt16 index;
        UInt32 coreType;
        const std::type_info* made; // null: refused
    } cases[] = {
        {18, 0, 1u << 9, &typeid(CProcessDSP)}, // card 18 wins over the DSP321 bit
        {21, 0, 0, &typeid(COnyxChipDSP)},
        {26, 5, 0, &typeid(CPrestoChipDSP)},
        {28, 2, 0, &typeid(CPrestoChipDSP)},
        {28, 3, 0, nullptr},
        {28, 3, 1u << 9, &typeid(C321ChipDSP)},
        {31, 3, 0, &typeid(CPrestoChipDSP)},
        {19, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SDsiCardRecord card{};
        card.fCardType = c.cardType;
        SDsiDSPRecord chip{};
        chip.fCard = &card;
        chip.fIndexOnCard = c.index;
        chip.fCoreType = c.coreType;
        if (c.made == nullptr)
        {
            try
            {
                // The expected throw skips both this delete and the failure below; if an object
                // does come back, it is freed before the failure is reported.
                delete GetNewCProcessDSP(RecordOf(&chip));
                ADD_FAILURE() << c.cardType << "/" << c.index;
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "unrecognized card type in GetNewCProcessDSP()");
            }
            continue;
        }
        CProcessDSP* dsp = GetNewCProcessDSP(RecordOf(&chip));
        // typeid of the dereferenced pointer gives the dynamic class; typeid of the pointer itself
        // would be the same for each row.
        EXPECT_EQ(typeid(*dsp), *c.made) << c.cardType << "/" << c.index;
        delete dsp;
    }
}

TEST_F(DSPChipTest, AttachMakesTheShellAndKeepsTheInfoRecordAsData)
{
    // The pattern makes a stray write visible in the comparison at the end. Only bytes 32 to 35
    // get a value of their own, the one GetInfoWordA must return.
    std::memset(Chip()->fInfo, 0xA5, sizeof Chip()->fInfo);
    const SInt32 wordA = 0x01020304;
    std::memcpy(Chip()->fInfo + 32, &wordA, 4);
    COnyxChipDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    EXPECT_TRUE(dsp.IsInDSIMode());
    EXPECT_EQ(dsp.GetDSPRecord(), RecordOf(Chip())) << "the whole record, above 4 GiB";
    EXPECT_EQ(dsp.GetInfoWordA(), wordA);
    EXPECT_EQ(dsp.GetHostPort(), nullptr) << "no register block in DSI mode";
    SDsiShellRecord* shell = dsp.GetShell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->fShellID, 0x44696769);
    EXPECT_EQ(shell->fIsStandard, 1);
    // The shell record carries the look-up function by which the host gets routines from
    // selectors; later tests call the same function directly.
    EXPECT_EQ(shell->fHostCodeHandler, reinterpret_cast<void*>(&DSPHostCodeHandler));
    EXPECT_EQ(shell->fMaxLocation, 0);
    EXPECT_NE(dsp.GetCriticalSection(), 0);

    // Host flags travel through the DSI's host bits.
    dsp.SetHF1();
    EXPECT_TRUE(dsp.GetHF1());
    EXPECT_EQ(m_script.hostBits, 1u << kHostBitHF1);
    dsp.ClearHF1();
    EXPECT_FALSE(dsp.GetHF1());

    // The info record is untouched by anything the object did.
    UInt8 expected[78];
    std::memset(expected, 0xA5, sizeof expected);
    std::memcpy(expected + 32, &wordA, 4);
    EXPECT_EQ(std::memcmp(Chip()->fInfo, expected, sizeof expected), 0);
}

TEST_F(DSPChipTest, LoadingTheCodeMakesTheObjectTheChipsClient)
{
    // The only code resource has id 7, so asking for id 8 further down must fail.
    CTestBundleOnDisk bundle({{FourChars("SACD"), 7, {1, 2, 3, 4}, ""}});
    ASSERT_NE(bundle.Bundle(), nullptr);
    // The current resource file is shared by the whole process. Loading has to put it back both
    // after success and after the exception, hence the two comparisons.
    const SInt16 before = CurResFile();
    CProcessDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    dsp.LoadDSPCode(bundle.Bundle(), 7);
    // The client value is the object's own address, and the host routines turn it back into the
    // object. It must therefore not outlive the object, which is why detaching has to clear it.
    EXPECT_EQ(Chip()->fClientValue, reinterpret_cast<std::intptr_t>(&dsp));
    EXPECT_EQ(Chip()->fShell, dsp.GetShell());
    EXPECT_EQ(dsp.GetShell()->fDSPCode, nullptr) << "no pointer to the released code is kept";
    EXPECT_EQ(CurResFile(), before);

    try
    {
        dsp.LoadDSPCode(bundle.Bundle(), 8);
        ADD_FAILURE() << "no code resource 8";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), kDSPErrNoCodeResource);
    }
    EXPECT_EQ(CurResFile(), before);

    dsp.DetachDSP();
    EXPECT_EQ(Chip()->fClientValue, 0);
    EXPECT_EQ(Chip()->fShell, nullptr) << "the host's first shell again";
}

TEST_F(DSPChipTest, HostCommandsWordsAndMessages)
{
    // Host command 5 as the DSI sees it, by class.
    const struct
    {
        CProcessDSP* dsp;
        UInt16 command;
    } commands[] = {
        {new CProcessDSP(), 23},
        {new COnyxChipDSP(), 126},
        {new CPrestoChipDSP(), 158},
        {new C321ChipDSP(), 63},
    };
    // The class decides how a host command number is translated: CProcessDSP adds 18, so 5 becomes
    // 23. The objects made in the table are deleted at the end of each turn, which the EXPECT
    // macros do not prevent.
    for (const auto& c : commands)
    {
        c.dsp->AttachDSP(RecordOf(Chip()));
        // Cleared after attaching, so that the trace holds only the command under test.
        ClearSeen();
        EXPECT_EQ(c.dsp->DoHostCommand(5), 0);
        EXPECT_EQ(m_script.lastCommand, c.command) << typeid(*c.dsp).name();
        delete c.dsp;
    }

    COnyxChipDSP onyx;
    onyx.AttachDSP(RecordOf(Chip()));
    ClearSeen();
    // A 24-bit word with its top bit set: 0x800001 is 8388609, and less 0x1000000 that is
    // -8388607.
    m_script.readWords[0] = 0x800001;
    EXPECT_EQ(onyx.GetLoLong(), -8388607) << "sign-extended from bit 23";
    EXPECT_EQ(m_script.waitedBit, 0) << "waits for receive ready";
    EXPECT_EQ(onyx.SendLoLong(0x123456), 0);
    EXPECT_EQ(m_script.sent[0], 0x123456);

    CProcessDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    ClearSeen();
    dsp.PostMessage1(2, -3, 4, 5);
    // Host command 13, raised by 18, goes out as 31. The words sent are the message number and
    // then the arguments, the last one offset by 0xFFC0: 5 + 65472 = 65477.
    EXPECT_EQ(m_script.lastCommand, 13 + 18);
    const std::vector<SInt32> posted(m_script.sent, m_script.sent + m_script.sentCount);
    EXPECT_EQ(posted, (std::vector<SInt32>{1, 2, -3, 4, 5 + 0xFFC0}));

    ClearSeen();
    m_script.readWords[0] = 42;
    EXPECT_EQ(dsp.QueryMessage12(), 42);
    const std::vector<SInt32> asked(m_script.sent, m_script.sent + m_script.sentCount);
    EXPECT_EQ(asked, (std::vector<SInt32>{12, -1, -1}));

    ClearSeen();
    // PostMessage11 first asks message 12 and takes -1 as no answer from the shell. It then gives
    // up, so the three words sent are 12, -1, -1 and nothing of message 11 follows.
    m_script.readWords[0] = -1;
    EXPECT_EQ(dsp.PostMessage11(0x12345678, 2, 3), kDSPErrNoShellAnswer);
    EXPECT_EQ(m_script.sentCount, 3) << "only message 12 went";

    SInt32 out = 0;
    EXPECT_EQ(dsp.QueryMessage15Pair(true, 1, -1, &out), 1);
    ClearSeen();
    // The time comes in two reads, the top 8 bits and then the low 24: 0x12 shifted up by 24 and
    // joined with 0x345678 is 0x12345678.
    m_script.readWords[0] = 0x12;
    m_script.readWords[1] = 0x345678;
    EXPECT_EQ(dsp.GetCurrentTimeOfDay(&out), 0);
    EXPECT_EQ(out, 0x12345678);

    // A state block smaller than its count of words is refused before anything is sent.
    Handle small = NewHandle(8);
    ClearSeen();
    // Eight bytes hold two words of four. A count of 3 would need twelve and is refused, as is a
    // null handle with a count of 1, while a count of 2 just fits.
    EXPECT_EQ(dsp.SetStateData(small, 3, small, 0, 0, 0, 0, 0, 0), kDSPErrStateMemory);
    EXPECT_EQ(dsp.SetStateData(small, 2, nullptr, 1, 0, 0, 0, 0, 0), kDSPErrStateMemory);
    EXPECT_EQ(m_script.sentCount, 0);
    EXPECT_EQ(dsp.SetStateData(small, 2, small, 2, 0, 0, 0, 0, 0), 0);
    DisposeHandle(small);
}

// A chip that never gets ready: every exchange reports the time-out, none claims success.
TEST_F(DSPChipTest, AChipThatDoesNotAnswerReportsATimeOut)
{
    CProcessDSP process;
    process.AttachDSP(RecordOf(Chip()));
    COnyxChipDSP onyx;
    onyx.AttachDSP(RecordOf(Chip()));
    // Set once both objects are attached, so that only the exchanges below meet the time-out.
    m_script.waitAnswer = static_cast<SInt16>(kDSPErrTimedOut);
    EXPECT_EQ(process.DoHostCommandWhenReady(3), kDSPErrTimedOut);
    EXPECT_EQ(onyx.DoHostCommandWhenReady(3), kDSPErrTimedOut);
    EXPECT_EQ(onyx.WaitStatusBits(1), kDSPErrTimedOut);
    EXPECT_EQ(onyx.SendLoLong(1), kDSPErrTimedOut);
    // The return value is the word itself, so a time-out shows here as -1 and not as the error
    // code.
    EXPECT_EQ(onyx.GetLoLong(), -1);
    // Starting at 7 proves that a failed SendMessage writes -1 into the replies instead of leaving
    // them as they were.
    SInt32 replies[2] = {7, 7};
    EXPECT_EQ(process.SendMessage(13, 2, replies, 1, 2), kDSPErrTimedOut);
    EXPECT_EQ(replies[0], -1);
    EXPECT_EQ(replies[1], -1);
    EXPECT_EQ(process.QueryMessage12(), -1);
    // From here the waits succeed and the command itself fails, which is a separate path to the
    // same error.
    m_script.waitAnswer = 0;
    m_script.commandAnswer = static_cast<SInt16>(kDSPErrTimedOut);
    EXPECT_EQ(process.DoHostCommand(3), kDSPErrTimedOut);
    EXPECT_EQ(process.SInitShell(), kDSPErrTimedOut);
    EXPECT_EQ(onyx.DoHostCommand(3), kDSPErrTimedOut);
}

// --- the host's ways in ----------------------------------------------------------------------------------

template <typename R, typename... A> R CallRoutine(SInt16 selector, A... args)
{
    // A selector outside the known range gives null, which is not checked here, so callers must
    // pass a valid one.
    void* routine = DSPHostCodeHandler(selector);
    // The signature is deduced from the arguments, so their types must match the routine exactly:
    // SInt16{9} for 262, but SInt32 values for 256. The compiler cannot notice a mismatch, and
    // such a call is undefined.
    return reinterpret_cast<R (*)(A...)>(routine)(args...);
}

// Holds copies in order of arrival, so a record can still be read after the call that passed it
// has ended.
std::vector<SDispatcherRecord> g_dispatched;
// The answer to each request except the choice of a routine.
std::intptr_t g_dispatcherAnswer = 0;

// Choose requests go on to the library's Dispatcher, because their answer is the routine's
// address. If they were given g_dispatcherAnswer, a scripted -9 would be taken for a function
// pointer.
std::intptr_t RecordingDispatcher(SDispatcherRecord* record)
{
    g_dispatched.push_back(*record);
    return record->fRequest == kDispatcherChooseRoutine ? Dispatcher(record) : g_dispatcherAnswer;
}

// A bundle whose executable is the fixture that forwards its "Dispatcher" to this program.
class CDispatcherBundle
{
public:
    CDispatcherBundle()
    {
        const std::string path = std::string(TESSELLAR_FIXTURES_DIR) + "/protools_dispatcher/DispatcherFixture.so";
        // The path names the executable file itself, so the directory flag is false. The URL comes
        // from a Create function and is released here; the bundle is held until the destructor.
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const std::uint8_t*>(path.c_str()), static_cast<CFIndex>(path.size()), false);
        m_bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
    }
    // CFRelease must not be given null, which is what m_bundle holds if the bundle could not be
    // created.
    ~CDispatcherBundle()
    {
        if (m_bundle != nullptr)
        {
            CFRelease(m_bundle);
        }
    }
    // A copy would release the same bundle twice.
    CDispatcherBundle(const CDispatcherBundle&) = delete;
    CDispatcherBundle& operator=(const CDispatcherBundle&) = delete;
    CFBundleRef Get() const { return m_bundle; }

private:
    CFBundleRef m_bundle = nullptr;
};

TEST_F(DSPChipTest, HostCodeRoutinesReachTheChipsClient)
{
    // The selectors run from 256 to 273; the neighbours on either side have no routine.
    EXPECT_EQ(DSPHostCodeHandler(255), nullptr);
    EXPECT_EQ(DSPHostCodeHandler(274), nullptr);
    void* own = DSPHostCodeHandler(256);
    ASSERT_NE(own, nullptr);

    // No client yet: the accessor's answer, 0, and nothing reaches the DSI.
    ClearSeen();
    EXPECT_EQ((CallRoutine<SInt32>(256, Chip(), SInt32{1}, SInt32{2})), 0);
    EXPECT_EQ((CallRoutine<SInt32>(262, Chip(), SInt16{1})), 0);
    EXPECT_EQ((CallRoutine<SInt32>(268, Chip())), 0) << "no client, no Dispatcher";
    EXPECT_EQ(m_script.lastShellOperation, nullptr);
    EXPECT_EQ(CDSPGetLoLong(Chip()), 0);
    EXPECT_EQ(CDSPGetLoLong(nullptr), 0);
    CDSPDoHostCommand(Chip(), 5);
    CDSPDoHostCommand(nullptr, 5);
    EXPECT_EQ(m_script.lastCommand, 0);

    CProcessDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    // Makes the object the client by hand, as LoadDSPCode would, but without needing a code
    // resource.
    DspSetClientValue(Chip(), reinterpret_cast<std::intptr_t>(&dsp));
    // Each routine with the arguments the host passes it.
    using SInt32Args = std::vector<SInt32>;
    const struct
    {
        SInt16 selector;
        const char* operation;
        SInt32Args args;
    } routines[] = {
        {256, "SGetXWord", {1, 2}},        {257, "SGetYWord", {3, 4}},       {258, "SGetPWord", {5, 6}},
        {259, "SChangeXBits", {1, 2, 3}},  {260, "SChangeYBits", {4, 5, 6}}, {261, "SChangePBits", {7, 8, 9}},
        {263, "SSetLeftRightBit", {1}},    {264, "SGetControlLatch", {2}},   {265, "SSetControlLatch", {3}},
        {269, "SResumeShell", {}},         {270, "SSetInputDelay", {4}},     {271, "SSetOutputDelay", {5}},
        {272, "SUpdateDSPPeripheral", {}},
    };
    for (const auto& r : routines)
    {
        ClearSeen();
        // An arbitrary value that has to come back unchanged from the DSI through the object and
        // the routine. It is set on each turn because ClearSeen resets it.
        m_script.shellAnswer = -33;
        const SInt32Args& a = r.args;
        SInt32 answer = 0;
        // The signature is fixed at compile time, so each number of arguments needs its own call;
        // the default branch serves the rows with three.
        switch (a.size())
        {
        case 0:
            answer = CallRoutine<SInt32>(r.selector, Chip());
            break;
        case 1:
            answer = CallRoutine<SInt32>(r.selector, Chip(), a[0]);
            break;
        case 2:
            answer = CallRoutine<SInt32>(r.selector, Chip(), a[0], a[1]);
            break;
        default:
            answer = CallRoutine<SInt32>(r.selector, Chip(), a[0], a[1], a[2]);
            break;
        }
        EXPECT_EQ(answer, -33) << r.selector;
        ASSERT_NE(m_script.lastShellOperation, nullptr) << r.selector;
        EXPECT_STREQ(m_script.lastShellOperation, r.operation);
        EXPECT_EQ(m_script.lastShellDSP, Chip()) << r.selector;
        SInt32Args seen(m_script.lastShellArgs, m_script.lastShellArgs + a.size());
        EXPECT_EQ(seen, a) << r.selector;
    }
    ClearSeen();
    // Routine 262 takes a 16-bit argument, so it cannot go through the table, which passes 32-bit
    // ones.
    EXPECT_EQ((CallRoutine<SInt32>(262, Chip(), SInt16{9})), 0);
    EXPECT_STREQ(m_script.lastShellOperation, "SExecute");
    EXPECT_EQ(m_script.lastShellArgs[0], 9);
    // Init and start are the shell code's own host commands; code information goes to the DSI
    // without a group.
    ClearSeen();
    // Host commands 0 and 1 appear as 18 and 19 after CProcessDSP adds its 18.
    EXPECT_EQ((CallRoutine<SInt32>(266, Chip())), 0);
    EXPECT_EQ(m_script.lastCommand, 0 + 18);
    EXPECT_EQ((CallRoutine<SInt32>(267, Chip())), 0);
    EXPECT_EQ(m_script.lastCommand, 1 + 18);
    SInt16 info = 0;
    EXPECT_EQ((CallRoutine<SInt32>(273, Chip(), SInt16{4}, reinterpret_cast<std::intptr_t>(&info))), 0);
    EXPECT_STREQ(m_script.lastShellOperation, "SGetDSPCodeInfo");

    // The exported commands.
    ClearSeen();
    // The exported commands find the object through the client value too, so 5 arrives as 23.
    CDSPDoHostCommand(Chip(), 5);
    EXPECT_EQ(m_script.lastCommand, 5 + 18);
    CDSPSendLoLong(Chip(), 0x777);
    EXPECT_EQ(m_script.sent[0], 0x777);
    m_script.readWords[0] = -5;
    EXPECT_EQ(CDSPGetLoLong(Chip()), -5);
}

TEST_F(DSPChipTest, TheBundlesDispatcherIsAskedAroundTheShell)
{
    CProcessDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    DspSetClientValue(Chip(), reinterpret_cast<std::intptr_t>(&dsp));
    // Fetched before the recording bundle is installed, to compare with the routine that comes
    // back through it.
    void* own = DSPHostCodeHandler(256);

    // The bundle's own Dispatcher keeps the routine and lets the shell go on.
    SDispatcherRecord choose{};
    choose.fCommand = 1;
    choose.fRequest = kDispatcherChooseRoutine;
    choose.fChoose.fSelector = 256;
    choose.fChoose.fRoutine = own;
    EXPECT_EQ(Dispatcher(&choose), reinterpret_cast<std::intptr_t>(own));
    choose.fRequest = kDispatcherBeforeInitShell;
    EXPECT_EQ(Dispatcher(&choose), 0);
    EXPECT_EQ(Dispatcher(nullptr), 0);

    // From here the plug-in's bundle is one whose Dispatcher records what it is asked.
    g_dispatched.clear();
    g_dispatcherAnswer = 0;
    CDispatcherBundle bundle;
    ASSERT_NE(bundle.Get(), nullptr);
    CScopedPlugIn plugIn(bundle.Get(), new CTestGroup());
    ASSERT_EQ(plugIn.result, 0);
    EXPECT_EQ(DSPHostCodeHandler(256), own);
    // Looking up a routine is itself a request to the Dispatcher, so a single look-up leaves one
    // record.
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].fChoose.fSelector, 256);

    // A Dispatcher that objects before init: its answer, and the shell is not started.
    g_dispatched.clear();
    g_dispatcherAnswer = -9;
    ClearSeen();
    EXPECT_EQ((CallRoutine<SInt32>(266, Chip())), -9);
    EXPECT_EQ(m_script.lastCommand, 0) << "the client was not asked";
    // Record 0 is the look-up made by CallRoutine, and record 1 is the request made by routine 266
    // itself.
    ASSERT_EQ(g_dispatched.size(), 2u);
    EXPECT_EQ(g_dispatched[1].fRequest, kDispatcherBeforeInitShell);
    SDsiDSPRecord* told = g_dispatched[1].fShell.fDSP; // a packed field: read, not bound
    EXPECT_EQ(told, Chip()) << "the whole record";

    // After pause: the client first, then the Dispatcher's answer.
    g_dispatched.clear();
    ClearSeen();
    EXPECT_EQ((CallRoutine<SInt32>(268, Chip())), -9);
    EXPECT_STREQ(m_script.lastShellOperation, "SPauseShell");
    // The pause now fails in the DSI, so -4 wins over the Dispatcher's -9 and no request follows
    // it. That is why three records are left and not four.
    m_script.shellAnswer = -4;
    EXPECT_EQ((CallRoutine<SInt32>(268, Chip())), -4) << "a failed pause is answered at once";
    // Each look-up of a routine asks the Dispatcher too: choose, after pause, choose.
    ASSERT_EQ(g_dispatched.size(), 3u);
    EXPECT_EQ(g_dispatched[1].fRequest, kDispatcherAfterPauseShell);
    EXPECT_EQ(g_dispatched[2].fRequest, kDispatcherChooseRoutine);
}

TEST(DSPDispatcherRecordTest, LayoutIsPackedInTwos)
{
    unsigned char bytes[sizeof(SDispatcherRecord)] = {};
    auto* record = reinterpret_cast<SDispatcherRecord*>(bytes);
    record->fCommand = 1;
    record->fRequest = 2;
    record->fChoose.fSelector = 0x0102;
    void* routine = reinterpret_cast<void*>(std::uintptr_t{0x1122334455667788});
    // The routine follows the two-byte selector at byte 10. Natural alignment would put it at 16,
    // so reading back the same pointer proves the packing.
    std::memcpy(bytes + 10, &routine, sizeof routine);
    void* read = record->fChoose.fRoutine;
    EXPECT_EQ(read, routine);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 2);
    // The low byte of 0x0102 comes first, as on a little-endian machine.
    EXPECT_EQ(bytes[8], 0x02);
    EXPECT_EQ(bytes[9], 0x01);
    // With 8-byte pointers this is 20, a size that alignment to eight would not allow.
    EXPECT_EQ(sizeof(SDispatcherRecord), 8 + sizeof(void*) + 4);
}

// --- allocation of a DSP for a new instance -----------------------------------------------------------

class CAllocProcess : public CDSPProcess
{
public:
    SInt32 GetInputCount(SInt16* count) override
    {
        *count = 1;
        return 0;
    }
    SInt32 GetOutputCount(SInt16* count) override
    {
        *count = 1;
        return 0;
    }
};

class CAllocType : public CDSPProcessType
{
public:
    SInt32 GetInputChannelCount(SInt32, SInt16* count) override
    {
        *count = 1;
        return 0;
    }
    SInt32 GetOutputChannelCount(SInt32, SInt16* count) override
    {
        *count = 1;
        return 0;
    }
    // The type offers no named resources, which a null pointer tells.
    std::unique_ptr<std::vector<UInt8>> LoadNamedResource(OSType) override { return nullptr; }
    CDSPProcess* CreateProcessObject() override { return new CAllocProcess(); }
    // Null if the id has no instance or the instance is not a CDSPProcess.
    CDSPProcess* Instance(SInt32 id) const { return dynamic_cast<CDSPProcess*>(FindInstance(id)); }
};

// The host hands out the DSPs of its queue (0: none is free) and takes them back.
class CAllocGroup : public CDSPProcessGroup
{
public:
    SInt32 GetProductName(char* name, SInt32 maxLength) override
    {
        // strncpy fills the rest of the buffer with zeros; the name is terminated as long as
        // maxLength is at least 6.
        std::strncpy(name, "Chips", static_cast<std::size_t>(maxLength));
        return 0;
    }
    SInt32 GetTypeIdentity(SInt32, UInt32* manufacturerID, UInt32* productID, UInt32* typeID) override
    {
        *manufacturerID = *productID = *typeID = 0;
        return 0;
    }
    void CreateTypes() override
    {
        // The pointer is kept so that tests can reach the type; it is null until this has run, so
        // they read it only after the plug-in has started.
        type = new CAllocType();
        AddProcessType(type);
    }
    // The result is 0 even when the queue is empty; only a zero record tells that no DSP is free.
    SInt32 HostMessage10(std::intptr_t* record, SInt32* driverType, SInt16, SInt16, SInt16, SInt16) override
    {
        *record = 0;
        *driverType = 0;
        if (!queue.empty())
        {
            *record = queue.front();
            queue.erase(queue.begin());
            *driverType = 61072;
        }
        return 0;
    }
    SInt32 HostMessage11(std::intptr_t record, SInt32) override
    {
        // Kept in order and at full width, so that a shortened record would fail the comparison.
        returned.push_back(record);
        return 0;
    }

    CAllocType* type = nullptr;
    std::vector<std::intptr_t> queue;
    std::vector<std::intptr_t> returned;
};

TEST_F(DSPChipTest, ANewInstanceGetsAWholeDSPUntilNoneIsFree)
{
    // Other spacing is no failure: the kernel may ignore the hints. The test then still covers
    // records above 4 GiB, but not two chips with equal low words.
    if (!m_chips.LowWordsAlike())
    {
        std::printf("note: the pages are not 4 GiB apart; the records are still above 4 GiB\n");
    }
    CTestBundleOnDisk bundle({{FourChars("SACD"), 0, {1, 2, 3, 4}, ""}});
    auto* group = new CAllocGroup();
    // The closing 0 makes the third request find no free DSP.
    group->queue = {RecordOf(Chip(0)), RecordOf(Chip(1)), 0};
    CScopedPlugIn plugIn(bundle.Bundle(), group);
    ASSERT_EQ(plugIn.result, 0);
    group->SetHostCallback(ProToolsStandIn::CProToolsHost::HostCallback());
    CAllocType& type = *group->type;

    CDSP* first = nullptr;
    CDSP* second = nullptr;
    ASSERT_EQ(type.GetDSPForNewInstanceFace(&first), 0);
    ASSERT_EQ(type.GetDSPForNewInstanceFace(&second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetDSPRecord(), RecordOf(Chip(0)));
    EXPECT_EQ(second->GetDSPRecord(), RecordOf(Chip(1)));
    EXPECT_EQ(typeid(*first), typeid(COnyxChipDSP));
    // Each chip's shell is loaded with its object as the client, named by the whole pointer.
    EXPECT_EQ(Chip(0)->fClientValue, reinterpret_cast<std::intptr_t>(first));
    EXPECT_EQ(Chip(1)->fClientValue, reinterpret_cast<std::intptr_t>(second));
    EXPECT_EQ(Chip(0)->fShell, first->GetShell());
    EXPECT_EQ(m_host->EventsNamed("message 13").size(), 2u) << "each shell announced";
    EXPECT_EQ(*group->GetDSPObjectList(), (std::vector<CDSP*>{first, second}));
    EXPECT_EQ(*group->GetAllocatedRecordList(),
              (std::vector<std::intptr_t>{RecordOf(Chip(0)), RecordOf(Chip(1))}));

    // None free: refused, and nothing changes.
    CDSP* none = reinterpret_cast<CDSP*>(1);
    EXPECT_EQ(type.GetDSPForNewInstanceFace(&none), -7077);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(group->GetDSPObjectList()->size(), 2u);

    // Two processes, one on each chip: each is the first of its type on its chip.
    SInt32 a = 0;
    SInt32 b = 0;
    ASSERT_EQ(type.CreateInstance(&a), 0);
    ASSERT_EQ(type.CreateInstance(&b), 0);
    CDSPProcess* onFirst = type.Instance(a);
    CDSPProcess* onSecond = type.Instance(b);
    ASSERT_EQ(onFirst->AttachToDSPFace(first), 0);
    ASSERT_EQ(onSecond->AttachToDSPFace(second), 0);
    EXPECT_EQ(onFirst->GetAttachedDSPRecord(), RecordOf(Chip(0)));
    EXPECT_EQ(onSecond->GetDSPRefB(), RecordOf(Chip(1)));
    // The index counts from 1 among the processes of this type on the same chip. If only the low
    // 32 bits were compared, the second process would seem to share the first chip and get 2.
    EXPECT_EQ(onFirst->GetIndexOnDSP(), 1);
    EXPECT_EQ(onSecond->GetIndexOnDSP(), 1) << "another chip, even with the same low 32 bits";

    // The shell asks the group for its code information through routine 273.
    SInt16 usage = 0;
    EXPECT_EQ((CallRoutine<SInt32>(273, Chip(0), SInt16{4}, reinterpret_cast<std::intptr_t>(&usage))), 0);
    EXPECT_EQ(usage, 100);
    char name[17] = {};
    EXPECT_EQ((CallRoutine<SInt32>(273, Chip(0), SInt16{1}, reinterpret_cast<std::intptr_t>(name))), 0);
    EXPECT_STREQ(name, "Chips");
    EXPECT_EQ((CallRoutine<SInt32>(273, Chip(0), SInt16{2}, reinterpret_cast<std::intptr_t>(name))), -1);

    // A used DSP is kept; once free it goes back to the host whole.
    EXPECT_EQ(type.ReleaseDSPFace(first), 0);
    EXPECT_EQ(group->GetDSPObjectList()->size(), 2u);
    ASSERT_EQ(onFirst->DetachFromDSP(), 0);
    ASSERT_EQ(onSecond->DetachFromDSP(), 0);
    EXPECT_EQ(type.ReleaseDSPFace(first), 0);
    EXPECT_EQ(type.ReleaseDSPFace(second), 0);
    EXPECT_EQ(group->returned, (std::vector<std::intptr_t>{RecordOf(Chip(0)), RecordOf(Chip(1))}));
    EXPECT_EQ(Chip(0)->fClientValue, 0);
    EXPECT_TRUE(group->GetDSPObjectList()->empty());
    EXPECT_TRUE(group->GetAllocatedRecordList()->empty());
}

TEST_F(DSPChipTest, TheDSPManagersRecordsAreKeptWhole)
{
    const SInt32 cycles = 1000000;
    // Byte 68 of the info record is where ReadDSPInfoWord finds its word.
    std::memcpy(Chip(2)->fInfo + 68, &cycles, 4);
    auto scriptRecord =
        FakeLibraryEntry<FakeDSPManagerRecordProc>(kFicDSPManagerIdentifier, kFakeDSPManagerRecordEntry);
    ASSERT_NE(scriptRecord, nullptr);
    // Makes the fake DSP manager offer chip 2 as its record.
    scriptRecord(RecordOf(Chip(2)));
    CTestBundleOnDisk bundle({{FourChars("STR "), 128, {1, 'x'}, ""}});
    auto* group = new CAllocGroup();
    CScopedPlugIn plugIn(bundle.Bundle(), group);
    ASSERT_EQ(plugIn.result, 0);
    CAllocType& type = *group->type;

    EXPECT_EQ(group->ReadDSPInfoWord(RecordOf(Chip(2))), cycles);
    std::intptr_t record = 0;
    EXPECT_EQ(type.AcquireDSPRecord(&record), 0);
    EXPECT_EQ(record, RecordOf(Chip(2)));
    EXPECT_EQ(*group->GetManagedRecordList(), std::vector<std::intptr_t>{RecordOf(Chip(2))});
    // No process uses the record, so it goes back to the DSP manager: one release event, and the
    // managed list is empty.
    EXPECT_EQ(type.ReleaseRecordIfUnassigned(record), 0);
    EXPECT_EQ(m_host->EventsNamed("DSPManager ReleaseRecord").size(), 1u);
    EXPECT_TRUE(group->GetManagedRecordList()->empty());
    // The fake library must not keep the address of chip 2, whose page is unmapped with the
    // fixture.
    scriptRecord(1);
}

// A chip object whose word read fails and whose code information throws.
class CFailingDSP : public CProcessDSP
{
public:
    // The code in this exception must come back as the routine's answer, -55.
    SInt16 SGetXWord(SInt32, SInt32) override { throw CDAEError(-55); }
    // This exception carries no code, so the routine has to answer -1 in its place.
    SInt16 SGetDSPCodeInfo(SInt16, std::intptr_t) override { throw std::runtime_error("no information"); }
};

TEST_F(DSPChipTest, WordRoutinesRunInsideTheGroupLockAndThrowNothing)
{
    CTestBundleOnDisk bundle({{FourChars("STR "), 128, {1, 'x'}, ""}});
    auto* group = new CAllocGroup();
    CScopedPlugIn plugIn(bundle.Bundle(), group);
    ASSERT_EQ(plugIn.result, 0);
    const std::int32_t level = GetHostCallLockLevel();
    // At level 0 the group lock is not taken, and the counts below would each be off.
    ASSERT_NE(level, 0);
    CFailingDSP dsp;
    dsp.AttachDSP(RecordOf(Chip()));
    DspSetClientValue(Chip(), reinterpret_cast<std::intptr_t>(&dsp));
    const auto count = [&](const char* what) { return m_host->EventsNamed(what).size(); };
    // Counts the critical sections entered while the call runs, by comparing the host's event log
    // before and after, and checks that as many were left, including when the operation throws.
    const auto entersDuring = [&](auto call)
    {
        const std::size_t before = count("DAE FicEnterCriticalSection");
        const std::size_t leftBefore = count("DAE FicLeaveCriticalSection");
        call();
        const std::size_t entered = count("DAE FicEnterCriticalSection") - before;
        EXPECT_EQ(count("DAE FicLeaveCriticalSection") - leftBefore, entered) << "every lock left";
        return entered;
    };

    EXPECT_EQ(entersDuring([&] { EXPECT_EQ((CallRoutine<SInt32>(257, Chip(), SInt32{1}, SInt32{2})), 0); }),
              2u)
        << "the group lock around the chip's exchange";
    EXPECT_EQ(entersDuring([&] { CallRoutine<SInt32>(263, Chip(), SInt32{1}); }), 1u) << "the exchange alone";
    // CFailingDSP throws before it reaches the chip, so there is no exchange to lock and the one
    // entry is the group lock.
    EXPECT_EQ(entersDuring([&] { EXPECT_EQ((CallRoutine<SInt32>(256, Chip(), SInt32{1}, SInt32{2})), -55); }),
              1u)
        << "a failing operation answers its code, the group lock is left";
    EXPECT_EQ((CallRoutine<SInt32>(273, Chip(), SInt16{1}, std::intptr_t{0})), -1);

    SetHostCallLockLevel(0);
    EXPECT_EQ(entersDuring([&] { CallRoutine<SInt32>(257, Chip(), SInt32{1}, SInt32{2}); }), 1u)
        << "no group lock at level 0";
    // The level is global, so it is put back for the code that runs after this.
    SetHostCallLockLevel(level);
    // dsp is declared after plugIn and so destroyed before it; the chip must not still name it
    // while the plug-in is taken down.
    DspSetClientValue(Chip(), 0);
}

class CStuckDSP : public CProcessDSP
{
public:
    void DetachDSP() override
    {
        // Counted before the throw, so that a failed attempt shows as well.
        ++detaches;
        throw CDAEError(-2802);
    }
    int detaches = 0;
};

TEST_F(DSPChipTest, TerminationGoesOnPastAChipThatWillNotDetach)
{
    CAllocGroup group;
    ASSERT_EQ(group.Initialize(), 0);
    // Both objects refuse to detach, so a count of 1 on the second proves that the first exception
    // did not end the loop.
    CStuckDSP stuck;
    CStuckDSP next;
    *group.GetDSPObjectList() = {&stuck, &next};
    EXPECT_NO_THROW(group.Terminate());
    EXPECT_EQ(stuck.detaches, 1);
    EXPECT_EQ(next.detaches, 1);
    // The list itself is gone after Terminate, so a pointer to it taken earlier must not be used.
    EXPECT_EQ(group.GetDSPObjectList(), nullptr);
}

} // namespace

// What the fixture bundle's Dispatcher hands over (this program exports it).
extern "C" std::intptr_t TessellarTestDispatcher(SDispatcherRecord* record);
// Stands outside the unnamed namespace, which would hide it from other modules, and has C linkage
// so that its exported name is unmangled.
extern "C" std::intptr_t TessellarTestDispatcher(SDispatcherRecord* record)
{
    return RecordingDispatcher(record);
}
