// The plug-in GUI's presets menu and preset commands, its main menu with the skin choice over the
// skin folders, and its about box.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "appengine/plugingui/SkinFile.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "audio/plugin/MIDIController.h"
#include "platform/appkit/NSApplication.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/PackageInfo.h"
#include "audio/plugin/PresetsManager.h"
#include "core/Clipboard.h"
#include "platform/appkit/NSMenu.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PluginSkinGUIMenusTests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CAudioPluginSkinGUI;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Fixtures

struct SPreset final : Audio::Plugin::IPreset
{
    // The list that records loads may be null for presets no test loads; otherwise it has to
    // outlive the preset, which keeps only the pointer.
    explicit SPreset(std::string name, std::vector<std::string>* loads = nullptr)
        : name(std::move(name)), loads(loads)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    // Records its name and reports success, so the order of names in the list is the order in
    // which presets were loaded.
    bool Load() override
    {
        if (loads != nullptr)
            loads->push_back(name);
        return true;
    }
    std::string name;
    std::vector<std::string>* loads;
};

struct SPresets final : Audio::Plugin::IPresets
{
    int GetCount() const override { return static_cast<int>(list.size()); }
    const Audio::Plugin::IPreset& GetAt(int index) const override { return *list[static_cast<std::size_t>(index)]; }
    Audio::Plugin::IPreset& GetAt(int index) override { return *list[static_cast<std::size_t>(index)]; }
    // Returns the index of the new preset, which is what the folder trees store in place of the
    // preset itself. Each preset is allocated on its own, so references to earlier ones stay good
    // while the vector grows.
    int Add(const std::string& name, std::vector<std::string>* loads)
    {
        list.push_back(std::make_unique<SPreset>(name, loads));
        return GetCount() - 1;
    }
    std::vector<std::unique_ptr<SPreset>> list;
};

// A presets manager whose loads and saves answer as the test says.
class CTestPresetsManager final : public Audio::Plugin::IPresetsManager
{
public:
    Audio::Plugin::IPresets& GetPresets() override { return factory; }
    const Audio::Plugin::IPresetsFolder& GetPresetsTree() override { return factoryTree; }
    Audio::Plugin::IPresets& GetUserPresets() override { return user; }
    const Audio::Plugin::IPresetsFolder& GetUserPresetsTree() override { return userTree; }
    // Counted so that a test can tell how often the menu asked for a rescan.
    void RefreshUserPresets() override { ++rescans; }
    char* GetCurrentPresetName() override { return NewText(currentName); }
    char* GetCurrentPresetFilePath() override { return NewText(currentFile); }
    void PreviousPreset() override { calls.push_back("previous"); }
    void NextPreset() override { calls.push_back("next"); }
    Core::IEventProvider& GetPresetsChangedEvent() override { return changed; }
    // The call is recorded before the answer is given, so a failed save leaves its trace in the
    // list too.
    bool SavePreset(const char* path) override
    {
        calls.push_back(std::string("save ") + path);
        return saveSucceeds;
    }
    bool LoadPreset(const char* path) override
    {
        calls.push_back(std::string("load ") + path);
        return loadSucceeds;
    }
    bool SaveDefaultPreset() override
    {
        calls.push_back("save default");
        return saveSucceeds;
    }
    bool ResetToDefaultSettings() override { return true; }
    void DeleteDefaultPreset() override { calls.push_back("delete default"); }

    SPresets factory;
    SPresets user;
    // The trees hold indexes, not presets: factoryTree points into factory and userTree into user,
    // so index 0 means a different preset in each.
    Containers::Folder<int> factoryTree{"Factory Presets"};
    Containers::Folder<int> userTree{"User Presets"};
    std::vector<std::string> calls;
    std::vector<std::string> loads;
    std::string currentName = "Init";
    std::string currentFile;
    bool loadSucceeds = true;
    bool saveSucceeds = true;
    int rescans = 0;
    Core::CEventProvider changed;
};

// Settings that keep the program change channel and the outcome of a save themselves, while skin
// files go to the shared base object. The CC settings are accepted and dropped. Every change event
// is the base's single one, so a notification reaches the subscribers of all four. The base is
// held by reference and must outlive this object.
class CChannelSettings final : public Audio::Plugin::IAudioPluginDefaultSettings
{
public:
    explicit CChannelSettings(CTestDefaultSettings& base) : m_base(base) {}
    bool Load() override { return true; }
    // Counts attempts, not successes: a refused save still raises the count, which lets a test see
    // that the GUI tried.
    bool Save() override
    {
        ++saves;
        return saveSucceeds;
    }
    void SetSkinFile(const char* path) override { m_base.SetSkinFile(path); }
    void SetInputCCSettings(const Containers::IConstVector<Audio::Plugin::IMIDICCSetting>&) override {}
    void SetOutputCCSettings(const Containers::IConstVector<Audio::Plugin::IMIDICCSetting>&) override {}
    void SetOutputRefreshRate(double) override {}
    void SetProgramChangeChannel(int value) override { channel = value; }
    void GetSkinFile(char*& out) override { m_base.GetSkinFile(out); }
    void GetInputCCSettings(Containers::IVector<Audio::Plugin::IMIDICCSetting>&) override {}
    void GetOutputCCSettings(Containers::IVector<Audio::Plugin::IMIDICCSetting>&) override {}
    double GetOutputRefreshRate() const override { return 50.0; }
    int GetProgramChangeChannel() const override { return channel; }
    void GetDefaultSkinFile(char*& out) override { m_base.GetDefaultSkinFile(out); }
    void ResetInputCCSettings(Containers::IVector<Audio::Plugin::IMIDICCSetting>&) override {}
    void ResetOutputCCSettings(Containers::IVector<Audio::Plugin::IMIDICCSetting>&) override {}
    double GetDefaultOutputRefreshRate() const override { return 50.0; }
    Core::IEventProvider& GetInputCCSettingsChangedEvent() override { return m_base.event; }
    Core::IEventProvider& GetOutputCCSettingsChangedEvent() override { return m_base.event; }
    Core::IEventProvider& GetSettingsChangedEvent() override { return m_base.event; }
    Core::IEventProvider& GetOutputRefreshRateChangedEvent() override { return m_base.event; }

    // The menu's numbering: -1 is disabled, 0 is all channels and 1 to 16 are single channels.
    int channel = -1;
    int saves = 0;
    bool saveSucceeds = true;

private:
    CTestDefaultSettings& m_base;
};

// Data folders with every path the GUI asks for.
class CFullDataPath final : public Audio::Plugin::IAudioPluginDataPath
{
public:
    // Only composes paths and creates nothing on disk. A test that wants skins or an about skin
    // writes them itself, and the others see missing folders and files.
    explicit CFullDataPath(const fs::path& root)
        : factorySkins((root / "factory-skins").string()), userSkins((root / "user-skins").string()),
          userPresets((root / "user-presets").string()), factoryPresets((root / "factory-presets").string()),
          about((root / "About" / "about.xml").string())
    {
    }
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return manual.c_str(); }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetAboutSkinFilePath() const override { return about.c_str(); }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetFactoryPresetsFolder() const override { return factoryPresets.c_str(); }
    const char* GetFactorySkinsFolder() const override { return factorySkins.c_str(); }
    const char* GetLegalFolder() const override { return ""; }
    const char* GetPreferencesFolder() const override { return ""; }
    const char* GetUserDataFolder() const override { return ""; }
    const char* GetUserPresetsFolder() const override { return userPresets.c_str(); }
    const char* GetUserSkinsFolder() const override { return userSkins.c_str(); }

    // The getters return pointers into these strings, so the strings must not be changed while the
    // GUI may still hold such a pointer.
    std::string factorySkins;
    std::string userSkins;
    std::string userPresets;
    std::string factoryPresets;
    std::string about;
    std::string manual;
};

// A plug-in state of one number, as the clipboard carries it.
struct SState final : Serialization::ISerializable
{
    // Writing and reading use the same key, so a value written by one state can be read into
    // another.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteInt("value", value);
    }
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        return stream.ReadInt("value", value);
    }
    std::int32_t value = 0;
};

// One menu as the user sees it: one line per item, sub-menus indented; "-" a separator, "[x]" a
// check mark, "(off)" a disabled item.
void DescribeMenu(NSMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        if (item->isSeparatorItem())
        {
            lines.push_back(indent + "-");
            continue;
        }
        std::string line = indent + item->title();
        // The check mark goes before the disabled mark, so an item with both reads "Use Global
        // Skin [x] (off)"; the expected lists depend on that order.
        if (item->state() != 0)
            line += " [x]";
        if (!item->isEnabled())
            line += " (off)";
        lines.push_back(line);
        if (item->submenu() != nullptr)
            DescribeMenu(*item->submenu(), indent + "  ", lines);
    }
}

// Finds an item by its path of titles ("Preset Skin/Load...").
NSMenuItem* FindItem(NSMenu& menu, const std::string& path)
{
    // Without a slash find gives npos, and substr then returns the whole path as the title to look
    // for. A title that contains a slash itself, such as "001/000 - Deep", cannot be found this
    // way, so presets are chosen from the menu while numbering is off.
    const std::size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        if (item->title() != head)
            continue;
        if (slash == std::string::npos)
            return item;
        // The first item with the right title decides: if it has no sub-menu the search ends with
        // null and does not go on to a later item of the same name.
        return item->submenu() != nullptr ? FindItem(*item->submenu(), path.substr(slash + 1)) : nullptr;
    }
    return nullptr;
}

// Has a name and an author but no comment, which the about box test relies on when it expects no
// "Skin comment:" line.
const char* const kSkin = R"(<SKIN name="Plain" author="Someone" background_color="#203040" width="60" height="40"/>)";

// Wires one GUI to test doubles through a connections object that holds plain pointers to the
// fixture's own members. A test first sets up presets, settings, files or further connections,
// then calls Make, and then acts on the GUI and reads what the doubles recorded. The doubles are
// declared before the GUI, so they outlive it.
class PluginGUIMenus : public testing::Test
{
protected:
    // The comma expression in dataPath's initializer empties the folder before its paths are
    // composed. It reads root, so root must stay declared before dataPath.
    PluginGUIMenus()
        : root(TessellarTest::ProcessTempPath("plugingui-menus")),
          dataPath((fs::remove_all(root), root))
    {
        goodSkin = WriteTestSkin(root / "skins" / "good.xml", kSkin);
        // The default and the global skin are the same file, so a freshly opened GUI shows this
        // skin and counts as using the global one.
        base.defaultSkin = goodSkin;
        base.globalSkin = goodSkin;
        auto& items = connections.GetItems();
        items.defaultSettings = &settings;
        items.presetsManager = &presets;
        items.dataPath = &dataPath;
        items.state = &state;
    }
    ~PluginGUIMenus() override
    {
        // The hook goes first so that no menu can call into a test that has ended; then the GUI
        // goes, while the doubles and the skin files it was given still exist.
        NSMenu::standInSetTrackingHook(nullptr);
        gui.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Replaces any GUI made before, so a reference returned by an earlier call dangles after the
    // next one. The connections are handed over before the window opens. Passing false leaves the
    // GUI connected but closed, for tests that set a skin first or need no window.
    CAudioPluginSkinGUI& Make(bool open = true)
    {
        gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->Connect(&connections);
        if (open)
        {
            EXPECT_TRUE(gui->Open(&host.content));
        }
        return *gui;
    }

    // Opens a menu, describes it, and chooses the item at `choose` (empty: dismiss).
    std::vector<std::string> Show(const std::function<void()>& open, const std::string& choose = "")
    {
        // Filled before the chosen item acts, so the returned lines show the menu as it was
        // opened, not the effect of the choice. To see the effect a test has to open the menu
        // again.
        std::vector<std::string> lines;
        // The hook stands in for the user while the menu is tracked: the item it returns is the
        // one chosen, and null dismisses the menu. It captures this function's locals by
        // reference, so it must be removed before the function returns.
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                DescribeMenu(menu, "", lines);
                if (choose.empty())
                    return nullptr;
                NSMenuItem* item = FindItem(menu, choose);
                // A wrong path fails the test here; the null is then returned and merely dismisses
                // the menu.
                EXPECT_NE(item, nullptr) << choose;
                return item;
            });
        open();
        NSMenu::standInSetTrackingHook(nullptr);
        return lines;
    }

    fs::path root;
    CFullDataPath dataPath;
    std::string goodSkin;
    CTestDefaultSettings base;
    CChannelSettings settings{base};
    CTestPresetsManager presets;
    SState state;
    Audio::Plugin::CGUIConnections connections;
    CRecordedUser user;
    CHostWindow host;
    // Declared last and so destroyed first, should it still exist when the members go.
    std::unique_ptr<CAudioPluginSkinGUI> gui;
};

// A factory tree with a sub-folder and a loose preset; user presets in a bank, an empty
// sub-folder and one loose preset.
void FillPresets(CTestPresetsManager& presets)
{
    // The indexes follow the order of the Add calls: Warm 0, Cold 1 and Init 2 in the factory
    // list, Deep 0 and Mine 1 in the user list. Each name also goes to presets.loads when its
    // preset is loaded.
    auto& pads = presets.factoryTree.AddSubFolder("Pads");
    pads.AddItem(presets.factory.Add("Warm", &presets.loads));
    pads.AddItem(presets.factory.Add("Cold", &presets.loads));
    presets.factoryTree.AddItem(presets.factory.Add("Init", &presets.loads));
    auto& bass = presets.userTree.AddSubFolder("Bass");
    bass.AddItem(presets.user.Add("Deep", &presets.loads));
    presets.userTree.AddSubFolder("Empty");
    presets.userTree.AddItem(presets.user.Add("Mine", &presets.loads));
    presets.userTree.AddItem(99); // an index past the list is not shown
}

// The end of the presets menu as the tests using this list expect it. Save is off there because
// the manager's current file path is empty, so there is no preset file to overwrite.
const std::vector<std::string> kPresetCommands = {
    "Load...", "Save (off)", "Save As...", "-", "Copy", "Paste (off)", "-", "Save As User Default",
    "Clear User Default"};

std::vector<std::string> WithCommands(std::vector<std::string> lines)
{
    lines.insert(lines.end(), kPresetCommands.begin(), kPresetCommands.end());
    return lines;
}

// The expected channel sub-menu: its title, then 18 lines for -1 to 16, and the separator that
// sets it off from the commands. With 3 checked, the line for that channel is "  Channel 3 [x]";
// the two leading spaces are the indent of a sub-menu.
std::vector<std::string> ChannelMenu(int checked)
{
    std::vector<std::string> lines = {"MIDI Program Change"};
    for (int channel = -1; channel <= 16; ++channel)
    {
        std::string text = channel == -1 ? "Disabled" : channel == 0 ? "All Channels" : "Channel " + std::to_string(channel);
        lines.push_back("  " + text + (channel == checked ? " [x]" : ""));
    }
    lines.push_back("-");
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The presets menu

TEST_F(PluginGUIMenus, ThePresetsMenuNumbersBanksAndProgramsOnlyWhileProgramChangesAreOn)
{
    FillPresets(presets);
    struct Case
    {
        int channel;
        std::vector<std::string> presetLines;
    };
    // With numbering on, a line reads bank/program. The whole factory tree is bank 000, and its
    // programs count on through the sub-folder to the loose preset: Warm 0, Cold 1, Init 2. Each
    // user sub-folder is a bank of its own, and the empty one still takes number 002, so the loose
    // user preset lands in bank 003. The stray index 99 leaves no line and takes no number.
    const std::vector<Case> cases = {
        {-1,
         {"Factory Presets", "  Pads", "    Warm", "    Cold", "  Init", "Bass", "  Deep", "Empty", "  (None) (off)",
          "Mine", "-"}},
        {0,
         {"000 - Factory Presets", "  000 - Pads", "    000/000 - Warm", "    000/001 - Cold", "  000/002 - Init",
          "001 - Bass", "  001/000 - Deep", "002 - Empty", "  (None) (off)", "003/000 - Mine", "-"}},
    };
    CAudioPluginSkinGUI& skinGUI = Make();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        // Set behind the GUI's back, with no event and no new GUI, so the menu has to read the
        // channel each time it opens.
        settings.channel = c.channel;
        std::vector<std::string> expected = c.presetLines;
        const auto channels = ChannelMenu(c.channel);
        expected.insert(expected.end(), channels.begin(), channels.end());
        EXPECT_EQ(Show([&] { skinGUI.OpenPresetsMenu(); }), WithCommands(expected));
    }
    EXPECT_EQ(presets.rescans, 2) << "the user presets are rescanned at every opening";
}

TEST_F(PluginGUIMenus, WithoutPresetsTheMenuStartsWithADisabledNone)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    std::vector<std::string> expected = {"(None) (off)", "-"};
    // The fixture's channel starts at -1, so "Disabled" carries the check mark.
    const auto channels = ChannelMenu(-1);
    expected.insert(expected.end(), channels.begin(), channels.end());
    EXPECT_EQ(Show([&] { skinGUI.OpenPresetsMenu(); }), WithCommands(expected));
}

TEST_F(PluginGUIMenus, ProgramsPast127AreShownWithoutANumber)
{
    // Makes P0 to P129, two more than the 128 program numbers from 0 to 127 that a MIDI program
    // change can carry.
    for (int i = 0; i < 130; ++i)
        presets.factoryTree.AddItem(presets.factory.Add("P" + std::to_string(i), nullptr));
    settings.channel = 0;
    CAudioPluginSkinGUI& skinGUI = Make();
    const auto lines = Show([&] { skinGUI.OpenPresetsMenu(); });
    ASSERT_GT(lines.size(), 130u);
    EXPECT_EQ(lines[128], "  000/127 - P127");
    EXPECT_EQ(lines[129], "  P128");
}

TEST_F(PluginGUIMenus, ChoosingAPresetOrAChannelActsAndTheNextOpeningShowsIt)
{
    FillPresets(presets);
    CAudioPluginSkinGUI& skinGUI = Make();
    skinGUI.SetSkinFile((root / "other.xml").string().c_str()); // marks the preset modified
    ASSERT_TRUE(skinGUI.IsPresetModified());
    // The channel is still disabled here, so the titles have no numbers and the path "Bass/Deep"
    // matches them.
    Show([&] { skinGUI.OpenPresetsMenu(); }, "Bass/Deep");
    EXPECT_EQ(presets.loads, std::vector<std::string>{"Deep"});
    // Loading a preset from the menu clears the modified flag that the skin change had set.
    EXPECT_FALSE(skinGUI.IsPresetModified());

    Show([&] { skinGUI.OpenPresetsMenu(); }, "MIDI Program Change/Channel 3");
    EXPECT_EQ(settings.channel, 3);
    // Choosing a channel stores it and also saves the global settings, once per choice.
    EXPECT_EQ(settings.saves, 1);
    const auto lines = Show([&] { skinGUI.OpenPresetsMenu(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Channel 3 [x]"), lines.end());
    EXPECT_EQ(lines.front(), "000 - Factory Presets") << "numbering is on with a channel";

    // The channel choice is repeated with a save that fails; the GUI has to tell the user instead
    // of dropping the error.
    settings.saveSucceeds = false;
    Show([&] { skinGUI.OpenPresetsMenu(); }, "MIDI Program Change/Disabled");
    EXPECT_EQ(user.alerts, std::vector<std::string>{"Error: Could not save the global settings."});
}

// ---------------------------------------------------------------------------------------------
// Preset commands

TEST_F(PluginGUIMenus, AFailedLoadOrSaveKeepsThePresetModifiedAndSaysSo)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    struct Case
    {
        const char* name;
        std::function<void()> command;
        // Points at the manager's flag that decides the outcome of this command. Both saving
        // commands share saveSucceeds.
        bool* succeeds;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"load", [&] { skinGUI.LoadPreset(); }, &presets.loadSucceeds,
         "Load Preset Error: Could not load preset file. Invalid preset file."},
        {"save as", [&] { skinGUI.SavePreset(); }, &presets.saveSucceeds,
         "Save Preset Error: Could not save preset file."},
        {"user default", [&] { skinGUI.SaveAsDefaultPreset(); }, &presets.saveSucceeds,
         "Save Preset Error: Could not save preset file."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Failure comes first. The success round then shows that the same command clears the flag
        // when the manager agrees.
        for (bool succeeds : {false, true})
        {
            // Alternates between two files, so each call names another skin than the call before
            // it and marks the preset modified again. Without that, the check after the command
            // would have nothing to clear in the success round.
            skinGUI.SetSkinFile(succeeds ? goodSkin.c_str() : (root / "other.xml").string().c_str());
            ASSERT_TRUE(skinGUI.IsPresetModified());
            // Drops what earlier rounds reported, so that the comparison below sees the alerts of
            // this command alone.
            user.alerts.clear();
            user.chosen = (root / "user-presets" / "A.preset").string();
            *c.succeeds = succeeds;
            c.command();
            // A failed command leaves the preset modified and gives exactly one alert; a
            // successful one clears the flag and stays silent.
            EXPECT_EQ(skinGUI.IsPresetModified(), !succeeds);
            EXPECT_EQ(user.alerts, succeeds ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        }
    }
}

TEST_F(PluginGUIMenus, SaveNeedsAUserPresetFileAndSaveAsProposesTheNameInTheUserFolder)
{
    presets.currentName = "Warm";
    // The file lies in the factory folder, not the user folder, and that alone makes the preset
    // one that cannot be saved in place.
    presets.currentFile = (root / "factory-presets" / "Warm.preset").string();
    CAudioPluginSkinGUI& skinGUI = Make();
    EXPECT_EQ(skinGUI.GetCurrentPresetName(), "Warm");
    EXPECT_EQ(skinGUI.GetCurrentPresetFilePath(), "") << "a factory preset has no file to overwrite";
    EXPECT_FALSE(skinGUI.CanSaveCurrentPreset());
    // Without a user file this must do nothing; the empty call list shows that the manager was
    // never asked to save over the factory preset.
    skinGUI.SaveCurrentPreset();
    EXPECT_TRUE(presets.calls.empty());

    std::string proposed;
    std::string extension;
    // Records the folder and name the panel was opened with and then answers Cancel. No path
    // reaches the manager, which is why the call list at the end of the test holds a single save.
    NSSavePanel::standInSetAnswerHook(
        [&](const NSSavePanel::Request& request)
        {
            proposed = (fs::path(request.directory) / request.file).string();
            NSSavePanel::Answer answer;
            answer.ok = false;
            return answer;
        });
    skinGUI.SavePreset();
    // Save As starts from the current preset's name, even for a factory preset, but in the user
    // presets folder.
    EXPECT_EQ(proposed, (root / "user-presets" / "Warm").string());
    skinGUI.LoadPreset();
    // Loading opens in the same folder, with a general name in place of the preset's.
    EXPECT_EQ(proposed, (root / "user-presets" / "Preset File").string());

    // The manager moves to a user preset: the poll follows on its next tick.
    presets.currentName = "Mine";
    presets.currentFile = (root / "user-presets" / "Mine.preset").string();
    // The event alone does not change what the GUI reports: the name and path are read again in
    // UpdateCurrentPreset, which the test calls by hand in place of a timer tick.
    presets.changed.Notify();
    EXPECT_EQ(skinGUI.GetCurrentPresetName(), "Warm") << "nothing before the tick";
    skinGUI.UpdateCurrentPreset();
    EXPECT_EQ(skinGUI.GetCurrentPresetName(), "Mine");
    EXPECT_TRUE(skinGUI.CanSaveCurrentPreset());
    skinGUI.SaveCurrentPreset();
    // The path saved to is the one the manager reported, with no panel asked.
    EXPECT_EQ(presets.calls, std::vector<std::string>{"save " + presets.currentFile});
}

TEST_F(PluginGUIMenus, StepsClearTheModifiedFlagAndClearingTheUserDefaultLeavesIt)
{
    CAudioPluginSkinGUI& skinGUI = Make();
    skinGUI.SetSkinFile((root / "a.xml").string().c_str());
    // Deleting the stored default does not touch the preset in use, so its unsaved change still
    // counts.
    skinGUI.ClearDefaultPreset();
    EXPECT_TRUE(skinGUI.IsPresetModified());
    skinGUI.NextPreset();
    EXPECT_FALSE(skinGUI.IsPresetModified());
    // A second skin change sets the flag again, so that PreviousPreset is shown to clear it by
    // itself and not to find it cleared by NextPreset.
    skinGUI.SetSkinFile((root / "b.xml").string().c_str());
    skinGUI.PreviousPreset();
    EXPECT_FALSE(skinGUI.IsPresetModified());
    EXPECT_EQ(presets.calls, (std::vector<std::string>{"delete default", "next", "previous"}));
}

TEST_F(PluginGUIMenus, APresetCopiedInOneGUIPastesIntoAnotherOfTheSameProductOnly)
{
    Audio::Plugin::CPackageInfo package("Maker", "Package", "");
    connections.GetItems().packageInfo = &package;
    // Left closed: copying and pasting work on the connected state and need no window.
    CAudioPluginSkinGUI& source = Make(false);
    // The names of the maker and the package are part of the clipboard format. A GUI of another
    // package looks for another format and so does not find this preset.
    EXPECT_EQ(source.GetPresetClipboardFormat(), "Preset_Maker_Package_");
    state.value = 42;
    source.CopyPreset();

    // The second GUI has a state object of its own, so the 42 can reach it only through the
    // clipboard.
    SState otherState;
    Audio::Plugin::CGUIConnections same;
    same.GetItems().packageInfo = &package;
    same.GetItems().state = &otherState;
    CAudioPluginSkinGUI target;
    target.Connect(&same);
    EXPECT_TRUE(target.CanPastePreset());
    target.PastePreset();
    EXPECT_EQ(otherState.value, 42);

    Audio::Plugin::CPackageInfo otherPackage("Maker", "Other", "");
    Audio::Plugin::CGUIConnections different;
    different.GetItems().packageInfo = &otherPackage;
    different.GetItems().state = &otherState;
    CAudioPluginSkinGUI stranger;
    stranger.Connect(&different);
    EXPECT_FALSE(stranger.CanPastePreset());
    // Set back to 0, because after the successful paste above a wrongly accepted one would again
    // leave 42 and go unseen.
    otherState.value = 0;
    stranger.PastePreset();
    EXPECT_EQ(otherState.value, 0);
    EXPECT_EQ(user.alerts, std::vector<std::string>{"Paste Preset Error: Could not paste preset from clipboard."});
    // Disconnects both GUIs while the connections and the state they were given are still alive.
    target.Connect(nullptr);
    stranger.Connect(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The main menu and the skin choice

TEST_F(PluginGUIMenus, TheSkinMenuListsTheFactoryFolderFlatAndOneLevelOfUserSubFolders)
{
    // In the factory folder only the files at the top ending in ".xml" are listed. In the user
    // folder one level of sub-folders is followed: "Pair" with two skins becomes a sub-menu, while
    // "Single" with one skin becomes a plain item under the folder's name. The skin in "Deeper"
    // lies too far down to be shown.
    const fs::path factory = dataPath.factorySkins;
    const fs::path userSkins = dataPath.userSkins;
    WriteTestSkin(factory / "Blue.xml", kSkin);
    WriteTestSkin(factory / "Amber.xml", kSkin);
    WriteTestSkin(factory / "Notes.XML", kSkin); // the extension is case-sensitive
    WriteTestSkin(factory / "Nested" / "Hidden.xml", kSkin);
    WriteTestSkin(userSkins / "Single" / "only.xml", kSkin);
    WriteTestSkin(userSkins / "Pair" / "one.xml", kSkin);
    WriteTestSkin(userSkins / "Pair" / "two.xml", kSkin);
    WriteTestSkin(userSkins / "Pair" / "Deeper" / "three.xml", kSkin);
    WriteTestSkin(userSkins / "Mine.xml", kSkin);

    CAudioPluginSkinGUI& skinGUI = Make();
    const auto lines = Show([&] { skinGUI.OpenMenu(); });
    const std::vector<std::string> skinPart(lines.begin() + 1, lines.begin() + 1 + 15);
    EXPECT_EQ(lines[0], "Presets");
    // Entries are sorted by name, as Amber was written after Blue yet comes first, and sub-folders
    // stand before loose files. Use Global Skin is checked and off because the global skin is the
    // one in use; Save As Global Skin is off for the same reason.
    const std::vector<std::string> expected = {
        "Preset Skin", "  Amber", "  Blue", "  -", "  Pair", "    one", "    two", "  Single", "  Mine", "  -",
        "  Use Global Skin [x] (off)", "  Load...", "  -", "  Save As Global Skin (off)", "-"};
    auto at = std::find(lines.begin(), lines.end(), "Preset Skin");
    ASSERT_NE(at, lines.end());
    // Compares the run of lines from the title on, so whatever stands above the sub-menu does not
    // matter here. The earlier check on the last line, not this one, pins the end of the menu.
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(lines.back(), "About");
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "User Manual"), lines.end()) << "no manual file";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Check for Updates"), lines.end());

    // A chosen skin becomes the preset's own, marked modified; the global skin's entries wake.
    Show([&] { skinGUI.OpenMenu(); }, "Preset Skin/Single");
    // The item titled "Single" stands for the only file in that folder, so choosing it picks
    // only.xml.
    EXPECT_EQ(skinGUI.GetSkinFile(), (userSkins / "Single" / "only.xml").string());
    EXPECT_FALSE(skinGUI.GetUseGlobalSkin());
    EXPECT_TRUE(skinGUI.IsPresetModified());
    const auto after = Show([&] { skinGUI.OpenMenu(); });
    EXPECT_NE(std::find(after.begin(), after.end(), "  Use Global Skin"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "  Save As Global Skin"), after.end());

    Show([&] { skinGUI.OpenMenu(); }, "Preset Skin/Save As Global Skin");
    // Once the preset's skin has become the global one, the GUI goes back to using the global
    // skin. The settings received the path and were saved once.
    EXPECT_TRUE(skinGUI.GetUseGlobalSkin());
    EXPECT_EQ(base.globalSkin, (userSkins / "Single" / "only.xml").string());
    EXPECT_EQ(settings.saves, 1);
}

TEST_F(PluginGUIMenus, ABrokenSkinChosenFromTheMenuFallsBackWithoutMarkingThePreset)
{
    // The XML breaks off inside a tag, so the file exists but cannot be parsed.
    const std::string broken = WriteTestSkin(root / "skins" / "broken.xml", "<SKIN><BOX");
    CAudioPluginSkinGUI& skinGUI = Make();
    ASSERT_FALSE(skinGUI.IsPresetModified());
    // Called directly, as the file lies in neither of the two folders the menu lists.
    skinGUI.ChooseSkinFromMenu(broken.c_str());
    EXPECT_TRUE(skinGUI.GetSkinWidget().IsLoaded());
    EXPECT_EQ(skinGUI.GetSkinFile(), goodSkin) << "the global skin stands in";
    // The flag stays clear because the broken skin was not taken up, so nothing about the preset
    // has changed.
    EXPECT_FALSE(skinGUI.IsPresetModified());
}

TEST_F(PluginGUIMenus, AGlobalSkinThatCannotBeSavedIsReported)
{
    const std::string own = WriteTestSkin(root / "skins" / "own.xml", kSkin);
    CAudioPluginSkinGUI& skinGUI = Make();
    // The preset needs a skin of its own first, since with the global skin in use there is nothing
    // to save as global.
    skinGUI.ChooseSkinFromMenu(own.c_str());
    settings.saveSucceeds = false;
    skinGUI.SaveAsGlobalSkin();
    // The save was tried once and refused, and the refusal is what the alert reports.
    EXPECT_EQ(settings.saves, 1);
    EXPECT_EQ(user.alerts, std::vector<std::string>{std::string("Error: ") +
                                                    CAudioPluginSkinGUI::kGlobalSettingsNotSavedMessage});
}

TEST_F(PluginGUIMenus, WithoutSkinFilesThePresetSkinMenuHoldsOnlyItsCommands)
{
    // The fixture writes its good skin to "skins", which is neither of the scanned folders, so
    // both lists are empty. The separators that would follow them must then be missing too.
    CAudioPluginSkinGUI& skinGUI = Make();
    const auto lines = Show([&] { skinGUI.OpenMenu(); });
    const std::vector<std::string> expected = {"Preset Skin", "  Use Global Skin [x] (off)", "  Load...", "  -",
                                               "  Save As Global Skin (off)"};
    auto at = std::find(lines.begin(), lines.end(), "Preset Skin");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 5), expected);
}

TEST_F(PluginGUIMenus, ABrokenFileFromLoadThenCancelBringsBackTheSkinShownBefore)
{
    const std::string own = WriteTestSkin(root / "skins" / "own.xml", kSkin);
    const std::string broken = WriteTestSkin(root / "skins" / "broken.xml", "<SKIN><BOX");
    CAudioPluginSkinGUI& skinGUI = Make(false);
    // Set while the GUI is closed, so it opens with a skin of its own and there is something other
    // than the global skin to return to.
    skinGUI.SetSkinFile(own.c_str());
    ASSERT_TRUE(skinGUI.Open(&host.content));
    int asked = 0;
    NSSavePanel::standInSetAnswerHook(
        [&](const NSSavePanel::Request&)
        {
            NSSavePanel::Answer answer;
            // Only the first request is confirmed. The counter goes up on every request, so the
            // second one, made after the broken file fails to load, gets Cancel. The path is
            // filled in both times, and a cancelled answer must not use it.
            answer.ok = asked++ == 0;
            answer.path = broken;
            return answer;
        });
    skinGUI.LoadSkinFromFile();
    EXPECT_EQ(asked, 2) << "the broken file, then Cancel";
    // Falling back to the global skin would also leave a skin loaded, so the path is compared to
    // show that the preset's own skin came back.
    EXPECT_EQ(skinGUI.GetSkinFile(), own);
    EXPECT_TRUE(skinGUI.GetSkinWidget().IsLoaded());
    EXPECT_FALSE(skinGUI.GetUseGlobalSkin());
    EXPECT_TRUE(skinGUI.IsPresetModified());
}

TEST(SkinFolderScan, AMissingFolderGivesNothingAndAFolderNameMayBeNull)
{
    Audio::Plugin::CSkinFolder tree(nullptr);
    EXPECT_STREQ(tree.GetName() != nullptr ? tree.GetName() : "", "");
    // Zero is the number of skins found: a folder that does not exist, and a null path in the next
    // line, count as empty and are not errors.
    EXPECT_EQ(Audio::Plugin::ScanSkinFolder(tree, "/nonexistent/tessellar/skins", true), 0);
    EXPECT_EQ(Audio::Plugin::ScanSkinFolder(tree, nullptr, true), 0);
    EXPECT_EQ(tree.GetItems().GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The about box

TEST_F(PluginGUIMenus, WithoutAnAboutSkinThePlainMessageTellsTheProductAndTheSkin)
{
    Audio::DSP::CFilterProductInfo product("Maker", "Tessellar", "1.2", "(c) Maker");
    connections.GetItems().productInfo = &product;
    // Opened, because the skin's name and author in the message come from the loaded skin.
    CAudioPluginSkinGUI& skinGUI = Make();
    skinGUI.DisplayAbout();
    ASSERT_EQ(user.alerts.size(), 1u);
    const std::string& alert = user.alerts.front();
    // rfind with position 0 can match only at the very start, so this checks how the text begins
    // without searching the rest.
    EXPECT_EQ(alert.rfind("About Tessellar: Tessellar (v1.2)\n", 0), 0u) << alert;
    EXPECT_NE(alert.find("\nSkin: Plain"), std::string::npos);
    EXPECT_NE(alert.find("\nSkin design: Someone"), std::string::npos);
    // The test skin gives no comment, and a missing fact leaves its line out instead of showing an
    // empty one.
    EXPECT_EQ(alert.find("Skin comment:"), std::string::npos);
    EXPECT_NE(alert.find("\nVUIML engine version: "), std::string::npos);
    EXPECT_NE(alert.find("\n\nCopyright (c) Maker"), std::string::npos);

    connections.GetItems().productInfo = nullptr;
    // This destroys the GUI used above, so skinGUI must not be touched from here on. The new one
    // has no product and no open window, and still has to compose a title and a text.
    CAudioPluginSkinGUI& bare = Make(false);
    EXPECT_EQ(bare.MakeAboutTitle(), "About This Plug-in");
    EXPECT_EQ(bare.MakeAboutText().rfind("This Plug-in\n", 0), 0u);
    EXPECT_EQ(bare.MakeAboutText().find("Copyright"), std::string::npos);
}

TEST_F(PluginGUIMenus, TheAboutSkinGetsTheSkinsFactsWithStandInsForMissingOnes)
{
    // The presence of this file is what makes the GUI show an about skin in place of the plain
    // message.
    WriteTestSkin(dataPath.about, R"(<SKIN width="40" height="20"/>)");
    // Gives neither a name nor an author, so the about skin must receive the replacement texts "No
    // Name" and "Unknown".
    const std::string anonymous = WriteTestSkin(root / "skins" / "anonymous.xml", R"(<SKIN width="30" height="20"/>)");
    Audio::DSP::CFilterProductInfo product("Maker", "Tessellar", "1.2", "(c) Maker");
    connections.GetItems().productInfo = &product;
    CAudioPluginSkinGUI& skinGUI = Make();
    skinGUI.ChooseSkinFromMenu(anonymous.c_str());
    std::vector<std::string> seen;
    int turns = 0;
    // DisplayAbout does not return until its modal window ends, so the test can look at the window
    // only from this hook, which is called while the modal run is idle.
    NSApp->standInSetModalIdleHook(
        [&]
        {
            // Acts on the first turn only; on later turns false says there was nothing more to do.
            if (turns++ > 0)
                return false;
            // If the key window is not the about dialog the cast gives null and the list stays
            // empty, so the comparison after the run fails instead of the hook crashing.
            auto* about = dynamic_cast<AppEngine::CGUISkinAboutDialog*>(
                GUI::CWindowBase::GetWindowFromHandle(reinterpret_cast<NSObject*>(NSApp->keyWindow())));
            if (about == nullptr)
                return false;
            for (const char* name : {"SKIN_NAME", "SKIN_AUTHOR", "SOFTWARE_NAME"})
            {
                const char* value = about->GetSkinWidget().GetSkinVariables().GetValue(name);
                // A variable the skin was not given would come back null; it is written as
                // "(none)" because a std::string cannot be built from null.
                seen.push_back(std::string(name) + "=" + (value != nullptr ? value : "(none)"));
            }
            // Ends the modal run, which lets DisplayAbout return to the test.
            about->StopModal();
            return true;
        });
    skinGUI.DisplayAbout();
    // The hook refers to locals of this test and must not outlive them.
    NSApp->standInSetModalIdleHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"SKIN_NAME=No Name", "SKIN_AUTHOR=Unknown", "SOFTWARE_NAME=Tessellar"}));
    EXPECT_TRUE(user.alerts.empty()) << "the about skin stands for the message";
}

TEST_F(PluginGUIMenus, ResettingThePresetsMIDISettingsTakesTheGlobalOnesAndTheGlobalFlags)
{
    Audio::Plugin::CMIDIController controller(2, 1);
    // A bare flag that starts out false, so a true afterwards can only come from the GUI. The
    // event is mutable because the const getter hands out a non-const reference to it. Setting the
    // value does not notify.
    struct SFlag final : Core::TIValue<bool>
    {
        bool GetValue() const override { return value; }
        void SetValue(bool v) override { value = v; }
        Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
        bool value = false;
        mutable Core::CEventProvider changed;
    } inputDefault, outputDefault;
    auto& items = connections.GetItems();
    items.midiController = &controller;
    // Only the input flag is connected at first. The reset must then leave it alone, so that the
    // preset is not half switched to the global settings.
    items.midiInputDefault = &inputDefault;
    CAudioPluginSkinGUI& skinGUI = Make(false);
    skinGUI.ResetPresetMIDISettings();
    EXPECT_FALSE(inputDefault.value) << "nothing without both flags";
    items.midiOutputDefault = &outputDefault;
    // Makes a new GUI now that both flags are connected; the reference from the first Make is no
    // longer good after this.
    CAudioPluginSkinGUI& complete = Make(false);
    complete.ResetPresetMIDISettings();
    EXPECT_TRUE(inputDefault.value);
    EXPECT_TRUE(outputDefault.value);
    // The controller and the flags are locals of this test, while the connections and the GUI
    // belong to the fixture and live longer. The pointers are cleared and the GUI destroyed here,
    // before the locals go.
    items.midiController = nullptr;
    items.midiInputDefault = nullptr;
    items.midiOutputDefault = nullptr;
    gui.reset();
}

} // namespace
} // namespace PluginSkinGUIMenusTests
