// What the plug-in GUI publishes into a skin it loads: its actions, one MIDI menu action per
// control, and the current preset's name and modified flag; and what the MIDI menu does.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "gui/widgets/WidgetInputEvents.h"
#include "appengine/plugingui/MIDIAutomSetupCommand.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/plugin/MIDIController.h"
#include "audio/plugin/PresetsManager.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "platform/appkit/NSMenu.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace PluginSkinGUIPublishedTests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CAudioPluginSkinGUI;
namespace fs = std::filesystem;

// A presets manager that only names its current preset.
class CNamedPresets final : public Audio::Plugin::IPresetsManager
{
public:
    Audio::Plugin::IPresets& GetPresets() override { return m_none; }
    const Audio::Plugin::IPresetsFolder& GetPresetsTree() override { return m_tree; }
    Audio::Plugin::IPresets& GetUserPresets() override { return m_none; }
    const Audio::Plugin::IPresetsFolder& GetUserPresetsTree() override { return m_tree; }
    void RefreshUserPresets() override {}
    char* GetCurrentPresetName() override { return NewText(name); }
    char* GetCurrentPresetFilePath() override { return NewText(""); }
    void PreviousPreset() override {}
    // Changes the name without notifying m_changed, so a listener learns nothing from it; the test
    // that steps on calls UpdateCurrentPreset before it reads the published name.
    void NextPreset() override { name = "Next"; }
    Core::IEventProvider& GetPresetsChangedEvent() override { return m_changed; }
    bool SavePreset(const char*) override { return true; }
    bool LoadPreset(const char*) override { return true; }
    bool SaveDefaultPreset() override { return true; }
    bool ResetToDefaultSettings() override { return true; }
    void DeleteDefaultPreset() override {}

    std::string name = "Warm Pad";

private:
    struct SNone final : Audio::Plugin::IPresets
    {
        int GetCount() const override { return 0; }
        // The count is 0, so no index is valid; a caller that ignores the count ends the run at
        // once.
        const Audio::Plugin::IPreset& GetAt(int) const override { std::abort(); }
        Audio::Plugin::IPreset& GetAt(int) override { std::abort(); }
    } m_none;
    Containers::Folder<int> m_tree{"Presets"};
    Core::CEventProvider m_changed;
};

// The constructor gives the vector its full size, so references from GetAt stay good. Indices run
// from 0 to count - 1, unchecked.
struct SParams final : Containers::IVector<DataModel::ICaptureParam>
{
    explicit SParams(int count) : params(static_cast<std::size_t>(count)) {}
    int GetCount() const override { return static_cast<int>(params.size()); }
    const DataModel::ICaptureParam& GetAt(int i) const override { return params[static_cast<std::size_t>(i)]; }
    DataModel::ICaptureParam& GetAt(int i) override { return params[static_cast<std::size_t>(i)]; }
    std::vector<DataModel::Objects::CCaptureParam> params;
};

// An observable flag that starts as true. Writing value directly changes it silently; SetValue is
// the route that tells listeners.
struct SFlag final : Core::TIValue<bool>
{
    bool GetValue() const override { return value; }
    void SetValue(bool v) override
    {
        // No change, no event: a listener that writes the same value back cannot start an endless
        // round.
        if (v == value)
            return;
        value = v;
        changed.Notify();
    }
    Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    bool value = true;
    mutable Core::CEventProvider changed;
};

// Builds a skin with one small button per action id, since an action is published only when the
// skin refers to it. Ids go into the XML unescaped, so they must hold no quotes or markup.
std::string SkinReferring(const std::vector<std::string>& actions)
{
    std::string text = R"(<SKIN width="80" height="40"><ROW>)";
    for (const std::string& id : actions)
        text += R"(<INVISIBLE_ACTION_BUTTON action_id=")" + id + R"(" width="4" height="4"/>)";
    // The two preset references are in the skin even for an empty action list, so if those objects
    // are absent, the connections are the cause.
    text += R"(<IMAGE_PARAM_METER param_id="current_preset.modified" width="4" height="4"/>)";
    text += R"(<TEXT string_id="current_preset.name" width="20" height="10"/>)";
    text += "</ROW></SKIN>";
    return text;
}

// The constructor connects the settings, three input parameters and the two flags. A test that
// needs the MIDI controller or presets manager must set them before opening the GUI.
class PluginGUIPublished : public testing::Test
{
protected:
    PluginGUIPublished() : root(TessellarTest::ProcessTempPath("plugingui-pub"))
    {
        fs::remove_all(root);
        settings.defaultSkin = WriteTestSkin(root / "default.xml", "<SKIN width=\"10\" height=\"10\"/>");
        settings.globalSkin = settings.defaultSkin;
        auto& items = connections.GetItems();
        items.defaultSettings = &settings;
        items.inputParams = &inputs;
        items.midiInputDefault = &inputDefault;
        items.midiOutputDefault = &outputDefault;
    }
    // The hook goes first, as it may refer to locals of a finished test; then the GUI, while its
    // connections and skin file still exist; the folder goes last.
    ~PluginGUIPublished() override
    {
        NSMenu::standInSetTrackingHook(nullptr);
        gui.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Connects before loading the skin, because what gets published depends on the connections.
    // The checks are EXPECT because ASSERT needs a function returning void, so after a failure the
    // caller still gets the GUI.
    CAudioPluginSkinGUI& Open(const std::vector<std::string>& actions)
    {
        gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->Connect(&connections);
        gui->SetSkinFile(WriteTestSkin(root / "skin.xml", SkinReferring(actions)).c_str());
        EXPECT_TRUE(gui->Open(&host.content));
        EXPECT_TRUE(gui->GetSkinWidget().IsLoaded());
        return *gui;
    }

    // Searches the object model of the skin now loaded, so gui must be set. The tests read null as
    // nothing of type T being published under the id.
    template <class T> T* Find(const std::string& id)
    {
        return AppEngine::FindTypedObject<T>(gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(),
                                             id.c_str(), false);
    }
    DataModel::IConstAction* Action(const std::string& id) { return Find<DataModel::IConstAction>(id); }

    // Runs a control's MIDI menu and chooses the entry (-1: dismiss); answers the menu's lines.
    std::vector<std::string> RunMenu(const std::string& id, int choose)
    {
        std::vector<std::string> lines;
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
                {
                    NSMenuItem* item = menu.itemAtIndex(i);
                    lines.push_back(item->title() + (item->state() != 0 ? " [x]" : "") +
                                    (item->isEnabled() ? "" : " (off)"));
                }
                // choose counts from 0: in a control's menu 0 is Learn, 1 Unlearn and 2 Enable
                // Automation. It is not checked against the number of entries.
                return choose >= 0 ? menu.itemAtIndex(choose) : nullptr;
            });
        // A missing action is reported and leaves the answer empty.
        DataModel::IConstAction* action = Action(id);
        EXPECT_NE(action, nullptr) << id;
        if (action != nullptr)
            const_cast<DataModel::IConstAction*>(action)->Execute();
        NSMenu::standInSetTrackingHook(nullptr);
        return lines;
    }

    fs::path root;
    // Three inputs and one output, so input3 in the first test is the first input id past the end.
    Audio::Plugin::CMIDIController controller{3, 1};
    CNamedPresets presets;
    CTestDefaultSettings settings;
    SParams inputs{3};
    SFlag inputDefault;
    SFlag outputDefault;
    Audio::Plugin::CGUIConnections connections;
    CRecordedUser user;
    CHostWindow host;
    std::unique_ptr<CAudioPluginSkinGUI> gui;
};

// An id is present when any of the three lookups finds it, absent only when all fail, so one list
// can mix kinds.
TEST_F(PluginGUIPublished, ActionsArePublishedOnlyWhenReferredToAndTheirConnectionsExist)
{
    struct Case
    {
        const char* name;
        bool midi;
        bool presets;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Ids are absent for different reasons: the skin does not refer to input0 or DisplayAbout,
    // while it does refer to input3, which the controller lacks. The last row shows that the
    // current preset's objects need the MIDI controller even with a presets manager there.
    const std::vector<Case> cases = {
        {"everything", true, true,
         {"OpenPresetsMenu", "LoadPreset", "NextPreset", "ResetPresetMIDISettings", "Show_dsp.input2_ControlSetup",
          "current_preset.name", "current_preset.modified"},
         {"Show_dsp.input3_ControlSetup", "Show_dsp.input0_ControlSetup", "DisplayAbout", "Undo"}},
        {"no presets manager", true, false, {"ResetPresetMIDISettings", "Show_dsp.input2_ControlSetup"},
         {"LoadPreset", "NextPreset"}},
        {"no MIDI controller", false, true, {"LoadPreset"},
         {"Show_dsp.input2_ControlSetup", "current_preset.name", "current_preset.modified"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both are written in every pass because the connections outlive the GUI; otherwise one
        // case's null would carry over to the next.
        connections.GetItems().midiController = c.midi ? &controller : nullptr;
        connections.GetItems().presetsManager = c.presets ? &presets : nullptr;
        Open({"OpenPresetsMenu", "LoadPreset", "NextPreset", "ResetPresetMIDISettings", "Undo",
              "Show_dsp.input2_ControlSetup", "Show_dsp.input3_ControlSetup"});
        for (const std::string& id : c.present)
            EXPECT_TRUE(Action(id) != nullptr || Find<DataModel::IConstCaptureParam>(id) != nullptr ||
                        Find<DataModel::IConstCaptureString>(id) != nullptr)
                << id;
        for (const std::string& id : c.absent)
            EXPECT_TRUE(Action(id) == nullptr && Find<DataModel::IConstCaptureParam>(id) == nullptr &&
                        Find<DataModel::IConstCaptureString>(id) == nullptr)
                << id;
        // Destroyed before the next pass changes the connections it was opened with.
        gui.reset();
    }
}

// The flag is published as a number, 1.0 or 0.0. Both objects are looked up once and read again
// later, so the GUI has to update them in place.
TEST_F(PluginGUIPublished, TheCurrentPresetObjectsFollowTheNameAndTheModifiedFlag)
{
    connections.GetItems().midiController = &controller;
    connections.GetItems().presetsManager = &presets;
    CAudioPluginSkinGUI& skinGUI = Open({});
    auto* name = Find<DataModel::IConstCaptureString>("current_preset.name");
    auto* modified = Find<DataModel::IConstCaptureParam>("current_preset.modified");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(modified, nullptr);
    EXPECT_STREQ(name->GetInfo().GetDefaultValue(), "No Name");
    EXPECT_STREQ(name->GetValue(), "Warm Pad");
    EXPECT_EQ(modified->GetValue(), 1.0) << "the skin was chosen for this preset";
    skinGUI.NextPreset();
    EXPECT_EQ(modified->GetValue(), 0.0);
    skinGUI.UpdateCurrentPreset();
    EXPECT_STREQ(name->GetValue(), "Next");
}

TEST_F(PluginGUIPublished, TheMIDIMenuLearnsForgetsAndSwitchesAutomationInOneGestureEach)
{
    // From here time moves only when the test moves it. This comes before the GUI is opened, so
    // that its timers do not start on the real clock.
    CFStandIn::SetManualClock(true);
    connections.GetItems().midiController = &controller;
    Open({"Show_dsp.input1_ControlSetup", "Show_dsp.output0_ControlSetup"});
    Audio::Plugin::IMIDICCSetting& input = controller.GetInputCCSettings().GetAt(1);
    input.SetMIDIEnabled(false);
    AppEngine::CGUISkinData& skinUI = gui->GetSkinWidget().GetSkinData();
    int gestures = 0;
    // Counts ended captures. The listener is a local, hence the detach at the end: the skin data
    // lives on until the fixture's destructor.
    struct SCount final : Core::ICommand
    {
        explicit SCount(int& n) : n(n) {}
        void Execute() override { ++n; }
        int& n;
    } count(gestures);
    skinUI.GetCaptureEndedEvent().AddListener(count);

    // Dismissed: nothing changes, one gesture still.
    EXPECT_EQ(RunMenu("Show_dsp.input1_ControlSetup", -1),
              (std::vector<std::string>{"MIDI Learn", "MIDI Unlearn", "Enable Automation [x] (off)",
                                        "Control Settings...", "All Controls Settings..."}));
    EXPECT_EQ(gestures, 1);
    EXPECT_TRUE(inputDefault.value);

    // Learn: MIDI on at once, the instance leaves the global settings, the next CC is taken.
    RunMenu("Show_dsp.input1_ControlSetup", 0);
    EXPECT_TRUE(input.IsMIDIEnabled());
    EXPECT_FALSE(inputDefault.value);
    Audio::Plugin::CMIDICCMessage message;
    message.SetChannel(5);
    message.SetControllerNumber(74);
    controller.GetLastMessage().Set(message, true);
    controller.GetLastMessage().NotifyPending();
    CFStandIn::AdvanceManualClock(0.06);
    // Each call handles at most one source and returns without waiting, so the loop drains what is
    // ready and stops at the first call that handles none.
    while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
    {
    }
    EXPECT_EQ(input.GetChannel(), 5);
    EXPECT_EQ(input.GetNumber(), 74);
    // Opening and dismissing the menu is how the test reads the tick; it costs a gesture of its
    // own, which the count below includes.
    EXPECT_EQ(RunMenu("Show_dsp.input1_ControlSetup", -1).front(), "MIDI Learn [x]");

    // Learn again stops learning and keeps MIDI on; Unlearn switches it off and keeps the CC.
    RunMenu("Show_dsp.input1_ControlSetup", 0);
    EXPECT_TRUE(input.IsMIDIEnabled());
    EXPECT_EQ(RunMenu("Show_dsp.input1_ControlSetup", -1).front(), "MIDI Learn");
    // Learn cleared this flag, so it must be true again for the check after Unlearn to mean
    // anything.
    inputDefault.value = true;
    RunMenu("Show_dsp.input1_ControlSetup", 1);
    EXPECT_FALSE(input.IsMIDIEnabled());
    EXPECT_EQ(input.GetNumber(), 74);
    EXPECT_TRUE(inputDefault.value) << "forgetting alone keeps the global settings";

    // Automation belongs to output controls.
    Audio::Plugin::IMIDICCSetting& output = controller.GetOutputCCSettings().GetAt(0);
    const bool automation = output.IsAutomationEnabled();
    RunMenu("Show_dsp.output0_ControlSetup", 2);
    EXPECT_EQ(output.IsAutomationEnabled(), !automation);
    EXPECT_FALSE(outputDefault.value);
    // One per RunMenu call, dismissed or not: dismiss, learn, look, learn, look, unlearn,
    // automation.
    EXPECT_EQ(gestures, 7);
    EXPECT_TRUE(gui->IsPresetModified());
    skinUI.GetCaptureEndedEvent().DetachListener(&count);
    // The clock switch is a static call and would otherwise stay manual for later tests in the
    // same process.
    CFStandIn::SetManualClock(false);
}

// The plug-in GUI's context menu is its main menu, on a skin that names no right-click action;
// a skin that names one (even an empty one) decides for itself. The clicks are handed to the skin
// widget as its input target gets them: a right click, and a Control-click.
TEST_F(PluginGUIPublished, ARightClickOpensTheMainMenuUnlessTheSkinNamesItsOwn)
{
    connections.GetItems().presetsManager = &presets;
    struct Case
    {
        const char* attribute;
        const char* firstItem; // "" when no menu opens
    };
    const Case cases[] = {
        {"", "Presets"},                                        // the main menu
        {R"(right_click_action="OpenPresetsMenu")", "(None)"},  // the skin's own: the presets menu of no preset
        {R"(right_click_action="")", ""},                       // none
    };
    for (const Case& c : cases)
    {
        for (const bool control : {false, true})
        {
            SCOPED_TRACE(std::string(c.attribute) + (control ? ", Control-click" : ", right click"));
            gui = std::make_unique<CAudioPluginSkinGUI>();
            gui->Connect(&connections);
            // Open cannot be used, as its skin has no place for the extra attribute. The button
            // refers to OpenPresetsMenu so that the action is published in all three cases.
            const std::string skin = std::string(R"(<SKIN width="80" height="40" )") + c.attribute +
                                     R"(><INVISIBLE_ACTION_BUTTON action_id="OpenPresetsMenu" width="4" height="4"/></SKIN>)";
            gui->SetSkinFile(WriteTestSkin(root / "skin.xml", skin).c_str());
            ASSERT_TRUE(gui->Open(&host.content));
            std::string first;
            NSMenu::standInSetTrackingHook(
                [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
                {
                    // The word (empty) tells a menu that opened with no entries from no menu at
                    // all, where first keeps its initial empty text.
                    first = menu.numberOfItems() > 0 ? menu.itemAtIndex(0)->title() : "(empty)";
                    return nullptr;
                });
            Velto::GUI::IMouseTarget* mouse = gui->GetSkinWidget().GetMouseTarget();
            if (control)
                mouse->OnLeftClick(WidgetsTest::CMouse(40, 30, {2}));
            else
                mouse->OnRightClick(WidgetsTest::CMouse(40, 30));
            // The menus open after the click, as posted work.
            NSApp->standInRunPending();
            // Removed only after the posted work has run, since the menu opens there, and before
            // first goes out of scope at the end of the pass.
            NSMenu::standInSetTrackingHook(nullptr);
            EXPECT_EQ(first, c.firstItem);
            gui.reset();
        }
    }
}

} // namespace
} // namespace PluginSkinGUIPublishedTests
