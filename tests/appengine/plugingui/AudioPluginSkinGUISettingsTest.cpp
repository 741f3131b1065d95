// The skin GUI's two settings forms: what Ok applies and Cancel leaves, the MIDI default flags,
// the tab each form reopens on, and the global settings stored and saved.

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "appengine/plugingui/PluginSettingsDialog.h"
#include "appengine/ui/PluginGUITestSupport.h"
#include "audio/plugin/MIDIController.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "platform/appkit/NSMenu.h"
#include "platform/corefoundation/CFRunLoop.h"

#include <unistd.h>

namespace PluginGUISettingsTests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CAudioPluginSkinGUI;
using Audio::Plugin::CPluginSettingsDialog;
using Audio::Plugin::IMIDICCSetting;
namespace fs = std::filesystem;

// Default settings that keep what they are given, with a global CC setting per stored entry.
class CGlobalSettings final : public Audio::Plugin::IAudioPluginDefaultSettings
{
public:
    // The two counts are independent of how many controls the controller has, so a test can store
    // fewer entries than there are controls.
    CGlobalSettings(int inputs, int outputs) : storedInputs(inputs), storedOutputs(outputs) {}
    bool Load() override { return true; }
    // Counts the attempt even when it reports failure, so a test can tell a failed save from one
    // that was never tried.
    bool Save() override
    {
        ++saves;
        return saveSucceeds;
    }
    void SetSkinFile(const char* path) override { skin = path != nullptr ? path : ""; }
    void SetInputCCSettings(const Containers::IConstVector<IMIDICCSetting>& from) override { Store(from, storedInputs); }
    void SetOutputCCSettings(const Containers::IConstVector<IMIDICCSetting>& from) override
    {
        Store(from, storedOutputs);
    }
    void SetOutputRefreshRate(double hz) override { rate = hz; }
    void SetProgramChangeChannel(int) override {}
    void GetSkinFile(char*& out) override { out = NewText(skin); }
    void GetInputCCSettings(Containers::IVector<IMIDICCSetting>& out) override { Load(storedInputs, out); }
    void GetOutputCCSettings(Containers::IVector<IMIDICCSetting>& out) override { Load(storedOutputs, out); }
    double GetOutputRefreshRate() const override { return rate; }
    int GetProgramChangeChannel() const override { return -1; }
    void GetDefaultSkinFile(char*& out) override { out = NewText(skin); }
    void ResetInputCCSettings(Containers::IVector<IMIDICCSetting>&) override {}
    void ResetOutputCCSettings(Containers::IVector<IMIDICCSetting>&) override {}
    double GetDefaultOutputRefreshRate() const override { return 20.0; }
    // The four getters share one event, and nothing in this class notifies it: storing new
    // settings here tells no listener.
    Core::IEventProvider& GetInputCCSettingsChangedEvent() override { return event; }
    Core::IEventProvider& GetOutputCCSettingsChangedEvent() override { return event; }
    Core::IEventProvider& GetSettingsChangedEvent() override { return event; }
    Core::IEventProvider& GetOutputRefreshRateChangedEvent() override { return event; }

    CSettingsList storedInputs;
    CSettingsList storedOutputs;
    std::string skin;
    double rate = 30.0;
    int saves = 0;
    bool saveSucceeds = true;
    Core::CEventProvider event;

private:
    // Replaces the whole list, so its length follows the source: two stored entries become three
    // when three are given. The source must not be the target list itself, which is emptied before
    // the source is read.
    static void Store(const Containers::IConstVector<IMIDICCSetting>& from, CSettingsList& to)
    {
        to.items.clear();
        for (int i = 0; i < from.GetCount(); ++i)
            to.items.push_back(std::make_unique<Audio::Plugin::CMIDICCSetting>(from.GetAt(i)));
    }
    // Copies just the numbers, and as many as both lists have. With two stored entries and three
    // controls, the third control keeps the number it had.
    static void Load(const CSettingsList& from, Containers::IVector<IMIDICCSetting>& to)
    {
        for (int i = 0; i < from.GetCount() && i < to.GetCount(); ++i)
            to.GetAt(i).SetNumber(from.GetAt(i).GetNumber());
    }
};

// Offers the same parameters through the read-only interface, which is the form the connections
// take for outputs.
struct SOutputs final : Containers::IVector<DataModel::IConstCaptureParam>
{
    explicit SOutputs(int count) : params(count) {}
    int GetCount() const override { return params.GetCount(); }
    const DataModel::IConstCaptureParam& GetAt(int i) const override { return params.GetAt(i); }
    DataModel::IConstCaptureParam& GetAt(int i) override { return params.GetAt(i); }
    CSettingsParams params;
};

struct CCounter final : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// Holds what the GUI is connected to and builds the GUI itself on demand in Open. The GUI works on
// pointers to these members, so it has to go before they do.
class PluginGUISettings : public testing::Test
{
protected:
    // The process id keeps test processes running side by side out of each other's folder.
    PluginGUISettings()
        : root(fs::temp_directory_path() / ("tessellar-plugingui-settings-" + std::to_string(getpid())))
    {
        // A run that was cut short may have left its folder behind under the same process id.
        fs::remove_all(root);
        presetSkin = WriteTestSkin(root / "preset.xml", Skin());
        globalSkin = WriteTestSkin(root / "global.xml", Skin());
        globals.skin = globalSkin;
        // Global numbers start at 100 and the controller's at 10, so a number in a check tells
        // which list it came from: 101 is the second global entry, 11 the preset's second.
        for (int i = 0; i < globals.storedInputs.GetCount(); ++i)
            globals.storedInputs.GetAt(i).SetNumber(100 + i);
        // These are plain pointers to members of the fixture, filled in here so that they are
        // complete before Open connects the GUI.
        auto& items = connections.GetItems();
        items.midiController = &controller;
        items.defaultSettings = &globals;
        items.inputParams = &inputs;
        items.outputParams = &outputs;
        items.midiInputDefault = &inputDefault;
        items.midiOutputDefault = &outputDefault;
        for (int i = 0; i < 3; ++i)
            controller.GetInputCCSettings().GetAt(i).SetNumber(10 + i);
    }
    ~PluginGUISettings() override
    {
        // The hook is static and the tests' hooks refer to their own local variables, so it must
        // not stay set for the next test.
        NSMenu::standInSetTrackingHook(nullptr);
        // The listener has to leave the event while the GUI that owns it still exists. A test may
        // already have reset the GUI itself, hence the null check.
        if (gui != nullptr)
            gui->GetStateChangeEvent().DetachListener(&stateChanges);
        gui.reset();
        // The overload with an error code doesn't throw, which matters in a destructor; a folder
        // that can't be removed doesn't fail the test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // One button for the first input is enough: its action id is the one looked up later to reach
    // that control's menu.
    static std::string Skin()
    {
        return R"(<SKIN width="60" height="30"><ROW>)"
               R"(<INVISIBLE_ACTION_BUTTON action_id="Show_dsp.input0_ControlSetup" width="4" height="4"/>)"
               R"(</ROW></SKIN>)";
    }

    CAudioPluginSkinGUI& Open(bool useGlobalSkin)
    {
        gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->Connect(&connections);
        // The preset's own skin has to be set before opening. Without it the GUI falls back on the
        // global skin, as the check below confirms.
        if (!useGlobalSkin)
            gui->SetSkinFile(presetSkin.c_str());
        EXPECT_TRUE(gui->Open(&host.content));
        EXPECT_EQ(gui->GetUseGlobalSkin(), useGlobalSkin);
        // Added after opening, so stateChanges counts what the test does and not what opening the
        // GUI reports.
        gui->GetStateChangeEvent().AddListener(stateChanges);
        return *gui;
    }

    // The settings window in its modal run.
    static CPluginSettingsDialog* ShownDialog()
    {
        // Gives null when no modal window is up or when it is some other window, so callers check
        // it before use.
        return dynamic_cast<CPluginSettingsDialog*>(GUI::CWindowBase::GetWindowFromHandle(NSApp->modalWindow()));
    }

    fs::path root;
    std::string presetSkin;
    std::string globalSkin;
    // Three inputs here against two stored in globals: the uneven counts let the tests see what
    // happens to a control without a stored entry.
    Audio::Plugin::CMIDIController controller{3, 1};
    CGlobalSettings globals{2, 1};
    CSettingsParams inputs{3};
    SOutputs outputs{1};
    CCountedFlag inputDefault{true};
    CCountedFlag outputDefault{true};
    Audio::Plugin::CGUIConnections connections;
    CRecordedUser user;
    CHostWindow host;
    CCounter stateChanges;
    std::unique_ptr<CAudioPluginSkinGUI> gui;
};

TEST_F(PluginGUISettings, ThePresetFormAppliesItsCopiesOnlyOnOk)
{
    struct Case
    {
        const char* name;
        bool ok;
        // At opening the instance is on the global settings; the edit switches that off and
        // turns MIDI on for the third control.
        bool edit;
    };
    for (const Case& c : {Case{"Cancel after edits", false, true}, Case{"Ok after edits", true, true},
                          Case{"Ok without edits", true, false}})
    {
        SCOPED_TRACE(c.name);
        // The click on the check box toggles, so the edited cases start with the flag on and end
        // with it off. The case without edits starts with it off, so Ok has no reason to take the
        // global numbers.
        inputDefault.value = c.edit;
        // The controller is shared by the three passes, and the second one leaves MIDI on for this
        // control.
        controller.GetInputCCSettings().GetAt(2).SetMIDIEnabled(false);
        CAudioPluginSkinGUI& skinGUI = Open(false);
        // Opening may already have marked the preset, so Cancel is compared with this state and
        // not with false.
        const bool modifiedBefore = skinGUI.IsPresetModified();
        std::string title;
        // The script is set up first because ShowPresetSettings doesn't return until the form is
        // closed; the clicks have to happen during its modal run.
        CModalScript script(
            [&]
            {
                CPluginSettingsDialog* dialog = ShownDialog();
                ASSERT_NE(dialog, nullptr);
                title = dialog->GetTitle();
                if (c.edit)
                {
                    auto& pane = dialog->GetInputPane();
                    pane.GetUseGlobalCheckBox()->PerformClick();
                    pane.GetRows()[2].midi->PerformClick();
                }
                (c.ok ? dialog->GetOkButton() : dialog->GetCancelButton()).PerformClick();
            });
        // With -1 no particular tab is asked for, and the form opens on the one it was last left
        // on.
        skinGUI.ShowPresetSettings(-1);
        EXPECT_TRUE(script.ran);
        EXPECT_EQ(title, "Current Preset Settings");
        // True in the second case alone: Cancel drops the click, and the third case never made
        // one.
        EXPECT_EQ(controller.GetInputCCSettings().GetAt(2).IsMIDIEnabled(), c.ok && c.edit);
        // Cancel after edits leaves the flag on as it was, Ok after edits stores it as off, and Ok
        // without edits keeps the off it started with.
        EXPECT_EQ(inputDefault.value, c.edit && !c.ok);
        EXPECT_EQ(controller.GetInputCCSettings().GetAt(0).GetNumber(), 10) << "the preset's own assignment";
        // Ok marks the preset and tells the core, edits or not; an unchanged copy changes nothing.
        EXPECT_EQ(skinGUI.IsPresetModified(), c.ok || modifiedBefore);
        if (c.ok && c.edit)
        {
            // Applying the edits changes several things that may each notify, so just a lower
            // bound is checked here. The cases without applied edits have an exact count.
            EXPECT_GE(stateChanges.count, 1);
        }
        else
        {
            EXPECT_EQ(stateChanges.count, c.ok ? 1 : 0);
        }
        // The next pass adds the same counter to a new GUI, so it is taken off this one while its
        // event still exists and then set back to zero.
        gui->GetStateChangeEvent().DetachListener(&stateChanges);
        stateChanges.count = 0;
        gui.reset();
    }
}

TEST_F(PluginGUISettings, UseGlobalOnOkTakesTheGlobalAssignments)
{
    // The opposite start to the edited cases above: here the click switches the global settings
    // on.
    inputDefault.value = false;
    CAudioPluginSkinGUI& skinGUI = Open(false);
    CModalScript script(
        [&]
        {
            CPluginSettingsDialog* dialog = ShownDialog();
            ASSERT_NE(dialog, nullptr);
            dialog->GetInputPane().GetUseGlobalCheckBox()->PerformClick();
            dialog->GetOkButton().PerformClick();
        });
    skinGUI.ShowPresetSettings(-1);
    EXPECT_TRUE(inputDefault.value);
    EXPECT_EQ(controller.GetInputCCSettings().GetAt(0).GetNumber(), 100);
    EXPECT_EQ(controller.GetInputCCSettings().GetAt(1).GetNumber(), 101);
    // This is 10 + 2, the preset's own number. The copy ends with the shorter list and doesn't
    // clear what lies beyond it.
    EXPECT_EQ(controller.GetInputCCSettings().GetAt(2).GetNumber(), 12) << "the global list holds two";
}

TEST_F(PluginGUISettings, EachFormReopensOnItsTabAndAllControlsAsksForItsOwn)
{
    CAudioPluginSkinGUI& skinGUI = Open(false);
    std::vector<int> shownTabs;
    auto closeOn = [&](int tab)
    {
        // The tab is captured by value because the script runs after closeOn has returned and its
        // parameter is gone; the list of tabs outlives the script and is captured by reference.
        return [&, tab]
        {
            CPluginSettingsDialog* dialog = ShownDialog();
            ASSERT_NE(dialog, nullptr);
            shownTabs.push_back(dialog->GetTabs().GetCurrentTab());
            // A negative tab leaves the form where it opened, so that run just reads the tab.
            if (tab >= 0)
                dialog->GetTabs().SetCurrentTab(tab);
            dialog->GetCancelButton().PerformClick();
        };
    };
    {
        // The form is moved to tab 2 and then cancelled: the tab is remembered although the
        // settings are dropped.
        CModalScript script(closeOn(2));
        skinGUI.ShowPresetSettings(-1);
    }
    {
        CModalScript script(closeOn(-1));
        skinGUI.ShowPresetSettings(-1);
    }
    {
        // The global form keeps its own tab.
        CModalScript script(closeOn(-1));
        // Shows 0 although the preset form was last on 2, so the two don't share a remembered tab.
        skinGUI.ShowGlobalSettings();
    }
    // "All Controls Settings..." of an input control's menu: the inputs' tab, whatever was last.
    // Ok there with the global skin switched on loads another skin, which deletes the menu's
    // action: the form opens once the menu is done.
    NSMenu::standInSetTrackingHook([](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(4); });
    {
        // The script has to exist before the action runs, yet it must not run until the loop below
        // handles the postponed opening.
        CModalScript script(
            [&]
            {
                CPluginSettingsDialog* dialog = ShownDialog();
                ASSERT_NE(dialog, nullptr);
                shownTabs.push_back(dialog->GetTabs().GetCurrentTab());
                dialog->GetGeneralPane().GetUseGlobalCheckBox()->PerformClick();
                dialog->GetOkButton().PerformClick();
            });
        auto* action = AppEngine::FindTypedObject<DataModel::IConstAction>(
            gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(), "Show_dsp.input0_ControlSetup", false);
        ASSERT_NE(action, nullptr);
        // The lookup returns the read-only interface, while running the action needs a mutable
        // one.
        const_cast<DataModel::IConstAction*>(action)->Execute();
        EXPECT_FALSE(script.ran) << "not inside the menu";
        // Handles the pending sources one at a time without waiting. The form opens, runs and
        // closes inside one of these calls, and the loop ends when nothing is left to handle.
        while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
        {
        }
        EXPECT_TRUE(script.ran);
    }
    NSMenu::standInSetTrackingHook(nullptr);
    // In order: the first opening on 0, the preset form back on 2, the global form on its own 0,
    // and the inputs' tab 1 that the menu asks for over the remembered 2.
    EXPECT_EQ(shownTabs, (std::vector<int>{0, 2, 0, 1}));
    EXPECT_TRUE(skinGUI.GetUseGlobalSkin());
    // Ok switched from the preset's skin to the global one, so both the path and the loaded widget
    // must now be those of the global skin.
    EXPECT_EQ(std::string(skinGUI.GetSkinFile()), globalSkin);
    EXPECT_TRUE(skinGUI.GetSkinWidget().IsLoaded());
}

TEST_F(PluginGUISettings, TheGlobalFormStoresAndSavesAndReportsAFailedSave)
{
    CAudioPluginSkinGUI& skinGUI = Open(false);
    const std::string newGlobal = WriteTestSkin(root / "new-global.xml", Skin());
    std::size_t inputRows = 0;
    CModalScript script(
        [&]
        {
            CPluginSettingsDialog* dialog = ShownDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_STREQ(dialog->GetTitle(), "Global Settings");
            // The choice to use the global settings makes no sense in the form that edits them, so
            // its check box is absent; the refresh rate field must be there.
            EXPECT_EQ(dialog->GetGeneralPane().GetUseGlobalCheckBox(), nullptr);
            ASSERT_NE(dialog->GetGeneralPane().GetRefreshField(), nullptr);
            // Taken out as a number while the form is open, since the rows belong to the form.
            inputRows = dialog->GetInputPane().GetRows().size();
            // Row 2 has no stored entry yet. Editing it shows that Ok stores the longer list and
            // doesn't stop at the old length.
            dialog->GetInputPane().GetRows()[2].number->GetControl().SetValue("77");
            dialog->GetGeneralPane().GetPathField().GetTextObject().SetValue(newGlobal.c_str());
            dialog->GetOkButton().PerformClick();
        });
    // Set before the form opens, since the script presses Ok, and with it saves, during the call
    // below.
    globals.saveSucceeds = false;
    skinGUI.ShowGlobalSettings();
    EXPECT_EQ(inputRows, 3u) << "one row per control, though two are stored";
    ASSERT_EQ(globals.storedInputs.GetCount(), 3);
    // The untouched first row comes back with its stored number, so Ok writes the unedited rows
    // too without altering them.
    EXPECT_EQ(globals.storedInputs.GetAt(0).GetNumber(), 100);
    EXPECT_EQ(globals.storedInputs.GetAt(2).GetNumber(), 77);
    EXPECT_EQ(globals.skin, newGlobal);
    // One attempt and no retry. The failure is reported to the user, while the new values stay in
    // the settings object.
    EXPECT_EQ(globals.saves, 1);
    EXPECT_EQ(user.alerts, std::vector<std::string>{"Error: Could not save the global settings."});
    // The preset has a skin of its own: the shown skin stays.
    EXPECT_EQ(std::string(skinGUI.GetSkinFile()), presetSkin);
    EXPECT_EQ(controller.GetInputCCSettings().GetAt(2).GetNumber(), 12) << "the preset keeps its assignments";
}

TEST_F(PluginGUISettings, TheMainMenuOffersBothForms)
{
    Open(true);
    std::vector<std::string> lines;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
        {
            // Picks the lines by their text, so other menu items may come and go. A disabled one
            // gets " (off)" and would fail the comparison, so both forms must be available as well
            // as listed.
            for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
                if (menu.itemAtIndex(i)->title().find("Settings") != std::string::npos)
                    lines.push_back(menu.itemAtIndex(i)->title() + (menu.itemAtIndex(i)->isEnabled() ? "" : " (off)"));
            // Null chooses nothing: the menu closes and neither form opens.
            return nullptr;
        });
    gui->OpenMenu();
    EXPECT_EQ(lines, (std::vector<std::string>{"Preset Settings...", "Global Settings..."}));
}

} // namespace
} // namespace PluginGUISettingsTests
