/*
 * Tests a process group against a simulated host: how it orders and looks up its types, opens and
 * closes the bundle's resource file, starts and stops the engine's server with the instances, and
 * answers the host's numbered routines. Most tests call Open, which makes a group from the given
 * types and loads it as a plug-in, then drive that group directly or through a routine fetched by
 * selector. The checks read return codes, the static state of CProcessGroup and the host's event
 * log. Resource file depth, server and serial number are shared by the whole process, so each test
 * has to close what it opens. The last part defines an effect with one meter and one extra bus to
 * follow values out to the host.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacResources.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/process/AOSInfo.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/util/DAEError.h"

using ProToolsStandIn::CProToolsHost;
using ProToolsStandIn::SHostOptions;

namespace
{

// Turns a thrown CDAEError into its code, so that throwing calls can be compared like returning
// ones. The callable's own result is not seen: 0 means only that nothing was thrown. Other
// exceptions pass through and fail the test.
SInt32 GroupCallCode(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    return 0;
}

// Lets resource contents be written as plain integers without a cast for each byte. Values are
// narrowed to eight bits, so they should stay within 0 to 255.
std::vector<UInt8> ResourceBytes(std::initializer_list<int> values)
{
    std::vector<UInt8> bytes;
    for (int v : values)
    {
        bytes.push_back(static_cast<UInt8>(v));
    }
    return bytes;
}

// The host, a plug-in bundle with a resource file, and a group made current on it.
class ProcessGroupTest : public ::testing::Test
{
protected:
    // The options are handed on because the host is built before a derived fixture's own members
    // exist.
    explicit ProcessGroupTest(const SHostOptions& options = {}) : m_host(options) {}

    // Loads a group holding these types, which must be heap objects as the group keeps the
    // pointers after this call. Returns void because the fatal assertion needs it.
    void Open(std::vector<CProcessType*> types)
    {
        m_group = new CTestProcessGroup();
        // The types have to be in place before the plug-in is made, since loading is when the
        // group takes them in.
        m_group->typesToAdd = std::move(types);
        m_plugIn = std::make_unique<CScopedPlugIn>(m_bundle.Bundle(), m_group);
        ASSERT_EQ(m_plugIn->result, 0);
        // Drops the events of loading, so a test's log starts with its own calls.
        m_host.ClearEvents();
    }
    void TearDown() override
    {
        // The plug-in goes first, while the host and the bundle it uses still exist. The current
        // resource file outlives the fixture, so it is set back to 0 for the next test.
        m_plugIn.reset();
        UseResFile(0);
    }

    // The engine calls in the order they were made, without their prefix: "DAE FicMain" becomes
    // "FicMain". Other host events are left out.
    std::vector<std::string> DAECalls()
    {
        std::vector<std::string> calls;
        for (const auto& event : m_host.Events())
        {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            if (event.what.rfind("DAE ", 0) == 0)
            {
                calls.push_back(event.what.substr(4));
            }
        }
        return calls;
    }

    // Members are destroyed in reverse order, so the plug-in must stay declared after the host and
    // the bundle.
    CProToolsHost m_host;
    // Two PgTL resources give the count of 2 that later tests use to tell that the file is open.
    // Their different names show whether a lookup by name picks the right one.
    CTestBundleOnDisk m_bundle{
        {{FourChars("PgTL"), 128, ResourceBytes({0, 1, 0, 2, 0, 1, 0, 7, 0, 0}), "Test"},
         {FourChars("PgTL"), 129, ResourceBytes({9, 9}), "Else"},
         {FourChars("STR "), 130, ResourceBytes({1, 'x'}), ""}}};
    // Not owned here: the pointer is passed to CScopedPlugIn and must not be used once m_plugIn is
    // reset, until Open sets it again.
    CTestProcessGroup* m_group = nullptr;
    std::unique_ptr<CScopedPlugIn> m_plugIn;
};

// Available types move to the front while the others keep their relative order, and indexes follow
// that order from 1.
TEST_F(ProcessGroupTest, AvailableTypesComeFirstAndAreNumbered)
{
    auto* realTime = new CTestProcessType(FourChars("RTAS"), 3);
    auto* audioSuite = new CTestProcessType(FourChars("AuSu"), 1);
    auto* plain = new CTestProcessType(FourChars("Plai"), 0);
    // Added in an order that differs from both expected ones, so each check proves that sorting
    // took place.
    Open({audioSuite, realTime, plain});
    SInt16 count = -1;
    EXPECT_EQ(m_group->CountTypes(&count), 0);
    EXPECT_EQ(count, 1); // only the kind-0 type
    EXPECT_EQ(m_group->GetTypes(), (std::vector<CProcessType*>{plain, audioSuite, realTime}));

    // Enabling kind 3 makes the RTAS type available: the list goes from plain, audioSuite,
    // realTime to plain, realTime, audioSuite, and the count from 1 to 2.
    EXPECT_EQ(m_group->EnableTypes(3), 0);
    m_group->CountTypes(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_group->GetTypes(), (std::vector<CProcessType*>{plain, realTime, audioSuite}));
    EXPECT_EQ(plain->GetIndex(), 1);
    EXPECT_EQ(realTime->GetIndex(), 2);
    EXPECT_EQ(audioSuite->GetIndex(), 3);
    EXPECT_EQ(realTime->GetGroup(), m_group);
    EXPECT_EQ(m_group->GetProcessTypeByIndex(2), realTime);
    // Indexes run from 1 to 3 here, so 4 is the first one past the end.
    EXPECT_EQ(GroupCallCode([&] { m_group->GetProcessTypeByIndex(4); }), kDAEErrNoProcessType);

    // A kind no disabled type has changes nothing.
    audioSuite->SetTypeIndex(42);
    // The 42 is a mark. Renumbering would put audioSuite back to 3, so its survival shows that the
    // order was not rebuilt.
    EXPECT_EQ(m_group->EnableTypes(7), 0);
    EXPECT_EQ(audioSuite->GetIndex(), 42);
}

// With no kind-0 type the count may be 0 although the group holds two types.
TEST_F(ProcessGroupTest, TwoTypesNeitherEnabled)
{
    auto* realTime = new CTestProcessType(FourChars("RTAS"), 3);
    auto* audioSuite = new CTestProcessType(FourChars("AuSu"), 1);
    Open({audioSuite, realTime});
    // Starts at -1 so that the expected 0 must have been written by the call.
    SInt16 count = -1;
    m_group->CountTypes(&count);
    EXPECT_EQ(count, 0);
    // Kind 3 was added second, so enabling it has to move it ahead of audioSuite and swap their
    // numbers.
    m_group->EnableTypes(3);
    m_group->CountTypes(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m_group->GetTypes().front(), realTime);
    EXPECT_EQ(realTime->GetIndex(), 1);
    EXPECT_EQ(audioSuite->GetIndex(), 2);
}

TEST_F(ProcessGroupTest, TypesAreAddedOnlyWhileTheGroupHasItsList)
{
    {
        // Gone before the next group binds the host libraries, which it releases.
        CTestProcessGroup loose;
        // May live on the stack because the add is refused and the group never takes it.
        CTestProcessType type;
        EXPECT_THROW(loose.AddProcessType(&type), CProcessGroup::AddProcessTypeEx);
    }
    // This group is loaded and has its list, so the exception below comes from the null pointer
    // alone.
    Open({});
    EXPECT_THROW(m_group->AddProcessType(nullptr), CProcessGroup::AddProcessTypeEx);
}

TEST_F(ProcessGroupTest, RequestsForAnUnknownTypeFail)
{
    Open({new CTestProcessType(FourChars("Test"))});
    SInt16 count = 0;
    SInt32 value = 0;
    // These two calls throw for an unknown type, while GetGestalt below returns the code. A known
    // type without the instance is answered by a returned code as well.
    EXPECT_EQ(GroupCallCode([&] { m_group->GetControlCount(FourChars("None"), 1, &count); }),
              kDAEErrNoProcessType);
    EXPECT_EQ(GroupCallCode([&] { m_group->GetTypeKind(FourChars("None"), &value); }), kDAEErrNoProcessType);
    EXPECT_EQ(m_group->GetGestalt(FourChars("None"), 1, &value), kDAEErrNoProcessType);
    EXPECT_EQ(m_group->GetGestalt(FourChars("Test"), 1, &value), 0);
    EXPECT_EQ(m_group->GetControlCount(FourChars("Test"), 1, &count), kDAEErrNoInstance);

    // Through the host's routine the thrown code comes back as the answer.
    void* routine = nullptr;
    ASSERT_EQ(GetRoutineBySelector(40, &routine), 0);
    // The selector yields an untyped pointer, so the cast must match the routine's real signature:
    // type, instance, then the place for the count.
    auto getControlCount = reinterpret_cast<SInt32 (*)(UInt32, SInt32, SInt16*)>(routine);
    EXPECT_EQ(getControlCount(FourChars("None"), 1, &count), kDAEErrNoProcessType);
    EXPECT_EQ(getControlCount(FourChars("Test"), 1, &count), kDAEErrNoInstance);
}

// A failing instance must not stop a setting from reaching the ones after it.
TEST_F(ProcessGroupTest, SettingsReachEveryTypeAndInstance)
{
    auto* first = new CTestProcessType(FourChars("One "));
    auto* second = new CTestProcessType(FourChars("Two "));
    Open({first, second});
    // The first type's instance answers -3. The group reports that code, yet keeps the new rate
    // and still passes 48000 to the second type's instance.
    first->Adopt(1)->sampleRateAnswer = -3;
    CTestProcess* other = second->Adopt(1);
    EXPECT_EQ(m_group->SetSampleRate(48000), -3);
    EXPECT_EQ(m_group->GetSampleRate(), 48000);
    EXPECT_EQ(other->GetSampleRate(), 48000);
    EXPECT_EQ(m_group->SetInstanceValue(1, 99), 0);
    EXPECT_EQ(other->GetInstanceValue(), 99);
}

TEST_F(ProcessGroupTest, TheBundlesResourceFileNests)
{
    Open({});
    UseResFile(0);
    // Remembered because every restore below is judged by whether this file becomes current again.
    const SInt16 outside = CurResFile();
    const SInt16 first = CProcessGroup::UseBundleResourceFile();
    const SInt16 bundleFile = CurResFile();
    EXPECT_EQ(first, outside);
    EXPECT_GT(bundleFile, 0);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 1);
    const SInt16 second = CProcessGroup::UseBundleResourceFile();
    // Each use returns the file that was current before it, which at the second level is the
    // bundle's own. Restores must therefore run in reverse order, each with the value from its
    // matching use.
    EXPECT_EQ(second, bundleFile);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 2);
    CProcessGroup::RestoreBundleResourceFile(second);
    EXPECT_EQ(Count1Resources(FourChars("PgTL")), 2); // still open
    // The depth falls from 1 to 0, and only this last restore closes the file.
    CProcessGroup::RestoreBundleResourceFile(first);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CurResFile(), outside);
    // Selecting the old number again shows that the file itself is gone, not merely that another
    // file is current.
    UseResFile(bundleFile);
    EXPECT_EQ(Count1Resources(FourChars("PgTL")), 0); // closed

    // A restore without a use closes nothing and makes the given file current.
    CProcessGroup::RestoreBundleResourceFile(outside);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CurResFile(), outside);

    // The exported calls do the same, and hand out the bundle.
    EXPECT_EQ(CProcessGroupGetBundleRef(), m_bundle.Bundle());
    const SInt16 previous = CProcessGroupUseResourceFile();
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 1);
    CProcessGroupRestoreResourceFile(previous);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
}

// A host session that inserts and removes the plug-in again and again: every first instance opens
// the bundle's resource map anew and the last one's removal closes it, more often than there are
// resource file numbers.
TEST_F(ProcessGroupTest, InsertingAndRemovingOftenKeepsTheResources)
{
    Open({new CTestProcessType(FourChars("Test"))});
    UseResFile(0);
    // 33000 is more than 32767, the largest SInt16, so a scheme that spent a new file number on
    // every opening would run out within the loop.
    for (int i = 0; i < 33000; ++i)
    {
        // What the first instance's creation and the last one's removal do.
        const SInt16 outside = CProcessGroup::UseBundleResourceFile();
        ASSERT_GT(CurResFile(), 0) << "insert " << i;
        CProcessGroup::RestoreBundleResourceFile(outside);
    }
    SInt32 id = 0;
    // A real instance now holds the file open at depth 1. The use below nests inside that, and its
    // restore must leave the file open until the instance is deleted.
    ASSERT_EQ(m_group->CreateInstance(FourChars("Test"), &id), 0);
    const SInt16 previous = CProcessGroup::UseBundleResourceFile();
    EXPECT_EQ(Count1Resources(FourChars("PgTL")), 2);
    CProcessGroup::RestoreBundleResourceFile(previous);
    EXPECT_EQ(m_group->DeleteInstance(FourChars("Test"), id), 0);
}

TEST(ProcessGroupWithoutBundleTest, TheExportedCallsThrowNothing)
{
    CProToolsHost host;
    // Neither a bundle nor a group is given, so there is no resource file to open.
    CScopedPlugIn plugIn(nullptr, nullptr);
    EXPECT_EQ(CProcessGroupGetBundleRef(), nullptr);
    UseResFile(0);
    // The C++ method reports the missing bundle by throwing, whereas the exported function must
    // keep exceptions away from its C callers.
    EXPECT_EQ(GroupCallCode([] { CProcessGroup::UseBundleResourceFile(); }), kDAEErrAssertion);
    // Callers in C get the current file back and nothing opened.
    EXPECT_EQ(CProcessGroupUseResourceFile(), CurResFile());
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    // Undoes a use that opened nothing, and must be harmless at depth 0.
    CProcessGroupRestoreResourceFile(0);
}

TEST_F(ProcessGroupTest, NamedResourcesComeFromTheBundle)
{
    auto* type = new CTestProcessType(FourChars("Test"));
    // Set before Open so that the type already has it when the group is loaded.
    type->readBundle = true;
    Open({type});
    UseResFile(0);
    // Of the two PgTL resources the one named "Test" must be found, although file 0 is current and
    // the caller has opened nothing.
    const SResourceData table = type->GetCachedResource(FourChars("PgTL"));
    ASSERT_NE(table.bytes, nullptr);
    EXPECT_EQ(std::vector<UInt8>(table.bytes, table.bytes + table.size),
              ResourceBytes({0, 1, 0, 2, 0, 1, 0, 7, 0, 0}));
    // Two zero bytes follow the data without counting in its size: the table has 10 bytes, and
    // positions 10 and 11 must be readable and zero.
    EXPECT_EQ(table.bytes[table.size], 0);
    EXPECT_EQ(table.bytes[table.size + 1], 0);
    EXPECT_EQ(type->GetCachedResource(FourChars("STR ")).bytes, nullptr); // no resource of that name
    // The lookup opens the bundle's file for itself, so it has to leave both the depth and the
    // caller's current file as they were.
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CurResFile(), 0);
}

TEST_F(ProcessGroupTest, InstancesOpenTheServerAndTheResourceFile)
{
    // Without this answer from the host no server is created, as a later test shows. It must be
    // set before the first instance.
    m_host.SetGestalt(FourChars("hsds"), 0, 1);
    auto* type = new CTestProcessType(FourChars("Test"));
    Open({type});
    UseResFile(0);
    SInt32 id = 0;
    EXPECT_EQ(m_group->CreateInstance(FourChars("Test"), &id), 0);
    EXPECT_EQ(id, 1);
    const std::vector<std::string> startUp = {"FicMain",      "FicGestalt",          "FicIsAlive",
                                              "FicNewServer", "FicFindStandardType", "FicNewObject"};
    const auto calls = DAECalls();
    // Guards the iterator range below, which takes the first six calls.
    ASSERT_GE(calls.size(), startUp.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6), startUp);
    EXPECT_NE(CProcessGroup::GetDAEServer(), 0);
    EXPECT_NE(CProcessGroup::GetDAETaskObject(), 0);
    EXPECT_EQ(CProcessGroup::GetInstanceSerial(), 1);
    EXPECT_EQ(m_group->GetOpenInstanceCount(), 1);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 1);
    EXPECT_EQ(CurResFile(), 0); // the caller's file stays current

    EXPECT_EQ(m_group->CreateInstance(FourChars("Test"), &id), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(CProcessGroup::GetInstanceSerial(), 2);
    // The second instance shares the server made for the first, so the log still holds one
    // creation.
    EXPECT_EQ(m_host.EventsNamed("DAE FicNewServer").size(), 1u);

    // An unknown instance changes nothing.
    EXPECT_EQ(m_group->DeleteInstance(FourChars("Test"), 9), kDAEErrNoInstance);
    EXPECT_EQ(m_group->GetOpenInstanceCount(), 2);

    // One instance remains, so the server must survive this removal.
    EXPECT_EQ(m_group->DeleteInstance(FourChars("Test"), 1), 0);
    EXPECT_NE(CProcessGroup::GetDAEServer(), 0);
    // Cleared here so that the deletions counted below belong to the last instance's removal
    // alone.
    m_host.ClearEvents();
    EXPECT_EQ(m_group->DeleteInstance(FourChars("Test"), 2), 0);
    EXPECT_EQ(m_group->GetOpenInstanceCount(), 0);
    EXPECT_EQ(CProcessGroup::GetDAEServer(), 0);
    EXPECT_EQ(CProcessGroup::GetDAETaskObject(), 0);
    EXPECT_EQ(m_host.EventsNamed("DAE FicDelete").size(), 2u); // the task object, then the server
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CProcessGroup::GetInstanceSerial(), 2); // never counts down
}

TEST_F(ProcessGroupTest, AFailedFirstInstanceLeavesNothingOpen)
{
    m_host.SetGestalt(FourChars("hsds"), 0, 1);
    auto* type = new CTestProcessType(FourChars("Test"));
    Open({type});
    UseResFile(0);
    SInt32 id = 0;
    // Whatever the first instance opens before its type is looked up must be closed again when
    // that fails, and a failed creation uses up no serial number.
    EXPECT_EQ(m_group->CreateInstance(FourChars("None"), &id), kDAEErrNoProcessType);
    EXPECT_EQ(CProcessGroup::GetDAEServer(), 0);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CurResFile(), 0);
    EXPECT_EQ(CProcessGroup::GetInstanceSerial(), 0);

    // Here the type is found but its own creation fails. The code must come back unchanged and the
    // instance must not be counted.
    type->createAnswer = -7777;
    EXPECT_EQ(m_group->CreateInstance(FourChars("Test"), &id), -7777);
    EXPECT_EQ(m_group->GetOpenInstanceCount(), 0);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
}

TEST_F(ProcessGroupTest, WithoutServerSupportInstancesRunWithoutAutomation)
{
    // The host was given no answer for the server query, and creation must still succeed.
    Open({new CTestProcessType(FourChars("Test"))});
    SInt32 id = 0;
    EXPECT_EQ(m_group->CreateInstance(FourChars("Test"), &id), 0);
    EXPECT_EQ(CProcessGroup::GetDAEServer(), 0);
    EXPECT_TRUE(m_host.EventsNamed("DAE FicNewServer").empty());
    EXPECT_TRUE(m_host.EventsNamed("DAE FicSDSReserveName").empty());
}

class ProcessGroupWithoutDSITest : public ProcessGroupTest
{
protected:
    ProcessGroupWithoutDSITest() : ProcessGroupTest(Options()) {}
    // Static, because it runs to build the base class's argument before this object's own part
    // exists.
    static SHostOptions Options()
    {
        SHostOptions options;
        options.offerDSI = false;
        return options;
    }
};

TEST_F(ProcessGroupTest, TheGroupBindsTheHostLibrariesAndGivesThemUp)
{
    // Must be offered before Open, and the count of 2 serves as a mark for the comparison further
    // down.
    m_host.OfferPISI(2, true);
    Open({});
    EXPECT_NE(GetDAELibAccess(), nullptr);
    EXPECT_NE(GetDSILibAccess(), nullptr) << "the card scan of the initialisation starts the driver";
    IFicPISIInterface* first = GetPISIInterface();
    ASSERT_NE(first, nullptr);

    // Unloading the plug-in has to release the host libraries as well as the group.
    m_plugIn.reset();
    EXPECT_EQ(GetDAELibAccess(), nullptr);
    EXPECT_EQ(GetDSILibAccess(), nullptr);
    EXPECT_EQ(GetDSPMgrLibAccess(), nullptr);

    // The kept interface went with the engine: a group made later asks the engine again.
    m_host.OfferPISI(3, true);
    Open({});
    IFicPISIInterface* second = GetPISIInterface();
    ASSERT_NE(second, nullptr);
    // A count of 3 rather than 2 proves that the interface was fetched anew and not kept from the
    // first group.
    EXPECT_EQ(second->Count(), 3);
}

TEST_F(ProcessGroupWithoutDSITest, TheGroupDoesNotLoadWithoutTheDSPInterface)
{
    // The initialisation asks the DSI which cards are present; a host without it cannot load us.
    CScopedPlugIn plugIn(m_bundle.Bundle(), new CTestProcessGroup());
    EXPECT_EQ(plugIn.result, -9065);
    EXPECT_EQ(GetDAELibAccess(), nullptr) << "the failed group gave its binding up";
}

TEST_F(ProcessGroupTest, AFailedStartUpIsAnswered)
{
    m_host.SetGestalt(FourChars("hsds"), 0, 1);
    Open({new CTestProcessType(FourChars("Test"))});
    // Done after Open because the library is bound only once the group has been loaded.
    DropLibraryEntry(GetDAELibAccess(), 0); // an engine without FicMain
    SInt32 id = 0;
    // The start-up error becomes the answer of CreateInstance, and the resource file opened for
    // the instance is closed again.
    EXPECT_EQ(m_group->CreateInstance(FourChars("Test"), &id), -2802);
    EXPECT_EQ(m_group->GetOpenInstanceCount(), 0);
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    EXPECT_EQ(CProcessGroup::GetDAEServer(), 0);
    EXPECT_TRUE(m_host.EventsNamed("DAE FicNewServer").empty());
}

TEST_F(ProcessGroupTest, StemFormatNamesAndDSPReferences)
{
    auto* type = new CTestProcessType(FourChars("Test"));
    Open({type});
    CTestProcess* instance = type->Adopt(4);
    unsigned char name[32] = {};
    EXPECT_EQ(m_group->GetStemFormatName(FourChars("Test"), 4, 2, name), 0);
    // The name is a Pascal string: the first byte holds the length, 11 for this text, and the
    // characters follow from the second byte without relying on a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "stereo mode");
    EXPECT_EQ(m_group->GetStemFormatName(FourChars("Test"), 4, 1, name), -7000);
    // The same request for format 2 succeeded above, so it is the type's single output that makes
    // it fail now.
    type->outputs = 1;
    EXPECT_EQ(m_group->GetStemFormatName(FourChars("Test"), 4, 2, name), -7000);

    instance->SetDSPRefA(11);
    instance->SetDSPRefB(22);
    SInt32 first = 0, second = 0;
    EXPECT_EQ(m_group->GetInstanceDSPRefs(&first, &second, FourChars("Test"), 4, 0), 0);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    second = 0x47892354; // a request for a DSP process's reference: not one here
    EXPECT_EQ(m_group->GetInstanceDSPRefsAgain(&first, &second, FourChars("Test"), 4, 0), 0);
    EXPECT_EQ(second, 0x47892354);
    // Both start at 5 so that the 0 in first shows it is cleared even though the instance is not
    // found.
    first = second = 5;
    EXPECT_EQ(m_group->GetInstanceDSPRefs(&first, &second, FourChars("Test"), 9, 0), kDAEErrNoInstance);
    EXPECT_EQ(first, 0);
}

TEST_F(ProcessGroupTest, ClosingReleasesInstancesAndTheEngineObjects)
{
    m_host.SetGestalt(FourChars("hsds"), 0, 1);
    auto* type = new CTestProcessType(FourChars("Test"));
    bool destroyed = false;
    // Gives the new process a flag to set in its destructor, as the process itself cannot be asked
    // once it is gone.
    type->prepare = [&](CTestProcess& p) { p.destroyed = &destroyed; };
    Open({type});
    SInt32 id = 0;
    ASSERT_EQ(m_group->CreateInstance(FourChars("Test"), &id), 0);
    m_host.ClearEvents();
    // No DeleteInstance comes before this, so closing the group has to remove the open instance
    // itself.
    m_plugIn.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(CProcessGroup::GetDAEServer(), 0);
    // The bundle's resource file, open for the instance, is closed with the group.
    EXPECT_EQ(CProcessGroup::GetResourceFileDepth(), 0);
    const auto calls = DAECalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FicSDSFreeName"), calls.end());
    // The lock is given up last, after the two deletions for the task object and the server.
    EXPECT_EQ(calls.back(), "FicDeleteCriticalSection");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FicDelete"), 2);
}

TEST(ProcessGroupLockTest, TheHostsInterfaceDecides)
{
    // Each row pairs what the host offers with the expected answers of creating and trying the
    // lock. No interface gives 0 and 0, an interface with count 0 makes creation fail with -7060,
    // and only the row with count 2 lets the try succeed.
    const struct
    {
        bool offered;
        SInt32 count;
        bool entered;
        SInt32 created;
        SInt32 tried;
    } cases[] = {
        {false, 0, false, 0, 0},
        {true, 0, true, -7060, 0},
        {true, 1, false, 0, 0},
        {true, 2, true, 0, 1},
    };
    for (const auto& c : cases)
    {
        CProToolsHost host;
        if (c.offered)
        {
            host.OfferPISI(c.count, c.entered);
        }
        // The group's initialisation binds the engine before the lock is made.
        ASSERT_EQ(BindDAELibAccess(), 0);
        // Declared after the host, so it is destroyed while the host still exists.
        CTestProcessGroup group;
        EXPECT_EQ(group.CreateGroupLock(), c.created) << c.count;
        EXPECT_EQ(group.TryEnterGroupLock(), c.tried) << c.count;
        // A successful try takes one level, which must be given back or the counting below would
        // start at 2 instead of 1.
        if (c.tried != 0)
        {
            EXPECT_EQ(group.LeaveGroupLock(), 0);
        }
        // Entering and leaving return the nesting depth: 1, 2, 1, 0. The depth is kept even when
        // creating the lock has failed.
        EXPECT_EQ(group.EnterGroupLock(), 1);
        EXPECT_EQ(group.EnterGroupLock(), 2);
        EXPECT_EQ(group.LeaveGroupLock(), 1);
        EXPECT_EQ(group.LeaveGroupLock(), 0);
        // Both enters reach the engine when creation succeeded, and none does otherwise. The
        // earlier successful try is not among the two events.
        const bool hasSection = c.created == 0;
        EXPECT_EQ(host.EventsNamed("DAE FicEnterCriticalSection").size(), hasSection ? 2u : 0u) << c.count;
    }
}

// An effect instance with one meter at a level the test sets and one extra output bus.
class CRoutineMeteredProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    // The first two numbers and the name return to the host as fKind, fFirstChannel and fName in
    // the test below.
    CRoutineMeteredProcess() { AddAOSInfo(new CAOSInfo(1, 2, "Aux 3-4", 1)); }
    void CreateMeters() override
    {
        auto* meter = new CMeter();
        meter->kind = 'o';
        AddMeter(meter);
    }
    void UpdateMeterValues(SInt32* values, UInt8* clips) override
    {
        // Only index 0 is written, matching the one meter added in CreateMeters.
        values[0] = level;
        clips[0] = 0;
    }
    SInt32 level = 0;
};

// Makes instances with a fixed ID of 1, so it suits a single instance at a time.
class CRoutineMeteredType : public CTestProcessType
{
public:
    using CTestProcessType::CTestProcessType;
    SInt32 CreateInstanceObject(SInt32* instanceID) override
    {
        auto* instance = new CRoutineMeteredProcess();
        instance->level = 1234;
        // ID and type are set before Initialize, and the instance joins the type's list last, when
        // it is complete.
        instance->SetInstanceID(1);
        instance->SetProcessType(this);
        instance->Initialize();
        AddInstance(instance);
        *instanceID = 1;
        return 0;
    }
};

TEST_F(ProcessGroupTest, TheHostReadsMetersAndBusesThroughItsRoutines)
{
    Open({new CRoutineMeteredType(FourChars("Metr"))});
    SInt32 id = 0;
    ASSERT_EQ(m_group->CreateInstance(FourChars("Metr"), &id), 0);
    CarbonStandIn::AdvanceClock(100000);
    void* routine = nullptr;
    ASSERT_EQ(GetRoutineBySelector(53, &routine), 0);
    SInt32 count = 0;
    EXPECT_EQ(reinterpret_cast<SInt32 (*)(UInt32, SInt32, SInt32*)>(routine)(FourChars("Metr"), id, &count),
              0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(GetRoutineBySelector(54, &routine), 0);
    // Meters are numbered from 1: with one meter, 1 gives the level 1234 and 2 is out of range.
    auto getMeterValue = reinterpret_cast<SInt32 (*)(UInt32, SInt32, SInt32, SInt32*)>(routine);
    SInt32 value = 0;
    EXPECT_EQ(getMeterValue(FourChars("Metr"), id, 1, &value), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(getMeterValue(FourChars("Metr"), id, 2, &value), kDAEErrControlIndex);

    ASSERT_EQ(GetRoutineBySelector(158, &routine), 0);
    EXPECT_EQ(reinterpret_cast<SInt32 (*)(UInt32, SInt32, SInt32*)>(routine)(FourChars("Metr"), id, &count),
              0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(GetRoutineBySelector(159, &routine), 0);
    // Buses are numbered from 0, unlike meters: with one bus, 0 is valid and 1 already fails.
    auto getAOSInfo = reinterpret_cast<SInt32 (*)(UInt32, SInt32, SInt32, SFicPlugInStemInfo*)>(routine);
    SFicPlugInStemInfo info{};
    EXPECT_EQ(getAOSInfo(FourChars("Metr"), id, 0, &info), 0);
    EXPECT_EQ(info.fKind, 1);
    EXPECT_EQ(info.fFirstChannel, 2);
    EXPECT_STREQ(info.fName, "Aux 3-4");
    EXPECT_EQ(getAOSInfo(FourChars("Metr"), id, 1, &info), kDAEErrInfoIndex);
    EXPECT_EQ(m_group->DeleteInstance(FourChars("Metr"), id), 0);
}

} // namespace
