/*
 * Exercises an effect group from the outside, both through its own methods and through the
 * routines a host looks up by number. A table of configurations is turned into effect types, and
 * their create function makes small test processes that stand in for the product's own. Those
 * processes record what they were asked and answer from one shared log, so a test steers them by
 * writing to the log and checks them by reading it. The fixture clears the log, opens a plug-in
 * around a new group and enables its real-time types before a test body runs. The tests at the end
 * use a bare group or process instead, for paths, base names and MIDI numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/carbon/MacResources.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/entry/HostRoutines.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/group/EffectGroup.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/process/EffectType.h"
#include "protools/library/util/DAEError.h"

namespace EffectGroupTests
{
namespace
{

constexpr OSType kMaker = FourChars("Mkr_");
constexpr OSType kPlugInCode = FourChars("Plug");

// What the shells of the group's instances were asked for, and how they answer.
struct SShellLog
{
    std::vector<SEffectIdentity> identities;
    std::vector<SInt32> instanceIDs;
    // Returned by CreateShell; a value other than 0 stands for a shell that refuses.
    SInt32 answer = 0;
    bool makeShellOwners = true;
    // Shared by the get, set and compare calls, which also count together in chunkCalls.
    SInt32 chunkAnswer = 0;
    int chunkCalls = 0;
};

// The group creates the processes itself, so a test has no handle on them; this function-local
// static is the common ground. It outlives a single test, which is why SetUp assigns a fresh log.
SShellLog& Shells()
{
    static SShellLog log;
    return log;
}

// The product's effect process as far as the type needs it: it makes a shell when asked.
class CShellTestProcess : public CEffectProcess, public IEffectShellOwner
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    // Records the request before answering, so a refused shell leaves an entry too.
    SInt32 CreateShell(const SEffectIdentity& identity, SInt32 instanceID) override
    {
        Shells().identities.push_back(identity);
        Shells().instanceIDs.push_back(instanceID);
        return Shells().answer;
    }
    SInt32 GetChunk(UInt32, SFicPlugInChunk*) override { return Call(); }
    SInt32 SetChunk(UInt32, SFicPlugInChunk*) override { return Call(); }
    SInt32 CompareChunk(SFicPlugInChunk*, UInt8*) override { return Call(); }

private:
    // Leaves the chunk untouched, so header fields a test finds filled in were written by the
    // group and not by the instance.
    static SInt32 Call()
    {
        ++Shells().chunkCalls;
        return Shells().chunkAnswer;
    }
};

// An effect process without a shell of its own.
class CShellessProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
};

// Reads the flag at the moment of creation, so a test can switch between two CreateInstance calls
// on the same type.
CDSPProcess* CreateTestProcess(CEffectType&)
{
    if (Shells().makeShellOwners)
    {
        return new CShellTestProcess();
    }
    return new CShellessProcess();
}

// One row becomes one effect type in CreateEffectTypes. In these rows format 0 goes with mono and
// 1 with stereo.
struct SConfiguration
{
    OSType typeID;
    const char* name;
    SInt32 input;
    SInt32 output;
    OSType groupCode;
    // When set, input and output are channel counts; otherwise they are stem formats.
    bool countsOnly;
};

// Order matters, because matching takes the first like type. StSt and StS2 have the same formats
// and differ in group code, so a request from MoMo for stereo lands on StSt while one from StS2
// stays on StS2. In a name, the part after the newline is the shorter alternative.
const std::vector<SConfiguration> kConfigurations = {
    {FourChars("MoMo"), "Effect (Mono)\nEff M", 0, 0, CEffectType::kDefaultGroupCode, false},
    {FourChars("MoSt"), "Effect (Mono/Stereo)\nEff MS", 0, 1, CEffectType::kDefaultGroupCode, false},
    {FourChars("StSt"), "Effect (Stereo)\nEff S", 1, 1, CEffectType::kDefaultGroupCode, false},
    {FourChars("StS2"), "Effect Two (Stereo)\nEff2 S", 1, 1, FourChars("grp2"), false},
    {FourChars("Cnts"), "Effect (Counted)\nEff C", 2, 2, CEffectType::kDefaultGroupCode, true},
};

// The product's group as the adapter builds it: identity in the constructor, one real-time type
// per configuration built in the adapter's order, and one type of the plain process model among
// them.
class CTestEffectGroup : public CEffectGroupMIDI
{
public:
    CTestEffectGroup()
    {
        // The newline separates a long and a short form; which one is given out depends on the
        // room the caller offers.
        SetManufacturer("Maker Inc\nMaker", kMaker);
        SetProduct("Prod", 1);
    }
    void CreateEffectTypes() override
    {
        for (const SConfiguration& c : kConfigurations)
        {
            auto* type = new CEffectTypeRTAS(c.typeID, kPlugInCode, 0x10);
            type->SetName(c.name);
            // The gestalt test expects this 6 back under selector 32.
            type->SetGeneralSetting(6);
            for (SInt32 selector : {8, 48, 55, 60})
            {
                type->AddGestalt(selector);
            }
            type->SetCreateFunction(&CreateTestProcess);
            if (c.countsOnly)
            {
                // Such a type has no stem formats, so the stem matching test can reach it by
                // counts alone.
                type->SetChannelCounts(c.input, c.output);
            }
            else
            {
                type->SetStemFormats(c.input, c.output, 0);
            }
            type->SetGroupCode(c.groupCode);
            AddEffectType(type);
            // Adding the plain type straight after the first effect type gives it index 2 and
            // moves MoSt to 3. Code that walks the types therefore has to cope with one that is
            // not an effect type in the middle of the list.
            if (c.typeID == FourChars("MoMo"))
            {
                AddProcessType(new CTestProcessType(FourChars("Othr"), 3));
            }
        }
    }
};

class EffectGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: instances left by an earlier test have written to the same static
        // log.
        Shells() = SShellLog{};
        m_group = new CTestEffectGroup();
        m_plugIn = std::make_unique<CScopedPlugIn>(m_bundle.Bundle(), m_group);
        ASSERT_EQ(m_plugIn->result, 0);
        // Without this step matching answers -7055 even for a fitting type, as
        // TypesWaitForTheHostToEnableThem shows.
        ASSERT_EQ(m_group->EnableTypes(3), 0);
    }
    void TearDown() override
    {
        // Closes the plug-in while the host and the bundle are still alive; those members are
        // destroyed only after TearDown.
        m_plugIn.reset();
        // The current resource file is state of the whole process, so it is put back to 0 rather
        // than carried into the next test.
        UseResFile(0);
    }

    // Declared ahead of m_plugIn so that host and bundle exist before the plug-in opens and
    // outlast it.
    ProToolsStandIn::CProToolsHost m_host;
    // One string resource holding the Pascal string "x": a length byte of 1, then the character.
    CTestBundleOnDisk m_bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    // A plain pointer for the tests to call through; the fixture itself does not delete it.
    CTestEffectGroup* m_group = nullptr;
    std::unique_ptr<CScopedPlugIn> m_plugIn;
};

// Turns a thrown CDAEError into its code. The call's return value is dropped, so 0 means that
// nothing was thrown, not that the call succeeded. Other exceptions pass through and fail the
// test.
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

// The first byte is the length. Without the unsigned cast a length above 127 would turn negative
// where char is signed, and then into a huge size.
std::string PascalText(const char* pascal)
{
    return std::string(pascal + 1, static_cast<unsigned char>(pascal[0]));
}

TEST_F(EffectGroupTest, IdentityAnswers)
{
    EXPECT_EQ(m_group->GetVersion(), 1);
    EXPECT_EQ(m_group->GetGroupKind(), 3);
    EXPECT_EQ(GetHostCallLockLevel(), 0);

    struct SCase
    {
        SInt32 maxLength;
        const char* manufacturer;
    };
    // The longest form that fits wins: "Maker Inc" has 9 characters, so a limit of 9 still takes
    // it and 8 falls back to "Maker". At 3 neither fits and the short form is cut to "Mak".
    for (const SCase& c :
         std::vector<SCase>{{31, "Maker Inc"}, {9, "Maker Inc"}, {8, "Maker"}, {5, "Maker"}, {3, "Mak"}})
    {
        char name[64];
        EXPECT_EQ(m_group->GetManufacturerName(c.maxLength, name), 0);
        EXPECT_EQ(PascalText(name), c.manufacturer) << c.maxLength;
    }
    char product[32];
    // Buffer first and limit second here, the reverse of GetManufacturerName.
    EXPECT_EQ(m_group->GetProductName(product, 31), 0);
    EXPECT_EQ(PascalText(product), "Prod");
    char typeName[32];
    // "Effect (Stereo)" has 15 characters and exceeds the limit of 8, so the short form comes
    // back.
    EXPECT_EQ(m_group->GetTypeName(FourChars("StSt"), 8, typeName), 0);
    EXPECT_EQ(PascalText(typeName), "Eff S");

    // Index 2 is the plain process type between the effect types.
    UInt32 manufacturer = 0;
    UInt32 product2 = 0;
    UInt32 typeID = 0;
    EXPECT_EQ(m_group->GetTypeIdentity(3, &manufacturer, &product2, &typeID), 0);
    EXPECT_EQ(manufacturer, kMaker);
    EXPECT_EQ(product2, kPlugInCode);
    EXPECT_EQ(typeID, FourChars("MoSt"));
    // A type that exists but is no effect type gives a returned code, while an index without a
    // type throws, as the loop below checks.
    EXPECT_EQ(m_group->GetTypeIdentity(2, &manufacturer, &product2, &typeID), -77);
    // 0x10003 has 3 in its low 16 bits, which is a valid index, so this value would slip through
    // if the index were narrowed to 16 bits.
    for (SInt32 index : {42, 0x10003, -1})
    {
        EXPECT_EQ(GroupCallCode([&] { m_group->GetTypeIdentity(index, &manufacturer, &product2, &typeID); }),
                  kDAEErrNoProcessType)
            << index;
    }
}

TEST_F(EffectGroupTest, TheMIDIGestaltIsAnsweredWithoutAType)
{
    struct SCase
    {
        UInt32 typeID;
        SInt32 selector;
        SInt32 preset;
        SInt32 result;
        SInt32 answer;
    };
    // Selector 28 reads the value passed in: 'midi' gives 2, anything else 0, even for a type that
    // does not exist. The other selectors need the type. The preset 5 shows that the value is
    // overwritten, including with 0 for the unsupported selector 41 and for the unknown type,
    // whose error is returned here and not thrown.
    const std::vector<SCase> cases = {
        {FourChars("MoMo"), 28, static_cast<SInt32>(FourChars("midi")), 0, 2},
        {FourChars("MoMo"), 28, 0, 0, 0},
        {FourChars("None"), 28, static_cast<SInt32>(FourChars("midi")), 0, 2},
        {FourChars("None"), 28, 5, 0, 0},
        {FourChars("MoMo"), 7, 5, 0, 1},
        {FourChars("MoMo"), 29, 5, 0, 1},
        {FourChars("MoMo"), 41, 5, 0, 0},
        {FourChars("MoMo"), 32, 5, 0, 6},
        {FourChars("MoMo"), 21, 5, 0, 0x10},
        {FourChars("None"), 7, 5, kDAEErrNoProcessType, 0},
    };
    for (const SCase& c : cases)
    {
        SInt32 value = c.preset;
        EXPECT_EQ(m_group->GetGestalt(c.typeID, c.selector, &value), c.result) << c.selector;
        EXPECT_EQ(value, c.answer) << c.selector;
    }
}

TEST_F(EffectGroupTest, ChunksAreStampedAndForeignOnesRefused)
{
    SInt32 id = 0;
    ASSERT_EQ(m_group->CreateInstance(FourChars("StSt"), &id), 0);

    // A failing instance still leaves the header stamped.
    Shells().chunkAnswer = -1234;
    SFicPlugInChunk chunk;
    // The filler makes a field the group failed to write stand out, including the empty name
    // checked below.
    std::memset(&chunk, 0x77, sizeof chunk);
    EXPECT_EQ(m_group->GetChunk(FourChars("StSt"), id, FourChars("elck"), &chunk), -1234);
    EXPECT_EQ(chunk.fVersion, 1);
    EXPECT_EQ(chunk.fManufacturerID, kMaker);
    EXPECT_EQ(chunk.fProductID, kPlugInCode);
    EXPECT_EQ(chunk.fTypeID, FourChars("StSt"));
    EXPECT_EQ(chunk.fChunkID, FourChars("elck"));
    EXPECT_EQ(chunk.fName[0], 0);
    EXPECT_EQ(Shells().chunkCalls, 1);
    Shells().chunkAnswer = 0;

    struct SCase
    {
        const char* what;
        OSType manufacturer;
        OSType product;
        SInt32 answer;
        int calls;
    };
    // A chunk is accepted only when manufacturer and product both match. The rows with calls at 0
    // demand that a foreign chunk is turned away before the instance hears of it.
    const std::vector<SCase> cases = {
        {"our own", kMaker, kPlugInCode, 0, 1},
        {"another manufacturer's", FourChars("Else"), kPlugInCode, -7157, 0},
        {"another plug-in of ours", kMaker, FourChars("Else"), -7157, 0},
        {"neither ours", FourChars("Else"), FourChars("Else"), -7157, 0},
    };
    for (const SCase& c : cases)
    {
        chunk.fManufacturerID = c.manufacturer;
        chunk.fProductID = c.product;
        Shells().chunkCalls = 0;
        EXPECT_EQ(m_group->SetChunk(FourChars("StSt"), id, FourChars("elck"), &chunk), c.answer) << c.what;
        UInt8 equal = 0;
        EXPECT_EQ(m_group->CompareChunk(FourChars("StSt"), id, &chunk, &equal), c.answer) << c.what;
        // Set and compare each reach the instance once for an accepted chunk, so 1 becomes 2 and 0
        // stays 0.
        EXPECT_EQ(Shells().chunkCalls, 2 * c.calls) << c.what;
    }
}

TEST_F(EffectGroupTest, RealTimeInstancesAreMadeWithTheirShells)
{
    int context = 0;
    // Set before the instance is made, because the context reaches the shell as part of the
    // identity given to CreateShell.
    m_group->SetHostContext(&context);
    SInt32 id = 0;
    ASSERT_EQ(m_group->CreateInstance(FourChars("MoSt"), &id), 0);
    EXPECT_EQ(id, 1);
    ASSERT_EQ(Shells().identities.size(), 1u);
    const SEffectIdentity& identity = Shells().identities.front();
    EXPECT_EQ(identity.manufacturerID, kMaker);
    EXPECT_EQ(identity.productID, kPlugInCode);
    EXPECT_EQ(identity.typeID, FourChars("MoSt"));
    EXPECT_EQ(identity.hostContext, reinterpret_cast<std::intptr_t>(&context));
    EXPECT_EQ(Shells().instanceIDs.front(), 1);
    // Real-time instances never reach the DSP manager.
    EXPECT_TRUE(m_host.EventsNamed("DSPManager AddProcess").empty());

    CProcessType* type = m_group->GetProcessType(FourChars("MoSt"));
    // A refused shell, and an instance that makes none, leave no instance behind.
    Shells().answer = -7301;
    EXPECT_EQ(m_group->CreateInstance(FourChars("MoSt"), &id), -7301);
    EXPECT_EQ(type->GetInstanceCount(), 1);
    Shells().answer = 0;
    Shells().makeShellOwners = false;
    // The process is created but offers no shell interface, which the group reports as -77.
    EXPECT_EQ(m_group->CreateInstance(FourChars("MoSt"), &id), -77);
    EXPECT_EQ(type->GetInstanceCount(), 1);
    Shells().makeShellOwners = true;
    ASSERT_EQ(m_group->CreateInstance(FourChars("MoSt"), &id), 0);
    // The two failed attempts used up no number: the instance after 1 is 2.
    EXPECT_EQ(id, 2);

    EXPECT_EQ(m_group->DeleteInstance(FourChars("MoSt"), 1), 0);
    EXPECT_EQ(type->GetInstanceCount(), 1);
    EXPECT_TRUE(m_host.EventsNamed("DSPManager RemoveProcess").empty());
}

TEST_F(EffectGroupTest, PlugInSpecsMatchTheFirstLikeType)
{
    struct SCase
    {
        const char* what;
        OSType manufacturer;
        OSType typeID;
        SInt32 a;
        SInt32 b;
        SInt32 answer;
        OSType matched; // the type the plug-in spec record names afterwards
    };
    // In the first rows a and b are input and output channel counts: 1 and 2 from MoMo select
    // MoSt, which is mono in and stereo out. The "another kind" row fails with -7055 and still
    // leaves the record naming Cnts, so a caller cannot take a failure to mean an unchanged
    // record.
    const std::vector<SCase> cases = {
        {"mono to stereo", kMaker, FourChars("MoMo"), 1, 2, 0, FourChars("MoSt")},
        {"stereo", kMaker, FourChars("MoMo"), 2, 2, 0, FourChars("StSt")},
        {"the group code counts", kMaker, FourChars("StS2"), 2, 2, 0, FourChars("StS2")},
        {"the type's own counts", kMaker, FourChars("StSt"), -3, 3, 0, FourChars("StSt")},
        {"more than two channels: nothing compared", kMaker, FourChars("MoMo"), 3, 2, 0, FourChars("MoMo")},
        {"no count", kMaker, FourChars("MoMo"), 1, 0, 0, FourChars("MoMo")},
        {"another kind", kMaker, FourChars("MoMo"), -3, 1, -7055, FourChars("Cnts")},
        {"another manufacturer", FourChars("Else"), FourChars("MoMo"), 1, 1, -7055, FourChars("MoMo")},
        {"not an effect type", kMaker, FourChars("Othr"), 1, 1, -7055, FourChars("Othr")},
    };
    for (const SCase& c : cases)
    {
        SFicPlugInSpec spec{};
        spec.fManufacturerID = c.manufacturer;
        spec.fTypeID = c.typeID;
        EXPECT_EQ(m_group->MatchPlugInSpec(&spec, c.a, c.b), c.answer) << c.what;
        EXPECT_EQ(spec.fTypeID, c.matched) << c.what;
        // The record starts zeroed, so a product code found here was written along with the new
        // type. Rows that keep their type are left out of this check.
        if (c.answer == 0 && c.matched != c.typeID)
        {
            EXPECT_EQ(spec.fProductID, kPlugInCode) << c.what;
        }
    }

    SFicPlugInSpec unknown{};
    unknown.fManufacturerID = kMaker;
    unknown.fTypeID = FourChars("None");
    // Called directly, the group throws for an unknown type; through the host's routine the same
    // case comes back as a code.
    EXPECT_EQ(GroupCallCode([&] { m_group->MatchPlugInSpec(&unknown, 1, 1); }), kDAEErrNoProcessType);

    // Formats of -1 compare the counts as well: only the counted type has none.
    SFicPlugInSpec spec{};
    spec.fManufacturerID = kMaker;
    spec.fTypeID = FourChars("MoMo");
    // The counts come before the formats: 2 and 2 are channels, -1 and -1 mean no known format.
    // StSt is stereo as well but has formats, so the match goes to Cnts.
    EXPECT_EQ(m_group->MatchPlugInSpecStems(&spec, 3, 2, 2, -1, -1), 0);
    EXPECT_EQ(spec.fTypeID, FourChars("Cnts"));
    // The match above renamed the record to Cnts, so the starting type has to be set again.
    spec.fTypeID = FourChars("MoMo");
    EXPECT_EQ(m_group->MatchPlugInSpecStems(&spec, 3, 1, 1, -1, -1), -7055);
    // Known formats leave the counts out.
    spec.fTypeID = FourChars("MoMo");
    // No type has 7 channels, so the match can only have come from format 1 for both input and
    // output.
    EXPECT_EQ(m_group->MatchPlugInSpecStems(&spec, 3, 7, 7, 1, 1), 0);
    EXPECT_EQ(spec.fTypeID, FourChars("StSt"));
}

// The routine comes back as an untyped pointer and is cast to a signature made from Args, which
// nothing verifies. Callers therefore spell out the template arguments to agree with the routine:
// left to deduction, &context would be passed as int* and not void*.
template <typename... Args> SInt32 CallRoutine(std::uint32_t selector, Args... args)
{
    void* routine = HostRoutineForSelector(selector);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in
    // a function that returns one. The null check below then avoids the call and gives -1.
    EXPECT_NE(routine, nullptr) << selector;
    return routine == nullptr ? -1 : reinterpret_cast<SInt32 (*)(Args...)>(routine)(args...);
}

TEST_F(EffectGroupTest, TheHostsRoutinesReachTheEffectGroup)
{
    int context = 0;
    EXPECT_EQ(CallRoutine<void*>(38, &context), 0);
    SInt32 id = 0;
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the template arguments.
    ASSERT_EQ((CallRoutine<UInt32, SInt32*>(19, FourChars("StSt"), &id)), 0);
    ASSERT_EQ(Shells().identities.size(), 1u);
    EXPECT_EQ(Shells().identities.front().hostContext, reinterpret_cast<std::intptr_t>(&context));

    SFicPlugInChunk chunk{};
    EXPECT_EQ((CallRoutine<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, FourChars("StSt"), id,
                                                                     FourChars("elck"), &chunk)),
              0);
    EXPECT_EQ(chunk.fManufacturerID, kMaker);
    EXPECT_EQ(chunk.fVersion, 1);
    chunk.fManufacturerID = FourChars("Else");
    // The GetChunk call above has already been counted; clearing it lets the later 0 prove that
    // the foreign chunk stopped at the group.
    Shells().chunkCalls = 0;
    EXPECT_EQ((CallRoutine<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, FourChars("StSt"), id,
                                                                     FourChars("elck"), &chunk)),
              -7157);
    EXPECT_EQ(Shells().chunkCalls, 0);

    SFicPlugInSpec spec{};
    spec.fManufacturerID = kMaker;
    spec.fTypeID = FourChars("MoMo");
    EXPECT_EQ((CallRoutine<SFicPlugInSpec*, SInt32, SInt32>(68, &spec, 2, 2)), 0);
    EXPECT_EQ(spec.fTypeID, FourChars("StSt"));
    // An unknown type comes back as its code, not as an exception.
    spec.fTypeID = FourChars("None");
    EXPECT_EQ((CallRoutine<SFicPlugInSpec*, SInt32, SInt32>(68, &spec, 2, 2)), kDAEErrNoProcessType);

    SInt32 value = static_cast<SInt32>(FourChars("midi"));
    EXPECT_EQ((CallRoutine<UInt32, SInt32, SInt32*>(93, FourChars("None"), 28, &value)), 0);
    EXPECT_EQ(value, 2);
}

TEST_F(EffectGroupTest, TypesWaitForTheHostToEnableThem)
{
    // A fresh group: real-time types are not available until the host enables kind 3.
    m_plugIn.reset();
    // SetUp has already enabled the types of the first group, so the state before enabling can be
    // seen only on a new one.
    m_group = new CTestEffectGroup();
    m_plugIn = std::make_unique<CScopedPlugIn>(m_bundle.Bundle(), m_group);
    ASSERT_EQ(m_plugIn->result, 0);
    SFicPlugInSpec spec{};
    spec.fManufacturerID = kMaker;
    spec.fTypeID = FourChars("MoMo");
    // MoMo is itself mono in and out, so the counts fit and the refusal comes from the missing
    // EnableTypes(3).
    EXPECT_EQ(m_group->MatchPlugInSpec(&spec, 1, 1), -7055);
}

// A group whose identity a test sets; it builds no types.
class CIdentityGroup : public CEffectGroupMIDI
{
public:
    // The tests using this group need its path and MIDI numbers, neither of which calls for a
    // type.
    void CreateEffectTypes() override {}
};

TEST(EffectGroupPathTest, TheFolderPathIsBuiltOnceFromTheIdentity)
{
    struct SCase
    {
        const char* manufacturer;
        const char* product;
        SInt32 version;
        std::string path;
    };
    // Has to outlive the table, whose last row keeps pointers into it.
    const std::string longName(200, 'm');
    // The long form of a name is used, and of the version just the low byte: 0x102 gives 2. In the
    // last row each name is cut from 200 to 127 characters. That makes 9 + 127 + 1 + 127 + 2 = 266
    // characters, and cutting the whole to 255 leaves 118 of the product name and no version.
    const std::vector<SCase> cases = {
        {"Maker", "Prod", 1, "Plug-Ins/Maker/Prod/1"},
        {"Maker", "Prod", 0x102, "Plug-Ins/Maker/Prod/2"},
        {"Maker Inc\nMaker", "Product Name\nProd", 0xFF, "Plug-Ins/Maker Inc/Product Name/255"},
        {longName.c_str(), longName.c_str(), 3,
         ("Plug-Ins/" + std::string(127, 'm') + "/" + std::string(127, 'm') + "/3").substr(0, 255)},
    };
    for (const SCase& c : cases)
    {
        CIdentityGroup group;
        group.SetManufacturer(c.manufacturer, kMaker);
        group.SetProduct(c.product, c.version);
        char path[CEffectGroup::kPathBufferSize];
        // Non-zero filler, so the comparison fails if the path is not terminated.
        std::memset(path, 0x55, sizeof path);
        group.GetPlugInFolderPath(path);
        EXPECT_EQ(std::string(path), c.path);
        // The first call fixed the path, so a later change of product must not show in the second
        // one.
        group.SetProduct("Other", 9);
        group.GetPlugInFolderPath(path);
        EXPECT_EQ(std::string(path), c.path);
    }
}

TEST_F(EffectGroupTest, InstancesReserveTheirHostNamesUnderThePlugInsFolder)
{
    // A host that serves names: the group makes its server when the first instance opens.
    m_host.SetGestalt(FourChars("hsds"), 0, 1);
    const std::string base = "Plug-Ins/Maker Inc/Prod/1";
    // The first instance stays open during the second pass, which is why the name moves on from
    // Inst0 to Inst1.
    for (const char* instance : {"/Inst0", "/Inst1"})
    {
        SCOPED_TRACE(instance);
        SInt32 id = 0;
        ASSERT_EQ(m_group->CreateInstance(FourChars("StSt"), &id), 0);
        CProcess* process = m_group->GetProcessType(FourChars("StSt"))->FindInstance(id);
        ASSERT_NE(process, nullptr);
        char text[CProcess::kBaseNameRoom];
        std::memset(text, 0x55, sizeof text);
        EXPECT_EQ(process->GetBaseName(text), 0);
        EXPECT_EQ(std::string(text), base);

        SInt32 nameID = 0;
        ASSERT_EQ(process->GetInstanceNameID(&nameID), 0);
        EXPECT_NE(nameID, 0);
        SInt32 reserved = 0;
        // Looks up the full name independently; getting the process's own ID back proves that the
        // instance reserved exactly this path.
        ASSERT_EQ(FicSDSGetNameId(0, (base + instance).c_str(), &reserved), 0);
        EXPECT_EQ(reserved, nameID);
    }
}

TEST(EffectProcessBaseNameTest, OutsideAnEffectGroupTheBaseNameIsEmpty)
{
    ProToolsStandIn::CProToolsHost host;
    CShellessProcess alone;
    char text[CProcess::kBaseNameRoom];
    std::memset(text, 0x55, sizeof text);
    // At this point the process has no type at all; the second half gives it one whose group is
    // not an effect group.
    EXPECT_EQ(alone.GetBaseName(text), 0);
    EXPECT_STREQ(text, "");

    // A type that belongs to a plain process group.
    CTestProcessGroup group;
    CTestProcessType type;
    type.SetGroup(&group);
    alone.SetProcessType(&type);
    // Filled again, or the empty string left by the first call would satisfy the check by itself.
    std::memset(text, 0x55, sizeof text);
    EXPECT_EQ(alone.GetBaseName(text), 0);
    EXPECT_STREQ(text, "");
}

TEST(EffectGroupMIDITest, MIDIIndicesTakeTheFirstFreeNumber)
{
    CIdentityGroup group;
    // The index goes in as a wish and comes out as the number granted; taking it by value lets the
    // calls below pass constants.
    const auto allocate = [&group](SInt32 asked)
    {
        group.AllocateMIDIIndex(&asked);
        return asked;
    };
    EXPECT_EQ(allocate(0), 1);
    EXPECT_EQ(allocate(0), 2);
    // Answers 1 when the number was in use and 0 when there was nothing to release. The freed 1 is
    // then the first to be handed out again.
    EXPECT_EQ(group.ReleaseMIDIIndex(1), 1);
    EXPECT_EQ(group.ReleaseMIDIIndex(1), 0);
    EXPECT_EQ(allocate(0), 1);
    EXPECT_EQ(allocate(5), 5);
    EXPECT_EQ(allocate(6), 6);
    // With 1, 2, 5 and 6 taken, a request for 5 moves up to 7 and not back to the free 3: the
    // search starts at the number asked for.
    EXPECT_EQ(allocate(5), 7);
    // A negative request comes back unchanged.
    EXPECT_EQ(allocate(-4), -4);
    // A saved session may ask for the largest number twice.
    constexpr SInt32 kLargest = std::numeric_limits<SInt32>::max();
    EXPECT_EQ(allocate(kLargest), kLargest);
    // Nothing lies above the largest number, so the search starts over from the bottom, where 1
    // and 2 are taken and 3 is free. Counting one further would overflow a signed integer.
    EXPECT_EQ(allocate(kLargest), 3);
}

} // namespace
} // namespace EffectGroupTests
