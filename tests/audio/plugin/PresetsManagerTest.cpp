#include "AudioPluginTestSupport.h"

#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::Plugin::Test
{
namespace
{

namespace fs = std::filesystem;

// A preset file setting parameter 1 (the filter's first) to `value`.
void WritePreset(const fs::path& path, double value)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<Preset version=\"4\" progName=\"" << path.stem().string()
                        << "\"><inputParams count=\"2\" p0=\"0\" p1=\"" << value << "\"/></Preset>";
}

struct PresetsManager : testing::Test
{
    void Make(const CTestFilterConfig& config = CTestFilterConfig())
    {
        settings = std::make_unique<CTestStaticSettings>(root.GetPath());
        filter = new CTestFilter(config);
        auto* core = new CAudioPluginInternalsBase(MakeParams(filter), *settings);
        plugin = std::make_unique<CAudioPluginFromCore>("test", MakeParams(filter), core);
    }
    CAudioPluginInternalsBase& Core() { return plugin->GetCore(); }
    double Param() { return plugin->GetProcessor().GetParameter(1).GetValue(); }
    std::string Name()
    {
        std::unique_ptr<char[]> name(Core().GetCurrentPresetName());
        return name.get();
    }
    fs::path Factory() const { return fs::path(root.GetPath()) / "factory"; }
    fs::path User() const { return fs::path(root.GetPath()) / "user"; }

    // Three factory presets; user folder: A (2 files), B (1 file), one loose file.
    void MakeBanks()
    {
        WritePreset(Factory() / "f0.preset", 0.01);
        WritePreset(Factory() / "f1.preset", 0.02);
        WritePreset(Factory() / "f2.preset", 0.03);
        WritePreset(User() / "A" / "a.preset", 0.1);
        WritePreset(User() / "B" / "b.preset", 0.2);
        WritePreset(User() / "loose.preset", 0.3);
        Make();
        // A's second file arrives after the first scan; a rescan finds it.
        WritePreset(User() / "A" / "a2.preset", 0.11);
        Core().RefreshUserPresets();
    }

    CTempFolder root;
    std::unique_ptr<CTestStaticSettings> settings;
    CTestFilter* filter = nullptr;
    std::unique_ptr<CAudioPluginFromCore> plugin;
};

TEST_F(PresetsManager, BanksFollowTheTopLevelFoldersAndTheLooseFiles)
{
    MakeBanks();
    ASSERT_EQ(Core().GetPresets().GetCount(), 3);
    auto snapshot = Core().GetUserPresetsSnapshot();
    ASSERT_EQ(snapshot->presets.GetCount(), 4);
    const IPresetsFolder& tree = Core().GetUserPresetsTree();
    ASSERT_EQ(tree.GetSubFolders().GetCount(), 2);
    ASSERT_EQ(snapshot->bankStarts.size(), 3u);
    for (int f = 0; f < 2; ++f)
    {
        const IPresetsFolder& folder = tree.GetSubFolders().GetAt(f);
        const int start = snapshot->bankStarts[static_cast<std::size_t>(f)];
        EXPECT_STREQ(folder.GetName(), f == 0 ? "A" : "B");
        EXPECT_EQ(folder.GetItems().GetCount(), f == 0 ? 2 : 1);
        EXPECT_EQ(snapshot->presets.GetItem(folder.GetItems().GetValue(0))->GetIndex(), start);
    }
    EXPECT_EQ(tree.GetItems().GetCount(), 1);
    EXPECT_EQ(snapshot->bankStarts[2], 6);
    EXPECT_STREQ(snapshot->presets.GetItem(tree.GetItems().GetValue(0))->GetName(), "loose");

    // Bank 3 (the loose files) program 0 loads index 6; a program past a bank does nothing.
    Core().LoadProgram(3, 0);
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 6);
    EXPECT_EQ(Name(), "loose");
    EXPECT_DOUBLE_EQ(Param(), 0.3);
    EXPECT_EQ(Core().GetCurrentBank(), 3);
    Core().LoadProgram(3, 1);
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 6);
    Core().LoadProgram(0, 2);
    EXPECT_EQ(Name(), Core().GetPresets().GetAt(2).GetName());
    EXPECT_EQ(Core().GetCurrentBank(), 0);
}

// Folders and presets come by name, whatever order the file system lists them in (most Linux file
// systems list a folder in the order of a hash of the names): the menu, the stepping and the
// program numbers stay put.
TEST_F(PresetsManager, FoldersAndPresetsAreListedByName)
{
    const std::vector<std::string> names = {"h", "c", "f", "a", "g", "b", "e", "d"};
    for (const std::string& name : names)
        WritePreset(User() / (name + ".preset"), 0.5);
    for (const char* folder : {"Zeta", "Alpha", "Mid", "Beta"})
        WritePreset(User() / folder / "p.preset", 0.5);
    Make();
    const IPresetsFolder& tree = Core().GetUserPresetsTree();
    std::vector<std::string> folders;
    for (int f = 0; f < tree.GetSubFolders().GetCount(); ++f)
        folders.emplace_back(tree.GetSubFolders().GetAt(f).GetName());
    EXPECT_EQ(folders, (std::vector<std::string>{"Alpha", "Beta", "Mid", "Zeta"}));
    std::vector<std::string> loose;
    auto snapshot = Core().GetUserPresetsSnapshot();
    for (int i = 0; i < tree.GetItems().GetCount(); ++i)
        loose.emplace_back(snapshot->presets.GetItem(tree.GetItems().GetValue(i))->GetName());
    EXPECT_EQ(loose, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
}

TEST_F(PresetsManager, ProgramChangeOverMIDILoadsIndexFive)
{
    MakeBanks();
    Core().GetStaticSettings().GetDefaultSettings().SetProgramChangeChannel(0);
    auto snapshot = Core().GetUserPresetsSnapshot();
    // Index 5 is program 0 of B when A comes first, program 1 of A otherwise (folder order).
    int bank = 0;
    int programNumber = 0;
    for (std::size_t b = 0; b + 1 < snapshot->bankStarts.size(); ++b)
        if (snapshot->bankStarts[b] <= 5 && 5 < snapshot->bankStarts[b + 1])
        {
            bank = static_cast<int>(b) + 1;
            programNumber = 5 - snapshot->bankStarts[b];
        }
    ASSERT_NE(bank, 0);

    auto controller = [](int number, int value) {
        MIDI::CMIDIEvent event;
        event.GetWritableData()[0] = 0xB0;
        event.GetWritableData()[1] = static_cast<std::uint8_t>(number);
        event.GetWritableData()[2] = static_cast<std::uint8_t>(value);
        return event;
    };
    const MIDI::CMIDIEvent msb = controller(0, 0);
    const MIDI::CMIDIEvent lsb = controller(32, bank);
    const MIDI::CMIDIEvent msbAlone = controller(0, bank);
    MIDI::CMIDIEvent program;
    program.SetSize(2);
    program.GetWritableData()[0] = 0xC0;
    program.GetWritableData()[1] = static_cast<std::uint8_t>(programNumber);
    CMIDICCMessage message;
    // The core's own path: bank select MSB and LSB (MSB × 128 + LSB), or either alone, then the
    // program change.
    const std::vector<std::vector<const MIDI::CMIDIEvent*>> sequences = {
        {&msb, &lsb, &program}, {&lsb, &program}, {&msbAlone, &program}};
    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE(sequence.size());
        Core().SetCurrentPreset(0);
        for (const MIDI::CMIDIEvent* event : sequence)
            Core().ApplyMIDIInputEvent(*event, message);
        Core().ServiceOnGUIThread();
        EXPECT_EQ(Core().GetCurrentPresetIndex(), 5);
        const std::string name = Name();
        EXPECT_TRUE(name == "b" || name == "a2" || name == "a") << name;
        EXPECT_EQ(Core().GetCurrentBank(), bank);
    }

    // A controller change on the channel cancels a program change not yet applied.
    Core().ApplyMIDIInputEvent(program, message);
    Core().ApplyMIDIInputEvent(lsb, message);
    Core().SetCurrentPreset(0);
    Core().ServiceOnGUIThread();
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 0);
}

TEST_F(PresetsManager, DefaultPresetIsSavedLoadedAndDeleted)
{
    fs::create_directories(User());
    WritePreset(User() / "Sub" / "Default.preset", 0.9); // in a sub-folder: not the default
    Make();
    EXPECT_EQ(Core().GetDefaultPreset(), nullptr);

    plugin->GetProcessor().SetParameterValue(1, 0.4);
    ASSERT_TRUE(Core().SaveDefaultPreset());
    EXPECT_TRUE(fs::exists(User() / "Default.preset"));
    EXPECT_NE(Core().GetDefaultPreset(), nullptr);
    EXPECT_EQ(Name(), "Default");

    plugin->GetProcessor().SetParameterValue(1, 0.7);
    EXPECT_TRUE(Core().ResetToDefaultSettings());
    EXPECT_DOUBLE_EQ(Param(), 0.4);

    Core().DeleteDefaultPreset();
    EXPECT_FALSE(fs::exists(User() / "Default.preset"));
    EXPECT_EQ(Core().GetDefaultPreset(), nullptr);
    plugin->GetProcessor().SetParameterValue(1, 0.7);
    Core().ResetToDefaultSettings();
    EXPECT_DOUBLE_EQ(Param(), 0.0);
}

TEST_F(PresetsManager, SavesGoThroughATemporaryFileAndTakeTheNameOnlyOnSuccess)
{
    fs::create_directories(User());
    Make();
    plugin->GetProcessor().SetParameterValue(1, 0.5);
    const fs::path target = User() / "Mine.preset";
    ASSERT_TRUE(Core().SavePreset(target.c_str()));
    EXPECT_EQ(Name(), "Mine");
    std::unique_ptr<char[]> path(Core().GetCurrentPresetFilePath());
    EXPECT_EQ(std::string(path.get()), target.string());
    // Nothing but the file in its folder: the temporary file was renamed.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(User()))
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(Core().GetUserPresets().GetCount(), 1);

    // A save that cannot be written leaves the name, the path and the old file.
    const fs::path missing = fs::path(root.GetPath()) / "no" / "such" / "Other.preset";
    EXPECT_FALSE(Core().SavePreset(missing.c_str()));
    EXPECT_EQ(Name(), "Mine");
    path.reset(Core().GetCurrentPresetFilePath());
    EXPECT_EQ(std::string(path.get()), target.string());

    plugin->GetProcessor().SetParameterValue(1, 0.1);
    EXPECT_TRUE(Core().LoadPreset(target.c_str()));
    EXPECT_DOUBLE_EQ(Param(), 0.5);
}

TEST_F(PresetsManager, NamesAsLongAsTheFileSystemTakesAreSavedAndListed)
{
    fs::create_directories(User());
    Make();
    plugin->GetProcessor().SetParameterValue(1, 0.5);
    // 255 bytes with the extension, the most a file name may have: in letters, and in characters of
    // three bytes each (the temporary file of the save is named after the preset too).
    std::string kana;
    while (kana.size() + 3 <= 255 - std::strlen(".preset"))
        kana += "\xE3\x81\x82";
    for (const std::string& name : {std::string(255 - std::strlen(".preset"), 'n'), kana})
    {
        SCOPED_TRACE(name.size());
        const fs::path target = User() / (name + ".preset");
        ASSERT_TRUE(Core().SavePreset(target.c_str()));
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(Name(), name);
        plugin->GetProcessor().SetParameterValue(1, 0.1);
        EXPECT_TRUE(Core().LoadPreset(target.c_str()));
        EXPECT_DOUBLE_EQ(Param(), 0.5);
    }
    EXPECT_EQ(Core().GetUserPresets().GetCount(), 2);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(User()))
        ++entries;
    EXPECT_EQ(entries, 2) << "no temporary file is left";
}

TEST_F(PresetsManager, AStateTooLargeToLoadAgainIsNotSaved)
{
    CTestFilterConfig config;
    config.inputStrings = 1;
    Make(config);
    fs::create_directories(User());
    const fs::path target = User() / "Large.preset";
    auto& text = Core().GetInputStrings().GetFactory(0);
    text.SetValue("kept");
    ASSERT_TRUE(Core().SavePreset(target.c_str()));

    // A text as long as the largest document a load reads: with the rest of the state around it,
    // the document is longer.
    text.SetValue(std::string(Serialization::CXmlDataObject::kMaxDocumentBytes, 'x').c_str());
    EXPECT_FALSE(Core().SavePreset((User() / "Other.preset").c_str()));
    EXPECT_FALSE(Core().SavePreset(target.c_str()));
    EXPECT_FALSE(fs::exists(User() / "Other.preset"));
    EXPECT_EQ(Name(), "Large");

    EXPECT_TRUE(Core().LoadPreset(target.c_str())) << "the file saved before is still there";
    const std::unique_ptr<char[]> value(text.CreateValue());
    EXPECT_TRUE(value != nullptr && std::strcmp(value.get(), "kept") == 0) << "the state of that file";
}

TEST_F(PresetsManager, LoadRefusesOtherDocumentsAndKeepsTheStoredName)
{
    Make();
    fs::create_directories(User());
    std::ofstream(User() / "settings.preset") << "<GlobalSettings version=\"4\"/>";
    std::ofstream(User() / "moved.preset")
        << "<Preset version=\"4\" progName=\"Original\"><inputParams count=\"2\" p1=\"0.8\"/></Preset>";
    plugin->GetProcessor().SetParameterValue(1, 0.2);
    EXPECT_FALSE(Core().LoadPreset((User() / "settings.preset").c_str()));
    EXPECT_FALSE(Core().LoadPreset((User() / "absent.preset").c_str()));
    EXPECT_DOUBLE_EQ(Param(), 0.2);
    EXPECT_TRUE(Core().LoadPreset((User() / "moved.preset").c_str()));
    EXPECT_EQ(Name(), "Original");
    EXPECT_DOUBLE_EQ(Param(), 0.8);
}

TEST_F(PresetsManager, NextAndPreviousWrapRound)
{
    WritePreset(Factory() / "only.preset", 0.5);
    WritePreset(User() / "x.PRESET", 0.5); // not a preset: the extension's case differs
    WritePreset(User() / "u.preset", 0.6);
    Make();
    ASSERT_EQ(Core().GetUserPresets().GetCount(), 1);
    Core().NextPreset(); // from -1: the first preset
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 0);
    Core().PreviousPreset(); // before the first: the last
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 1);
    EXPECT_DOUBLE_EQ(Param(), 0.6);
    Core().NextPreset(); // past the last: the first
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 0);
}

// Previous and next step from the preset shown: after a save under a new name, after a rescan
// that found a preset added before the one shown, and after a listed file was loaded by its path.
TEST_F(PresetsManager, SteppingStartsFromThePresetShown)
{
    WritePreset(User() / "a.preset", 0.1);
    WritePreset(User() / "d.preset", 0.4);
    Make();
    Core().GetUserPresets().GetAt(0).Load(); // a
    EXPECT_TRUE(Core().SavePreset((User() / "c.preset").c_str())); // a, c, d: c shown
    EXPECT_EQ(Name(), "c");
    Core().NextPreset();
    EXPECT_EQ(Name(), "d") << "the preset after the one just saved";
    EXPECT_DOUBLE_EQ(Param(), 0.4);

    Core().PreviousPreset(); // c
    WritePreset(User() / "b.preset", 0.2); // a, b, c, d: c moves one place on
    Core().RefreshUserPresets();
    Core().NextPreset();
    EXPECT_EQ(Name(), "d") << "the preset after c, which the rescan moved";

    EXPECT_TRUE(Core().LoadPreset((User() / "b.preset").c_str()));
    Core().PreviousPreset();
    EXPECT_EQ(Name(), "a") << "the preset before the file loaded by its path";
    EXPECT_DOUBLE_EQ(Param(), 0.1);
}

TEST_F(PresetsManager, WithoutPresetsSteppingDoesNothing)
{
    Make();
    Core().NextPreset();
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 0);
    Core().PreviousPreset();
    EXPECT_EQ(Core().GetCurrentPresetIndex(), 0);
}

TEST_F(PresetsManager, ScanSurvivesFolderLinkLoops)
{
    WritePreset(User() / "A" / "a.preset", 0.1);
    fs::create_directory_symlink(User(), User() / "A" / "loop");
    fs::create_directory_symlink(User() / "A", User() / "alias");
    Make();
    EXPECT_EQ(Core().GetUserPresets().GetCount(), 1);
}

TEST_F(PresetsManager, RescansLeaveListsHandedOutIntact)
{
    WritePreset(User() / "one.preset", 0.1);
    Make();
    IPresets& before = Core().GetUserPresets();
    const IPresetsFolder& beforeTree = Core().GetUserPresetsTree();
    ASSERT_EQ(before.GetCount(), 1);
    // An unchanged folder keeps the same list.
    Core().RefreshUserPresets();
    EXPECT_EQ(&Core().GetUserPresets(), &before);

    WritePreset(User() / "two.preset", 0.2);
    Core().RefreshUserPresets();
    EXPECT_EQ(Core().GetUserPresets().GetCount(), 2);
    // The old list and tree are still readable.
    EXPECT_STREQ(before.GetAt(0).GetName(), "one");
    EXPECT_EQ(beforeTree.GetItems().GetCount(), 1);
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
