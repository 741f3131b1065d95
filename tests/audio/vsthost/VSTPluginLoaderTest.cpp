/*
 * Exercises the VST 2 loader on fixture libraries: it lists the effects in a file, loads one
 * behind an adapter, and maps the Mac plug-ins folder to the folders of this system. The loading
 * tests read entry logs that the fixtures fill while their entry point and dispatcher run, so a
 * test resets or samples the log before it loads. The id of the shell plug-in being created is
 * state shared by the whole process, and it has to be 0 again once a listing or load is over. The
 * folder tests override the home directory, which their fixture class undoes afterwards.
 */
#include "VSTHostTestSupport.h"

#include "audio/vsthost/VSTHostCallback.h"
#include "core/Bundle.h"
#include "core/SystemFolders.h"
#include "platform/foundation/FoundationTesting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace VSTHostTest;
using Velto::Audio::VSTHost::GetCurrentShellPluginID;
using Velto::Audio::VSTHost::ListVSTPluginsInBundle;

struct SListingCase
{
    const char* file;
    // Expected shell ids and names, in listing order. A file with a single effect has one entry
    // with id 0; an empty list means that the file offers nothing.
    std::vector<std::pair<std::int32_t, std::string>> entries;
};

class VSTPluginListing : public testing::TestWithParam<SListingCase>
{
};

TEST_P(VSTPluginListing, ListsTheEffectsOfAFile)
{
    const SListingCase& c = GetParam();
    const Velto::Audio::VSTHost::VSTPluginList list = ListVSTPluginsInBundle(FixturePath(c.file).c_str());
    // Stops the test on a mismatch, because the loop below indexes the expected entries with the
    // positions of the actual list.
    ASSERT_EQ(list.GetCount(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < list.GetCount(); ++i)
    {
        EXPECT_EQ(list[i].shellPluginID, c.entries[static_cast<std::size_t>(i)].first);
        EXPECT_STREQ(list[i].name.GetString(), c.entries[static_cast<std::size_t>(i)].second.c_str());
    }
    // Checked for files that give nothing as well: a listing that fails may not leave an id behind
    // either.
    EXPECT_EQ(GetCurrentShellPluginID(), 0);
}

// A single effect is listed under its file name without the extension ("VST2FixtureEffect"), not
// under the name it reports once loaded ("Fixture Effect"). The effects of a shell come with their
// own ids and names.
INSTANTIATE_TEST_SUITE_P(
    Files, VSTPluginListing,
    testing::Values(SListingCase{"VST2FixtureEffect.so", {{0, "VST2FixtureEffect"}}},
                    // Exports only "main".
                    SListingCase{"VST2FixtureChunk.so", {{0, "VST2FixtureChunk"}}},
                    SListingCase{"VST2FixtureBundle.vst", {{0, "VST2FixtureBundle"}}},
                    SListingCase{"VST2FixtureShell.so",
                                 {{1001, "Shell Alpha"}, {1002, "Shell Beta"}, {1003, "Shell Gamma"}}},
                    SListingCase{"VST2FixtureEmptyShell.so", {}},
                    SListingCase{"VST2FixtureNullEffect.so", {}}, SListingCase{"VST2FixtureNoEntry.so", {}},
                    SListingCase{"VST2FixtureWrongMagic.so", {}}, SListingCase{"Missing.so", {}}),
    [](const testing::TestParamInfo<SListingCase>& info)
    {
        // GoogleTest accepts only letters, digits and underscores here, so the name is cut at the
        // first dot: "Missing.so" becomes "Missing". The names must stay unique, so two cases may
        // not differ only in their extension.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(VSTPluginLoading, FilesWithoutAUsableEffectGiveNothing)
{
    for (const char* file : {"VST2FixtureNullEffect.so", "VST2FixtureNoEntry.so", "Missing.so"})
        EXPECT_FALSE(LoadFixture(file)) << file;
    EXPECT_EQ(Velto::Audio::VSTHost::LoadVSTPlugin(nullptr, 0), nullptr);
}

// A file that does not load says why, in the loader's own words; a plug-in missing a symbol is
// refused as it loads (every symbol is bound at once), not at its first call.
TEST(VSTPluginLoading, LoadFailuresKeepTheLoadersReason)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vst2-reasons-" + std::to_string(getpid()));
    // Makes the parent folder too, which the text file below needs. Empty.vst has the extension of
    // a bundle but nothing inside.
    std::filesystem::create_directories(folder / "Empty.vst");
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before anything tries to load it.
    std::ofstream(folder / "Text.so") << "not a plug-in";
    // For Text.so only the path and a colon are expected, because what follows is the dynamic
    // loader's own wording.
    struct
    {
        std::string path;
        std::string reason; // a part of it, for the loader's messages
    } const cases[] = {
        {FixturePath("Missing.so"), "no such file"},
        {FixturePath("VST2FixtureNoEntry.so"), "no entry point"},
        {FixturePath("VST2FixtureNullEffect.so"), "entry point returned no effect"},
        {FixturePath("VST2FixtureWrongMagic.so"), "wrong magic number"},
        {FixturePath("VST2FixtureMissingSymbol.so"), "undefined symbol: TessellarFixtureAbsentFunction"},
        {(folder / "Empty.vst").string(), "not a plug-in bundle"},
        {(folder / "Text.so").string(), (folder / "Text.so").string() + ": "},
    };
    for (const auto& c : cases)
    {
        Velto::Core::CCharString why;
        std::unique_ptr<Velto::Audio::Plugin::IAudioPlugin> plugin(
            Velto::Audio::VSTHost::LoadVSTPlugin(c.path.c_str(), 0, why));
        EXPECT_EQ(plugin, nullptr) << c.path;
        // A std::string must not be built from a null pointer, so a missing reason ends the test
        // here.
        ASSERT_NE(why.GetString(), nullptr) << c.path;
        EXPECT_NE(std::string(why.GetString()).find(c.reason), std::string::npos)
            << c.path << ": " << why.GetString();
    }
    std::filesystem::remove_all(folder);
}

// A record without the VST 2 magic number is no effect of ours: refused, and nothing in it called
// (not even to close it), whether it is loaded or listed.
TEST(VSTPluginLoading, ARecordWithAnotherMagicNumberIsNeverCalled)
{
    SVST2FixtureEntryLog& log = EntryLog("VST2FixtureWrongMagic.so");
    // Taken first and compared as a difference, so that entries made by other tests in this
    // process do not count.
    const int entries = log.entryCalls;
    EXPECT_FALSE(LoadFixture("VST2FixtureWrongMagic.so"));
    EXPECT_EQ(ListVSTPluginsInBundle(FixturePath("VST2FixtureWrongMagic.so").c_str()).GetCount(), 0);
    // One entry for the load and one for the listing: the magic number can be checked only on the
    // record that the entry point returns.
    EXPECT_EQ(log.entryCalls, entries + 2);
    EXPECT_EQ(log.dispatcherCalls, 0);
}

TEST(VSTPluginLoading, LoadsPlainFilesBundleFoldersAndOldEntryPoints)
{
    const struct
    {
        const char* file;
        VstInt32 uniqueID;
        const char* name;
    } cases[] = {{"VST2FixtureEffect.so", kFixtureEffectID, "Fixture Effect"},
                 {"VST2FixtureBundle.vst", kFixtureEffectID, "Fixture Effect"},
                 {"VST2FixtureChunk.so", kFixtureChunkID, "Fixture Chunk"}};
    for (const auto& c : cases)
    {
        SLoaded loaded = LoadFixture(c.file);
        ASSERT_TRUE(loaded) << c.file;
        EXPECT_EQ(loaded.adapter->GetUniqueID(), c.uniqueID);
        EXPECT_STREQ(loaded.plugin->GetProductInfo()->GetName(), c.name);
        // By the time the load returns the effect has been opened, and exactly once.
        EXPECT_EQ(CountFixtureCalls(loaded.Probe(), effOpen), 1);
    }
}

// The shell id is the current id only while the entry point runs; effOpen already sees 0.
TEST(VSTPluginLoading, HandsTheShellIdToTheEntryPointOnly)
{
    SVST2FixtureEntryLog& log = EntryLog("VST2FixtureShell.so");
    // 0 asks for the shell itself, 1002 and 1003 for effects inside it, and 1234 for one that it
    // does not have.
    const struct
    {
        std::int32_t requested;
        bool loads;
        VstInt32 uniqueID;
        const char* name;
    } cases[] = {{1002, true, 1002, "Shell Beta"},
                 {1003, true, 1003, "Shell Gamma"},
                 {0, true, kFixtureShellID, "Fixture Shell"},
                 {1234, false, 0, nullptr}};
    for (const auto& c : cases)
    {
        // No case asks for -1, so a value still at -1 afterwards shows that the entry point or
        // effOpen did not run.
        log.currentIdAtEntry = -1;
        log.currentIdAtOpen = -1;
        SLoaded loaded = LoadFixture("VST2FixtureShell.so", c.requested);
        EXPECT_EQ(log.currentIdAtEntry, c.requested);
        EXPECT_EQ(GetCurrentShellPluginID(), 0);
        ASSERT_EQ(static_cast<bool>(loaded), c.loads) << c.requested;
        // Without an effect there is no adapter to look at. The checks above still apply: for 1234
        // the entry point saw the id, although nothing was loaded.
        if (!c.loads)
            continue;
        EXPECT_EQ(log.currentIdAtOpen, 0);
        EXPECT_EQ(loaded.adapter->GetUniqueID(), c.uniqueID);
        EXPECT_STREQ(loaded.plugin->GetProductInfo()->GetName(), c.name);
    }
}

// While its entry point runs an effect's host field is not ours: a plug-in that leaves garbage
// there gets the defaults instead of a crash.
TEST(VSTPluginLoading, AnEffectBeingCreatedGetsTheDefaults)
{
    SVST2FixtureEntryLog& log = EntryLog("VST2FixtureEffect.so");
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    // The fixture asks the host for these from inside its entry point, before an adapter exists
    // that could answer.
    EXPECT_EQ(log.versionAtEntry, 2400);
    EXPECT_EQ(log.blockSizeAtEntry, 512);
    EXPECT_EQ(log.sampleRateAtEntry, 44100);
    // Once loaded, resvd1 holds the adapter's address and resvd2 is 0, whatever the entry point
    // left in them.
    EXPECT_EQ(loaded.Effect()->resvd1, reinterpret_cast<VstIntPtr>(loaded.adapter));
    EXPECT_EQ(loaded.Effect()->resvd2, 0);
}

class VSTPluginFolders : public testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so the home directory of one test cannot reach
    // the next.
    void TearDown() override { FoundationStandIn::SetHomeDirectoryForTesting(nullptr); }
};

TEST_F(VSTPluginFolders, TheMacFolderStandsForThisSystemsFolders)
{
    EXPECT_STREQ(Velto::Audio::VSTHost::GetDefaultVSTPluginsFolder(), "/Library/Audio/Plug-ins/VST");
    EXPECT_STREQ(Velto::Audio::VSTHost::GetVSTPluginExtension(), "vst");

    FoundationStandIn::SetHomeDirectoryForTesting("/home/someone");
    for (const char* mac :
         {"/Library/Audio/Plug-ins/VST", "/Library/Audio/Plug-Ins/VST/", "/library/audio/plug-ins/vst"})
    {
        // The order matters, since it is the order of the search: system folders first, then those
        // in the home directory.
        const char* const expected[] = {"/usr/lib/vst",       "/usr/lib/lxvst",     "/usr/local/lib/vst",
                                        "/usr/local/lib/lxvst", "/home/someone/.vst", "/home/someone/.lxvst"};
        // Six of the eight slots get filled and the others stay null, which delete[] accepts. The
        // strings belong to the caller.
        char* folders[8] = {};
        ASSERT_EQ(Velto::System::MapSystemFolder(mac, folders, 8), 6) << mac;
        for (int i = 0; i < 6; ++i)
            EXPECT_STREQ(folders[i], expected[i]) << i;
        for (char* folder : folders)
            delete[] folder;
    }

    // A folder other than the Mac's VST folder stands for itself and comes back as the only entry;
    // a null path gives none.
    char* folders[2] = {};
    ASSERT_EQ(Velto::System::MapSystemFolder("/Library/Audio/Plug-ins/Other", folders, 2), 1);
    EXPECT_STREQ(folders[0], "/Library/Audio/Plug-ins/Other");
    delete[] folders[0];
    EXPECT_EQ(Velto::System::MapSystemFolder(nullptr, folders, 2), 0);
}

TEST_F(VSTPluginFolders, FindsTheFolderThePackageManagerFilled)
{
    SKIP_WITHOUT_REAL_PLUGIN(RealPluginPath("3BandEQ-vst.so"));
    // Keeps plug-in folders in the real home directory out of the result.
    FoundationStandIn::SetHomeDirectoryForTesting("/nonexistent-home");
    char* folder = nullptr;
    Velto::System::FindMappedSystemFolder(Velto::Audio::VSTHost::GetDefaultVSTPluginsFolder(), folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "/usr/lib/vst");
    delete[] folder;
}

} // namespace
