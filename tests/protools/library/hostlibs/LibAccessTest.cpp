/*
 * Tests the binders that map numbered entries to functions of the three host libraries. Each
 * binder has a table from id to Pascal name; binding finds and loads the library and resolves the
 * named entries, leaving null where the library lacks one. The tests survey the tables, bind from
 * a whole and a lean library, bind and release repeatedly, and search for the engine in folders
 * built on disk. The last test runs the table check itself on small made-up tables. A binding is
 * shared by the whole process, so tests release it where a fresh search matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/carbon/MacResources.h"
#include "protools/library/hostlibs/EntryNames.h"
#include "protools/library/HostLibsTestSupport.h"

using ProToolsStandIn::EFrameworkSet;

namespace
{

// The first byte holds the length and the text has no terminator: {4, 'F', 'i', 'c', 'A'} gives
// "FicA".
std::string PascalText(const unsigned char* name)
{
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The ids without a name, and the names under more than one id, as a binder reports them.
struct SLibAccessNameSurvey
{
    std::set<SInt32> gaps;
    std::map<std::string, std::vector<SInt32>> doubled;
};

// Asks the binder for each id from 0 up to its entry count and sorts the answers into gaps and
// names. Ids are visited in ascending order, so each list in doubled is ascending too, as in {519,
// 525}.
SLibAccessNameSurvey SurveyNames(const UDigiLibAccess& binder)
{
    SLibAccessNameSurvey survey;
    std::map<std::string, std::vector<SInt32>> ids;
    for (SInt32 id = 0; id < binder.GetEntryCount(); ++id)
    {
        // Set to null anew for each id, so that a failed lookup which wrote to it would show.
        const unsigned char* name = nullptr;
        if (binder.GetEntryName(id, &name) != 0)
        {
            EXPECT_EQ(name, nullptr) << "a failed lookup leaves the name alone";
            survey.gaps.insert(id);
            continue;
        }
        ids[PascalText(name)].push_back(id);
    }
    for (const auto& [name, list] : ids)
    {
        if (list.size() > 1)
        {
            survey.doubled[name] = list;
        }
    }
    return survey;
}

TEST_F(HostLibsTest, NameTablesHaveOnlyTheHostsGapsAndDoubles)
{
    const CDAELibAccess dae;
    const SLibAccessNameSurvey daeNames = SurveyNames(dae);
    // Of 532 ids one is a gap and two repeat an earlier name, which leaves 529 different names.
    EXPECT_EQ(dae.GetEntryCount(), 532);
    EXPECT_EQ(daeNames.gaps, (std::set<SInt32>{529}));
    EXPECT_EQ(daeNames.doubled,
              (std::map<std::string, std::vector<SInt32>>{{"FicSetInputDelaySamples", {519, 525}},
                                                          {"FicGetInputDelaySamples", {520, 526}}}));

    const CDSILibAccess dsi;
    const SLibAccessNameSurvey dsiNames = SurveyNames(dsi);
    EXPECT_EQ(dsi.GetEntryCount(), 225);
    EXPECT_EQ(dsiNames.gaps, (std::set<SInt32>{141, 157}));
    EXPECT_EQ(dsiNames.doubled, (std::map<std::string, std::vector<SInt32>>{{"InitSADriver", {0, 1}}}));

    const CDSPMgrLibAccess manager;
    const unsigned char* name = nullptr;
    ASSERT_EQ(manager.GetEntryName(0, &name), 0);
    EXPECT_EQ(PascalText(name), "GetDSPManager");
    // This table has the single id 0, so 1 is already past its end.
    EXPECT_EQ(manager.GetEntryName(1, &name), -1);

    // A few names at the ends and around the gaps, where a shifted list would show first.
    const struct
    {
        // The base class pointer lets one list mix entries of both binders.
        const UDigiLibAccess* binder;
        SInt32 id;
        const char* name;
    } spots[] = {
        {&dae, 0, "FicMain"},
        {&dae, 302, "FicGestalt"},
        {&dae, 489, "FicIsAlive"},
        {&dae, 528, "FicClearAllMixerTrackAssignments"},
        {&dae, 530, "FicGetMaximumRTASQuantum"},
        {&dae, 531, "FicGetDAEIACFUnknown"},
        {&dsi, 140, "DsiWireMemory"},
        {&dsi, 142, "DsiFlushHardwareBuffers"},
        {&dsi, 156, "DsiSetTimerThreadPriority"},
        {&dsi, 158, "DsiMappedIOVolumeUpdate"},
        {&dsi, 224, "DsiDoHostCommandWithDataList"},
    };
    for (const auto& spot : spots)
    {
        ASSERT_EQ(spot.binder->GetEntryName(spot.id, &name), 0) << spot.id;
        EXPECT_EQ(PascalText(name), spot.name) << spot.id;
    }
}

TEST_F(HostLibsTest, EveryNamedEntryBindsFromTheWholeSet)
{
    StartHost();
    ASSERT_EQ(BindDAELibAccess(), 0);
    ASSERT_EQ(BindDSILibAccess(), 0);
    ASSERT_EQ(BindDSPMgrLibAccess(), 0);
    // The three getters return pointers to different classes, from which no common list type can
    // be deduced; naming the base class converts each of them.
    for (const UDigiLibAccess* binder : std::initializer_list<const UDigiLibAccess*>{
             GetDAELibAccess(), GetDSILibAccess(), GetDSPMgrLibAccess()})
    {
        for (SInt32 id = 0; id < binder->GetEntryCount(); ++id)
        {
            const unsigned char* name = nullptr;
            const bool named = binder->GetEntryName(id, &name) == 0;
            // Checks both directions: a named id must have a function, and a gap such as 529 must
            // have none.
            EXPECT_EQ(binder->GetEntry(id) != nullptr, named)
                << PascalText(binder->GetIdentifier()) << " id " << id;
        }
    }
    // Ids under one name reach one function.
    EXPECT_EQ(GetDAELibAccess()->GetEntry(519), GetDAELibAccess()->GetEntry(525));
    EXPECT_EQ(GetDAELibAccess()->GetEntry(520), GetDAELibAccess()->GetEntry(526));
    // The setter and the getter are each doubled, but must not be merged with one another.
    EXPECT_NE(GetDAELibAccess()->GetEntry(519), GetDAELibAccess()->GetEntry(520));
    EXPECT_EQ(GetDSILibAccess()->GetEntry(0), GetDSILibAccess()->GetEntry(1));
}

TEST_F(HostLibsTest, ALibraryLackingEntriesBindsWithThemMissing)
{
    // Missing entries do not make the binding fail; they show up as null when asked for, so
    // callers have to check each entry they use.
    StartHost(Options(EFrameworkSet::kLean));
    EXPECT_EQ(BindDAELibAccess(), 0);
    EXPECT_EQ(BindDSILibAccess(), 0);
    EXPECT_EQ(BindDSPMgrLibAccess(), 0);
    EXPECT_NE(GetDAELibAccess()->GetEntry(302), nullptr); // FicGestalt
    EXPECT_EQ(GetDAELibAccess()->GetEntry(479), nullptr); // FicPrepareForConnectionsStatus
    EXPECT_NE(GetDSILibAccess()->GetEntry(178), nullptr); // DsiWaitHostBit
    EXPECT_EQ(GetDSILibAccess()->GetEntry(223), nullptr);
    EXPECT_EQ(GetDSILibAccess()->GetEntry(224), nullptr);
    EXPECT_EQ(GetDSPMgrLibAccess()->GetEntry(0), nullptr);
}

TEST_F(HostLibsTest, BindingOnceReleasingTwice)
{
    StartHost();
    // Binding must leave the current resource file as it found it, because later resource calls in
    // the process depend on it.
    const ResFileRefNum before = CurResFile();
    ASSERT_EQ(BindDAELibAccess(), 0);
    EXPECT_EQ(CurResFile(), before);
    const CDAELibAccess* bound = GetDAELibAccess();
    CFBundleRef bundle = bound->GetBundle();
    // The extra reference keeps the bundle object valid after the release, so that its loaded
    // state can still be asked. CFRelease below balances it.
    CFRetain(bundle);
    EXPECT_EQ(BindDAELibAccess(), 0);
    EXPECT_EQ(GetDAELibAccess(), bound) << "a second binding loads nothing";

    EXPECT_EQ(ReleaseDAELibAccess(), 0);
    EXPECT_EQ(GetDAELibAccess(), nullptr);
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle)) << "the release unloads the library";
    // With nothing bound, a release is still a success, so callers need not keep track.
    EXPECT_EQ(ReleaseDAELibAccess(), 0);
    CFRelease(bundle);

    // Bound again from scratch, and the library still answers as it did.
    ASSERT_EQ(BindDAELibAccess(), 0);
    m_host->ClearEvents();
    m_host->SetGestalt(0x76717461 /* 'vqta' */, 0, 64);
    // GetEntry returns an untyped address, so the signature written here must match the real
    // entry; the compiler cannot check it.
    auto gestalt = reinterpret_cast<SInt16 (*)(OSType, SInt32*)>(GetDAELibAccess()->GetEntry(302));
    SInt32 value = 0;
    EXPECT_EQ(gestalt(0x76717461, &value), 0);
    EXPECT_EQ(value, 64);
    EXPECT_EQ(LibraryCalls("DAE "), (std::vector<std::string>{"DAE FicGestalt"}));
}

TEST_F(HostLibsTest, LibrariesNotRegisteredAreNotFound)
{
    // The third and fourth options withhold the DSI and the DSP manager library, while the engine
    // stays registered.
    StartHost(Options(EFrameworkSet::kFull, true, false, false));
    // No path search for these two; a failure leaves nothing bound, and a later call tries again.
    EXPECT_EQ(BindDSILibAccess(), -9065);
    EXPECT_EQ(GetDSILibAccess(), nullptr);
    EXPECT_EQ(BindDSPMgrLibAccess(), -9065);
    EXPECT_EQ(GetDSPMgrLibAccess(), nullptr);
    StartHost();
    EXPECT_EQ(BindDSILibAccess(), 0);
    EXPECT_EQ(BindDSPMgrLibAccess(), 0);
}

// A folder of its own for the path search, removed afterwards.
class CLibAccessScratchFolder
{
public:
    CLibAccessScratchFolder()
    {
        // mkdtemp writes the folder's real name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tessellar-hostlibs-XXXXXX";
        // An empty path marks a folder that could not be made; the test asserts on it, and the
        // destructor then removes nothing.
        m_path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~CLibAccessScratchFolder()
    {
        if (!m_path.empty())
        {
            // The overload with an error code reports failure through it, where the other would
            // throw out of a destructor.
            std::error_code ignored;
            // Removing the tree deletes the symbolic link to the library and leaves the library
            // file itself in place.
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    const std::string& Path() const { return m_path; }

    // <folder>/DAE.framework holding the library file (or an empty framework folder).
    void PlaceFramework(const std::string& folder, const std::string& library) const
    {
        const std::filesystem::path framework = std::filesystem::path(m_path) / folder / "DAE.framework";
        std::filesystem::create_directories(framework);
        if (!library.empty())
        {
            // A link is enough for the search to find the library under the framework's name,
            // without copying it.
            std::filesystem::create_symlink(library, framework / "DAE.so");
        }
    }

private:
    std::string m_path;
};

TEST_F(HostLibsTest, TheEngineIsFoundBesideTheApplicationThenInTheSystemFolder)
{
    // The file of the whole engine library, then a host that does not register it.
    StartHost();
    const std::string library = FakeLibraryPath(kFicDAEIdentifier);
    ASSERT_FALSE(library.empty());
    StartHost(Options(EFrameworkSet::kFull, false));

    // The third row shows that an empty framework folder beside the application does not end the
    // search. The last two rows tell the failures apart: -9064 when no framework folder exists,
    // -9065 when one exists but holds no library.
    const struct
    {
        const char* besideApplication; // "" none, "empty" a framework folder without library
        const char* inSystemFolder;
        SInt16 expected;
    } cases[] = {
        {"library", "", 0}, {"", "library", 0},   {"empty", "library", 0},
        {"", "", -9064},    {"", "empty", -9065},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own folder, so a framework placed for an earlier row cannot be found
        // by a later one.
        CLibAccessScratchFolder scratch;
        ASSERT_FALSE(scratch.Path().empty());
        const auto place = [&](const std::string& where, const std::string& what)
        {
            if (what == "library")
            {
                scratch.PlaceFramework(where, library);
            }
            else if (what == "empty")
            {
                scratch.PlaceFramework(where, "");
            }
        };
        // Applications is the parent of Host.app, so a framework placed there lies beside the
        // application and not inside it.
        place("Applications", c.besideApplication);
        place("Library/Frameworks", c.inSystemFolder);
        std::filesystem::create_directories(scratch.Path() + "/Applications/Host.app");
        SetFrameworkSearchFolders(scratch.Path() + "/Applications/Host.app", scratch.Path() + "/Library/Frameworks/");

        EXPECT_EQ(BindDAELibAccess(), c.expected) << c.besideApplication << " / " << c.inSystemFolder;
        EXPECT_EQ(GetDAELibAccess() != nullptr, c.expected == 0);
        if (GetDAELibAccess() != nullptr)
        {
            EXPECT_NE(GetDAELibAccess()->GetEntry(302), nullptr);
        }
        // Without this the next case would find the engine already bound and answer 0 without
        // searching. It also unloads the library before the scratch folder goes.
        ReleaseDAELibAccess();
    }
}


// The compile-time check of the name tables, run on small tables and on one of 600 rows, where
// names share the slots they are looked up in: a doubled name passes only under a declared second
// id, and only as often as declared.
TEST(HostEntryNameTableTest, DoubledNamesPassOnlyWhereDeclared)
{
    static constexpr auto kA = MakePascalName("FicA");
    static constexpr auto kB = MakePascalName("FicB");
    static constexpr auto kAB = MakePascalName("FicAB");
    // FicAB begins like FicA but must count as a different name, so the comparison has to cover
    // the length as well.
    const SHostEntryName distinct[] = {{0, kA.text}, {1, kB.text}, {2, kAB.text}};
    const SHostEntryName doubled[] = {{0, kA.text}, {1, kB.text}, {2, kA.text}};
    const SHostEntryName tripled[] = {{0, kA.text}, {1, kA.text}, {2, kA.text}};
    // Each small table has the ids 0 to 2 out of 4, which leaves 3 as its one gap.
    const std::int32_t gap[] = {3};
    const std::int32_t second[] = {2};
    const std::int32_t first[] = {0};
    const std::int32_t both[] = {1, 2};
    EXPECT_TRUE(NameTableIsSound(doubled, 4, gap, second));
    // Id 2 repeats the name of id 0, and id 2 is the one declared as second.
    EXPECT_FALSE(NameTableIsSound(doubled, 4, gap, first)) << "the double is not the declared one";
    // The declaration has to name the later id of the pair; naming id 0 does not cover the double
    // at id 2.
    EXPECT_FALSE(NameTableIsSound(distinct, 4, gap, second)) << "a declared double is missing";
    // Two ids are declared, but the rows pair up as 0 with 1, 0 with 2 and 1 with 2.
    EXPECT_FALSE(NameTableIsSound(tripled, 4, gap, both)) << "three rows are three doubled pairs";

    // Eight bytes are enough: the longest name, such as "Fic599", takes six characters and the
    // length byte. The rows point into this array, so it must stay in place while they are used.
    static std::array<std::array<unsigned char, 8>, 600> names;
    static SHostEntryName rows[600];
    for (std::size_t i = 0; i < 600; ++i)
    {
        const std::string text = "Fic" + std::to_string(i);
        names[i][0] = static_cast<unsigned char>(text.size());
        std::copy(text.begin(), text.end(), names[i].begin() + 1);
        rows[i] = {static_cast<std::int32_t>(i), names[i].data()};
    }
    const std::int32_t lastGap[] = {600};
    const std::int32_t last[] = {599};
    EXPECT_FALSE(NameTableIsSound(rows, 601, lastGap, last)) << "no double yet";
    // Row 599 now repeats "Fic17" from row 17, and 599 is the declared second id.
    rows[599].name = names[17].data();
    EXPECT_TRUE(NameTableIsSound(rows, 601, lastGap, last));
    // Row 598 repeats "Fic300" without being declared, so the one declared double no longer
    // accounts for them all.
    rows[598].name = names[300].data();
    EXPECT_FALSE(NameTableIsSound(rows, 601, lastGap, last)) << "an undeclared double among many names";
}

} // namespace
