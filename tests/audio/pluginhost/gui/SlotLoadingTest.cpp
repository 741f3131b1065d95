// Loading plug-ins into a slot through its menu with scripted dialogs (VST 2, VST 3 and Audio Unit,
// shells with their choice), the errors a user reads, relocating a missing plug-in and the report
// of a missing one.

#include "SlotTestSupport.h"
#include "audio/auhost/AUPluginPropertyValue.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "platform/audiounit/FakeUnits.h"
#include "platform/foundation/FoundationTesting.h"
#include "support/HostingTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace SlotTest
{
namespace
{

namespace fs = std::filesystem;
using Audio::VST3Host::CVST3PluginPropertyValue;
using Audio::VSTHost::CVSTPluginPropertyValue;

// The caller gives the whole file name with its extension, unlike VST3Fixture, which adds one.
std::string VST2Fixture(const char* file)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + file;
}

// Takes the bare module name: "VST3FixtureEffect" becomes
// ".../vst3_plugins/VST3FixtureEffect.vst3".
std::string VST3Fixture(const char* name)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/" + name + ".vst3";
}

// A folder of this test's own, removed with its contents.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/slot-loading-XXXXXX";
        const char* made = mkdtemp(pattern);
        // A null result means that no folder was made; the empty path then tells the destructor to
        // remove nothing.
        m_path = made != nullptr ? made : "";
    }
    ~CTempFolder()
    {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    // A copy would hold the same path, and whichever object died first would delete the folder
    // under the other.
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    // Only joins the strings; the caller creates the file or folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
};

// A component bundle declaring the stand-in's gain and delay units, in that order.
std::string MakeComponentBundle(const CTempFolder& folder, const char* name)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    const std::string root = folder / (std::string(name) + ".component");
    fs::create_directories(root + "/Contents/MacOS");
    // The stream is a temporary that closes at the end of the statement, so the whole list is on
    // disk before the path is returned. The order of the two entries matters: the loading test
    // answers the choice with 0 and expects the gain unit's subtype, so swapping them would break
    // it.
    std::ofstream(root + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>"
        << name
        << "</string><key>AudioComponents</key><array>"
           "<dict><key>type</key><string>aufx</string><key>subtype</key><string>fgan</string>"
           "<key>manufacturer</key><string>TsFk</string><key>name</key><string>x</string></dict>"
           "<dict><key>type</key><string>aufx</string><key>subtype</key><string>fdly</string>"
           "<key>manufacturer</key><string>TsFk</string><key>name</key><string>x</string></dict>"
           "</array></dict></plist>\n";
    std::ofstream(root + "/Contents/MacOS/" + name) << "";
    return root;
}

// Runs one block through the processor the slot now holds; true when it wrote its outputs.
bool ProcessesABlock(Audio::Plugin::IAudioPlugin& plugin)
{
    Audio::Plugin::IAudioProcessor* processor = plugin.GetAudioProcessor();
    if (processor == nullptr)
        return false;
    const int inputs = processor->GetIOConfiguration().GetInputs().GetCount();
    const int outputs = processor->GetIOConfiguration().GetOutputs().GetCount();
    // Without outputs the checking loop below would have nothing to look at and would report
    // success.
    if (outputs <= 0)
        return false;
    Velto::Tests::CBlock block(inputs, outputs, 64);
    for (int c = 0; c < inputs; ++c)
        std::fill(block.In(c), block.In(c) + 64, 0.25f);
    // The block is processed between Start and Stop, and the outputs are judged only after the
    // processor has stopped.
    processor->Start();
    processor->Process(block.data);
    processor->Stop();
    // A sample that still reads -99 counts as never written, and NaN or infinity counts as a
    // failure too. One such sample in any channel fails the block. Silence passes, since this asks
    // whether the outputs were written and not what they sound like.
    for (int c = 0; c < outputs; ++c)
        for (int k = 0; k < 64; ++k)
            if (block.Out(c)[k] == -99.0f || !std::isfinite(block.Out(c)[k]))
                return false;
    return true;
}

// The property must already hold a mapping table: the interface pointer is dereferenced without a
// check, so a property of another kind must not be passed through here.
const CParamsMappingTable& MappingOf(CMenuSlotRig& rig)
{
    return *static_cast<const CParamsMappingTable*>(
        rig.Property("dsp.input_property64")
            .GetValue()
            .GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
}

} // namespace

// Each row of the table names a menu item, the scripted answers to its dialogs and what must come
// of them. The loop gives each row a new rig, fills the slot with old settings, runs the menu
// command, then checks in turn the dialogs shown, the plug-in now held, the settings replaced and
// that audio runs through it.
TEST(SlotLoading, ScriptedDialogsLoadEachFormatIntoTheSlot)
{
    // Lives outside the loop because the Audio Unit bundle is made in it while the table is
    // filled, and must still be there when its row runs.
    CTempFolder folder;
    struct Case
    {
        const char* name;
        const char* item;
        std::string path;
        // Zero-based answers to the choice dialog, used in order; empty when the file holds a
        // single plug-in and no question is expected.
        std::vector<int> choices;
        std::string fileTitle;
        std::vector<std::string> types;
        std::string choiceTitle; // "" when no choice is offered
        // How many plug-ins the choice dialog must list; compared only when choiceTitle is set.
        int offered;
        // The interface the slot's new value must answer to, which shows that the right format's
        // host made it.
        const char* classId;
        // Looks at the plug-in's own identity, so that a shell which loaded the wrong entry fails
        // even though its format is right.
        std::function<bool(IAudioPluginPropertyValue&)> loadedWhatWasChosen;
    };
    // This and the two lambdas below turn the slot's general value into its format's own class,
    // where the identity can be read. The rows capture them by reference, so they have to be
    // declared before the table and outlive it.
    const auto vstId = [](IAudioPluginPropertyValue& value)
    {
        return static_cast<CVSTPluginPropertyValue*>(
            value.GetInterface(Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId));
    };
    const auto vst3 = [](IAudioPluginPropertyValue& value)
    {
        return static_cast<CVST3PluginPropertyValue*>(
            value.GetInterface(Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId));
    };
    const auto au = [](IAudioPluginPropertyValue& value)
    {
        return static_cast<Audio::AUHost::CAUPluginPropertyValue*>(
            value.GetInterface(Runtime::TTypeInfo<Audio::AUHost::CAUPluginPropertyValue>::TypeId));
    };
    // The answers and the identities go together. In the VST 2 shell row the dialog offers 3
    // effects, the answer is 1, and the loaded id must be kFixtureShellIDs[1], the second. An
    // answer other than 0 also catches a loader that ignores the choice and takes the first.
    std::vector<Case> cases = {
        {"a VST 2 plug-in",
         "Load VST...",
         VST2Fixture("VST2FixtureEffect.so"),
         {},
         "Open VST Plug-In (32-bit)",
         {"vst", "so"},
         "",
         0,
         Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId,
         [&](IAudioPluginPropertyValue& v) { return vstId(v)->GetPluginId() == kFixtureEffectID; }},
        {"a VST 2 shell, its second effect",
         "Load VST...",
         VST2Fixture("VST2FixtureShell.so"),
         {1},
         "Open VST Plug-In (32-bit)",
         {"vst", "so"},
         "VST Plug-In Shell - Select",
         3,
         Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId,
         [&](IAudioPluginPropertyValue& v) { return vstId(v)->GetPluginId() == kFixtureShellIDs[1]; }},
        {"a VST 3 module",
         "Load VST3...",
         VST3Fixture("VST3FixtureEffect"),
         {},
         "Open VST3 Plug-In (32-bit)",
         {"vst3"},
         "",
         0,
         Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId,
         [&](IAudioPluginPropertyValue& v)
         { return vst3(v)->GetClassId() == Steinberg::FUID(VST3_FIXTURE_EFFECT_CID); }},
        {"a VST 3 module of two classes, the second",
         "Load VST3...",
         VST3Fixture("VST3FixtureTwoClasses"),
         {1},
         "Open VST3 Plug-In (32-bit)",
         {"vst3"},
         "VST3 Plug-In Shell - Select",
         2,
         Runtime::TTypeInfo<CVST3PluginPropertyValue>::TypeId,
         [&](IAudioPluginPropertyValue& v)
         { return vst3(v)->GetClassId() == Steinberg::FUID(VST3_FIXTURE_BETA_CID); }},
        {"an Audio Unit bundle of two units, the first",
         "Load AU...",
         MakeComponentBundle(folder, "Fakes"),
         {0},
         "Open Audio Unit (32-bit)",
         {"component"},
         "AU Plug-In Shell - Select",
         2,
         Runtime::TTypeInfo<Audio::AUHost::CAUPluginPropertyValue>::TypeId,
         [&](IAudioPluginPropertyValue& v)
         { return au(v)->GetIdentifier().subType == AudioUnitStandIn::kFakeGainEffect.componentSubType; }},
    };
    // This row is added only where the plug-in is installed. The test has no id to compare it
    // with, so its last check accepts any plug-in, while the dialog, name, mapping and audio
    // checks still apply.
    const std::string dpf = "/usr/lib/vst/3BandEQ-vst.so";
    if (Velto::Tests::FileExists(dpf))
        cases.push_back({"a third-party VST 2 plug-in",
                         "Load VST...",
                         dpf,
                         {},
                         "Open VST Plug-In (32-bit)",
                         {"vst", "so"},
                         "",
                         0,
                         Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId,
                         [](IAudioPluginPropertyValue&) { return true; }});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMenuSlotRig rig(2);
        // What a load replaces: the slot's old mappings and custom name.
        CParamsMappingTable table;
        table.entries.SetCount(2);
        // The first number is the plug-in property and the second the parameter in it. Entry 0
        // points at property 3, this slot's own, and must be emptied by the load; entry 1 points
        // at property 5, another slot's, and must still read 5 afterwards.
        table.entries[0] = CParamsMappingTable::PluginParamIndex(3, 0);
        table.entries[1] = CParamsMappingTable::PluginParamIndex(5, 1);
        rig.Property("dsp.input_property64").SetValue(table);
        rig.String("slot.custom_name").SetValue("Old Name");

        // The answers have to be queued before Choose, because the dialogs run inside it;
        // everything they recorded is read right after it returns.
        rig.user.files = {c.path};
        rig.user.choices = {c.choices.begin(), c.choices.end()};
        rig.Choose({c.item});

        // Fatal, since the next line takes the first request. Exactly one also means that the
        // panel was not opened again after a good file.
        ASSERT_EQ(rig.user.fileRequests.size(), 1u);
        const NSSavePanel::Request& request = rig.user.fileRequests[0];
        EXPECT_EQ(request.title, c.fileTitle);
        EXPECT_EQ(request.types, c.types);
        // VST 3 modules and components are folders on disk; the panel has to offer them as single
        // items, or the user would step into them instead of choosing them.
        EXPECT_FALSE(request.treatsPackagesAsDirectories);
        // With no title expected the list must be empty, so a file with one plug-in has to load
        // without asking.
        EXPECT_EQ(rig.user.choiceTitles, c.choiceTitle.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{c.choiceTitle});
        if (!c.choiceTitle.empty())
        {
            EXPECT_EQ(rig.user.choiceCounts, std::vector<int>{c.offered});
        }
        EXPECT_EQ(rig.user.alerts, std::vector<std::string>{});

        // Fatal, because the checks below read through this value; the plug-in is checked the same
        // way before it is used.
        ASSERT_NE(rig.Value(), nullptr);
        EXPECT_NE(rig.Value()->GetInterface(c.classId), nullptr);
        ASSERT_NE(rig.Plugin(), nullptr);
        EXPECT_TRUE(c.loadedWhatWasChosen(*rig.Value()));
        EXPECT_TRUE(rig.action.IsPluginLoaded());
        EXPECT_EQ(rig.Param("slot.loaded").GetValue(), 1.0);
        EXPECT_EQ(std::string(rig.String("slot.name").GetValue()), rig.Value()->GetPluginName().GetString());
        EXPECT_STREQ(rig.String("slot.custom_name").GetValue(), "");
        const CParamsMappingTable& mapping = MappingOf(rig);
        EXPECT_TRUE(mapping.entries[0].IsEmpty()) << "the slot's mapping is cleared";
        EXPECT_EQ(mapping.entries[1].pluginPropIndex, 5) << "another slot's is kept";
        // The fixtures have no editor of their own (and the slot no generic one): nothing shows.
        EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), rig.Plugin()->GetEditor() != nullptr ? 1.0 : 0.0)
            << "a new plug-in shows its editor, when it has one";
        // It runs at the model's audio settings.
        const auto* base = static_cast<const CAudioPluginPropertyValue*>(
            rig.Value()->GetInterface(Runtime::TTypeInfo<CAudioPluginPropertyValue>::TypeId));
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->GetInitInfo().sampleRate, 44100.0);
        EXPECT_TRUE(ProcessesABlock(*rig.Plugin()));
    }
}

// Each load opens its panel where its kind of plug-in is installed: a folder of the kind that
// is there (the user's Audio Units folder, once made), else the nearest folder above one, never a
// folder that is not there (where a file chooser starts anywhere).
TEST(SlotLoading, EachLoadOpensItsPanelWhereItsKindIsInstalled)
{
    // Stands in for the user's home, so that the units folder is made and removed here and not in
    // the real one.
    CTempFolder home;
    FoundationStandIn::SetHomeDirectoryForTesting(home.GetPath().c_str());
    const std::filesystem::path userUnits = std::filesystem::path(home.GetPath()) / ".components";
    // The system's own Audio Units folders come first when this machine has them.
    const auto first = [](std::initializer_list<std::filesystem::path> folders, const std::filesystem::path& otherwise)
    {
        // The order of the list decides: the first folder that exists wins, and the fallback is
        // returned without being looked for. With neither system folder present, the first row
        // gives the user's units folder and the second gives /usr/lib.
        for (const std::filesystem::path& folder : folders)
            if (std::filesystem::is_directory(folder))
                return folder;
        return otherwise;
    };
    struct Case
    {
        const char* item;
        bool makeUserUnits;
        // A function, so that the disk is looked at inside the loop, once the row's folders are in
        // place.
        std::function<std::filesystem::path()> expected;
    };
    const Case cases[] = {
        {"Load AU...", true,
         [&] { return first({"/usr/lib/components", "/usr/local/lib/components"}, userUnits); }},
        {"Load AU...", false, [&] { return first({"/usr/lib/components", "/usr/local/lib/components"}, "/usr/lib"); }},
        {"Load VST3...", false, [&] { return first({"/usr/lib/vst3", "/usr/local/lib/vst3"}, "/usr/lib"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.item) + (c.makeUserUnits ? ", the user's units folder made" : ""));
        std::error_code ignored;
        // The first row leaves the units folder behind; without this the second would still find
        // it. Removing a folder that is not there is no error.
        std::filesystem::remove_all(userUnits, ignored);
        if (c.makeUserUnits)
            std::filesystem::create_directories(userUnits);
        // The folder is made or removed before the menu command runs, since the panel's starting
        // folder is settled during that command.
        CMenuSlotRig rig(2);
        // No file answer is queued: the request is recorded when the panel opens, and only its
        // starting folder matters here.
        rig.Choose({c.item});
        ASSERT_EQ(rig.user.fileRequests.size(), 1u);
        const std::string shown = rig.user.fileRequests[0].directory;
        EXPECT_EQ(shown, c.expected().string());
        // Checks the expectation as well as the slot, because the fallback above was never tested
        // for existence.
        EXPECT_TRUE(std::filesystem::is_directory(shown)) << shown;
    }
    // Called while the temporary home still exists; its folder is removed just afterwards, when
    // home goes out of scope.
    FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
}

// One broken candidate for each format: a text file with a library's extension, and two empty
// folders named like a module and a component. Each must give a single critical alert and leave
// the slot as it was.
TEST(SlotLoading, AFileThatIsNoPluginShowsTheErrorAndKeepsTheSlot)
{
    CTempFolder folder;
    std::ofstream(folder / "Notes.so") << "not a shared object";
    fs::create_directories(folder / "Empty.vst3");
    fs::create_directories(folder / "Nothing.component");
    struct Case
    {
        const char* item;
        std::string path;
        // The whole text the user reads. It names the file without folder or extension, so
        // "Notes.so" is shown as "Notes".
        const char* alert;
    };
    const Case cases[] = {
        {"Load VST...", folder / "Notes.so",
         "Error Loading the Plug-In: Could not load \"Notes\"\n\nPlease check that this is a compatible "
         "32-bit VST "
         "plug-in."},
        {"Load VST3...", folder / "Empty.vst3",
         "Error Loading the Plug-In: Could not load \"Empty\"\n\nPlease check that this is a compatible "
         "32-bit VST3 "
         "plug-in."},
        {"Load AU...", folder / "Nothing.component",
         "Error Loading the Plug-In: Could not load \"Nothing\"\n\nPlease check that this is a compatible "
         "32-bit "
         "Audio Unit plug-in."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        CMenuSlotRig rig;
        // The pointer is kept for the comparison at the end, which proves that this very object
        // stayed in the slot and not an equal one loaded again.
        CSlotPlugin* before = new CSlotPlugin(new CParamsProcessor(1), nullptr);
        rig.Property().SetValue(*MakeSlotValue(before));
        // A successful load empties the custom name, so finding it unchanged shows that the failed
        // one stopped before replacing anything.
        rig.String("slot.custom_name").SetValue("Kept");
        rig.user.files = {c.path};
        rig.Choose({c.item});
        EXPECT_EQ(rig.user.alerts, std::vector<std::string>{c.alert});
        EXPECT_EQ(rig.user.alertStyles, std::vector<NSUInteger>{NSCriticalAlertStyle});
        EXPECT_EQ(rig.Plugin(), before) << "the slot keeps its plug-in";
        EXPECT_STREQ(rig.String("slot.custom_name").GetValue(), "Kept");
    }
}

TEST(SlotLoading, DeclinedDialogsChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* item;
        std::deque<std::string> files;
        std::deque<int> choices;
    };
    // Three ways to decline: an empty file name cancels the panel, -1 cancels the choice, and an
    // empty queue leaves the choice dialog without an answer. The last two get past the file
    // panel, so they check that nothing is stored before the choice is made.
    const Case cases[] = {
        {"file dialog cancelled", "Load VST...", {""}, {}},
        {"choice cancelled", "Load VST...", {VST2Fixture("VST2FixtureShell.so")}, {-1}},
        {"choice dialog closed by the system", "Load VST3...", {VST3Fixture("VST3FixtureTwoClasses")}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMenuSlotRig rig;
        rig.user.files = c.files;
        rig.user.choices = c.choices;
        rig.Choose({c.item});
        EXPECT_FALSE(rig.action.HasPluginReference());
        EXPECT_TRUE(rig.user.alerts.empty());
        EXPECT_EQ(rig.String("slot.name").GetValue(), std::string(CLoadAudioPluginAction::kNoPluginName));
    }
}

// The slot starts with a reference whose file does not exist. One Relocate command is given a
// wrong plug-in and then the right one, and has to refuse the first by its id, ask again and
// accept the second, leaving the user's name and mappings alone.
TEST(SlotLoading, RelocateRetriesUntilTheSamePluginIsFoundAndKeepsMappingsAndName)
{
    CMenuSlotRig rig(2);
    auto missing = std::make_unique<CVSTPluginPropertyValue>();
    // The load fails, but the value keeps the name and the id, which are what the relocation
    // matches against.
    missing->LoadPlugin("/nonexistent/Gone.so", kFixtureEffectID);
    rig.Property().SetValue(*missing);
    rig.String("slot.custom_name").SetValue("Lead");
    CParamsMappingTable table;
    table.entries.SetCount(1);
    // Parameter 1 and not 0, so that an entry reset to zero could not pass for a kept one.
    table.entries[0] = CParamsMappingTable::PluginParamIndex(3, 1);
    rig.Property("dsp.input_property64").SetValue(table);
    ASSERT_FALSE(rig.action.IsPluginLoaded());

    // First another effect (another unique id), then the right one.
    rig.user.files = {VST2Fixture("VST2FixtureLatent.so"), VST2Fixture("VST2FixtureEffect.so")};
    // A single command uses both queued files, so the retry has to happen inside it and not
    // through a second menu choice.
    rig.Choose({"Relocate..."});

    ASSERT_EQ(rig.user.fileRequests.size(), 2u);
    for (const NSSavePanel::Request& request : rig.user.fileRequests)
        EXPECT_EQ(request.title, "Locate Gone (32-bit)");
    // Only the first file earns an alert. The text names the plug-in being looked for, not the
    // file that was refused.
    EXPECT_EQ(
        rig.user.alerts,
        std::vector<std::string>{"Error Relocating the Plug-In: Could not reload \"Gone (32-bit)\" from this "
                                 "file.\n\nPlease select a compatible plug-in."});
    ASSERT_TRUE(rig.action.IsPluginLoaded());
    auto* value = static_cast<CVSTPluginPropertyValue*>(
        rig.Value()->GetInterface(Runtime::TTypeInfo<CVSTPluginPropertyValue>::TypeId));
    ASSERT_NE(value, nullptr);
    // The file name differs from the missing one, Gone.so, so the match rests on the id and not on
    // the name.
    EXPECT_EQ(value->GetPluginId(), kFixtureEffectID);
    EXPECT_STREQ(rig.String("slot.custom_name").GetValue(), "Lead") << "relocating keeps the custom name";
    EXPECT_EQ(MappingOf(rig).entries[0].paramIndex, 1) << "and the mappings";
}

// A VST 3 reference is matched by its class id, so VST3FixtureEffect.vst3 can stand in for the
// missing Moved.vst3. Cancelling leaves the reference unloaded, and neither outcome shows an
// alert.
TEST(SlotLoading, RelocatingAVST3ModuleOrCancellingIt)
{
    struct Case
    {
        const char* name;
        std::deque<std::string> files;
        bool loaded;
    };
    const Case cases[] = {
        {"cancelled", {""}, false},
        {"found", {VST3Fixture("VST3FixtureEffect")}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMenuSlotRig rig;
        auto missing = std::make_unique<CVST3PluginPropertyValue>();
        missing->LoadPlugin("/nonexistent/Moved.vst3", Steinberg::FUID(VST3_FIXTURE_EFFECT_CID));
        rig.Property().SetValue(*missing);
        rig.user.files = c.files;
        rig.Choose({"Relocate..."});
        EXPECT_EQ(rig.action.IsPluginLoaded(), c.loaded);
        // at() throws when no panel was opened, which fails the test instead of reading past the
        // end.
        EXPECT_EQ(rig.user.fileRequests.at(0).title, "Locate Moved (32-bit)");
        EXPECT_TRUE(rig.user.alerts.empty());
    }
}

// Each format holds a reference to a plug-in that is not there. Asking about it must show one
// informational alert and no editor, and the slot can then be emptied silently.
TEST(SlotLoading, AMissingPluginReportsItselfWhenItsEditorIsToggled)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>()> make;
        // The texts differ by format: VST 2 shows the full path and points to the plug-ins
        // directory in the preferences, while the other two show only the name.
        const char* alert;
    };
    const Case cases[] = {
        {"VST 2",
         []
         {
             auto value = std::make_unique<CVSTPluginPropertyValue>();
             value->LoadPlugin("/nonexistent/Gone.so", kFixtureEffectID);
             return value;
         },
         "Error Loading Gone: Could not load the following plug-in:\n/nonexistent/Gone.so\n\nPlease check "
         "that your "
         "VST plug-in is properly installed and 32-bit compatible.\n\nYou may also want to verify your vst "
         "plug-ins "
         "directory in the preferences."},
        {"VST 3",
         []
         {
             auto value = std::make_unique<CVST3PluginPropertyValue>();
             value->LoadPlugin("/nonexistent/Moved.vst3", Steinberg::FUID(VST3_FIXTURE_EFFECT_CID));
             return value;
         },
         "Error Loading Moved: Could not load the following plug-in:\nMoved\n\nPlease check that your "
         "plug-in is "
         "properly installed and 32-bit compatible.\n"},
        {"Audio Unit",
         []
         {
             auto value = std::make_unique<Audio::AUHost::CAUPluginPropertyValue>();
             // An Audio Unit is referred to by three codes and a name, not by a path, so "Ghost"
             // is all the alert can show.
             value->OpenComponent(0x61756678, 0x6e6f7065, 0x5473466b, "Ghost");
             return value;
         },
         "Error Loading Ghost: Could not load the following plug-in:\nGhost\n\nPlease check that your "
         "plug-in is "
         "properly installed and 32-bit compatible.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMenuSlotRig rig;
        // The value made here is destroyed at the end of this statement, so the slot has to manage
        // without it afterwards.
        rig.Property().SetValue(*c.make());
        rig.Choose({"More Info"});
        EXPECT_EQ(rig.user.alerts, std::vector<std::string>{c.alert});
        // Informational, where a failed load from the menu is critical.
        EXPECT_EQ(rig.user.alertStyles, std::vector<NSUInteger>{NSInformationalAlertStyle});
        EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 0.0) << "nothing to show";
        // Drops the alert just checked, so that the last check counts only what emptying the slot
        // shows.
        rig.user.alerts.clear();
        // "No Plug-in" empties a missing slot without a word.
        rig.Choose({"No Plug-in"});
        EXPECT_FALSE(rig.action.HasPluginReference());
        EXPECT_TRUE(rig.user.alerts.empty());
    }
}

// The value loaded from the menu names the same path and id as the one the slot already holds. A
// slot that skipped a value equal to its own would stay unloaded, so this checks that a found
// plug-in replaces its missing twin.
TEST(SlotLoading, APluginFoundForAMissingReferenceOfTheSameIdentityIsLoaded)
{
    // The session named a plug-in that was not installed; the user installs it where the session
    // expected it and loads it from there.
    CTempFolder folder;
    const std::string path = folder / "Effect.so";
    CMenuSlotRig rig;
    auto missing = std::make_unique<CVSTPluginPropertyValue>();
    // Nothing exists at this path yet, so only the reference is stored; the file is copied there
    // afterwards. Copying it first would load the plug-in at once and leave nothing to test.
    missing->LoadPlugin(path.c_str(), kFixtureEffectID);
    rig.Property().SetValue(*missing);
    ASSERT_FALSE(rig.action.IsPluginLoaded());
    fs::copy_file(VST2Fixture("VST2FixtureEffect.so"), path);

    rig.user.files = {path};
    rig.Choose({"Load VST..."});
    EXPECT_TRUE(rig.action.IsPluginLoaded());
    // The failed first attempt must not leave its error showing once the plug-in is loaded.
    EXPECT_EQ(rig.Param("slot.error").GetValue(), 0.0);
    EXPECT_TRUE(rig.user.alerts.empty());
}

} // namespace SlotTest
