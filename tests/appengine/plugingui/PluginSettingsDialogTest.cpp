// The plug-in settings window and its pages, driven without a display: which tabs it shows and
// remembers, how it answers its modal run, and what each page's widgets do to the objects lent.

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "gui/mac/WidgetTestSupport.h"
#include "appengine/plugingui/PluginSettingsDialog.h"
#include "datamodel/CaptureText.h"
#include "datamodel/Value.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSCursor.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSScrollView.h"
#include "platform/appkit/NSPopUpButton.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/appkit/NSTabView.h"
#include "product/TessellarParams.h"
#include "serialization/MemDataObject.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace PluginSettingsDialogTests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CMIDICCSettingsPane;
using Audio::Plugin::CPluginSettingsDialog;
using Audio::Plugin::TControlParamsView;
namespace fs = std::filesystem;

// Everything one settings window is lent, in the preset form (three flags) or the global one (a
// refresh rate).
struct SSettingsScene
{
    // The constructor's form flag decides which optional values the dialog gets. With globalForm
    // false, the refresh rate goes in as a null pointer and the three use-global flags as real
    // ones; with true it is the other way round.
    SSettingsScene(int inputCount, int outputCount, bool globalForm = false)
        : inputParams(inputCount), outputParams(outputCount), inputSettings(inputCount),
          outputSettings(outputCount), inputs(&inputParams), outputs(&outputParams),
          dialog(message, skinPath, inputs, inputSettings, outputs, outputSettings, Lent(refreshRate, globalForm),
                 Lent(useGlobalSkin, !globalForm), Lent(useGlobalInputs, !globalForm),
                 Lent(useGlobalOutputs, !globalForm))
    {
    }
    // A destructor's body runs before the members are destroyed, so the pool is drained while the
    // dialog and the objects lent to it still exist.
    ~SSettingsScene() { pool->drain(); }
    // Turns a form choice into the pointer the dialog expects: the address of a member of the
    // scene, or null for a value this form does not have. The scene keeps ownership in both cases.
    template <class T> static Core::TIValue<T>* Lent(Core::TIValue<T>& value, bool lent)
    {
        return lent ? &value : nullptr;
    }

    // Builds the window without running it modally. The typed null pointer means that there is no
    // parent window. It may be called again after Destroy, which the second-build test relies on.
    bool Open()
    {
        NSWindow* noParent = nullptr;
        return dialog.Create(noParent);
    }
    // Reads the labels from the native tab view and not from the dialog's own records, so the
    // tests compare what a user would see. Without a native view the loop does not start and the
    // list comes back empty.
    std::vector<std::string> TabLabels()
    {
        auto* tabs = static_cast<NSTabView*>(dialog.GetTabs().GetHandle());
        std::vector<std::string> labels;
        for (NSInteger i = 0; tabs != nullptr && i < tabs->numberOfTabViewItems(); ++i)
            labels.push_back(tabs->tabViewItemAtIndex(i)->label());
        return labels;
    }

    // Declared first, so the pool exists before the other members are constructed and can take
    // what they autorelease.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Audio::Plugin::CMIDICCMessage message;
    DataModel::CCaptureText skinPath{"/skins/Dark.xml"};
    CSettingsParams inputParams;
    CSettingsParams outputParams;
    CSettingsList inputSettings;
    CSettingsList outputSettings;
    TControlParamsView<DataModel::ICaptureParam> inputs;
    TControlParamsView<DataModel::ICaptureParam> outputs;
    Core::TValue<double> refreshRate{20.4};
    CCountedFlag useGlobalSkin;
    CCountedFlag useGlobalInputs;
    CCountedFlag useGlobalOutputs;
    // Declared last because its initializer takes the members above by reference or address.
    // Members are built in declaration order, so moving it up would hand it objects not yet
    // constructed. It is also the first member to be destroyed, while what it borrowed is still
    // alive.
    CPluginSettingsDialog dialog;
};

// Takes a zero-based index and reads the title from the native menu. The handle and the index are
// not checked, so the window must be open and the item must exist.
std::string ItemTitle(DataModel::GUIWidgets::CGUISysParamDropDownList& list, int index)
{
    auto* popup = static_cast<NSPopUpButton*>(list.GetHandle());
    return popup->menu()->itemAtIndex(index)->title();
}

// Plays a user's choice as the list's handler receives it: start, item, end, in that order. It
// calls the handler directly, so picking the item that is already selected still reaches it, which
// the master curve test needs.
void PickItem(DataModel::GUIWidgets::CGUISysParamDropDownList& list, int index)
{
    list.GetEventsHandler().OnSelectionStart();
    list.GetEventsHandler().OnItemSelected(index);
    list.GetEventsHandler().OnSelectionEnd();
}

// Covers three things in turn: the tabs built for different list sizes, the tab index carried from
// one dialog to another through a data object, and the indexes that SelectTab ignores.
TEST(PluginSettingsDialog, ShowsATabPerNonEmptyListAndRemembersTheTabShown)
{
    struct Case
    {
        int inputs;
        int outputs;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {
        {0, 0, {"General"}},
        {3, 2, {"General", "Control Input", "Control Output"}},
        // Without inputs the outputs move up to index 1.
        {0, 2, {"General", "Control Output"}},
    };
    for (const Case& c : cases)
    {
        // The number of tabs (1, 3, 2) differs in each case, so it is enough to tell which one
        // failed.
        SCOPED_TRACE(c.tabs.size());
        SSettingsScene scene(c.inputs, c.outputs);
        ASSERT_TRUE(scene.Open());
        EXPECT_EQ(scene.TabLabels(), c.tabs);
        EXPECT_EQ(scene.dialog.GetTabs().GetCurrentTab(), 0);
        Serialization::CMemDataObject state;
        ASSERT_TRUE(scene.dialog.SerializeTo(state));
        // Starts at -1, so a read that leaves the variable untouched cannot pass for the expected
        // tab 0.
        std::int32_t tab = -1;
        EXPECT_TRUE(state.ReadInt("tab", tab));
        EXPECT_EQ(tab, 0);
    }

    // The tab chosen survives a close and a new dialog through the kept state.
    Serialization::CMemDataObject kept;
    {
        // The inner scope destroys this dialog before the next one is made, so the data object is
        // the sole link between them.
        SSettingsScene scene(3, 2);
        ASSERT_TRUE(scene.Open());
        scene.dialog.SelectTab(2);
        // Destroyed before it is serialized: the index has to be known to the dialog itself, as
        // the native tab view is gone by then.
        scene.dialog.Destroy();
        ASSERT_TRUE(scene.dialog.SerializeTo(kept));
    }
    SSettingsScene again(3, 2);
    ASSERT_TRUE(again.Open());
    EXPECT_TRUE(again.dialog.DeSerializeFrom(kept));
    EXPECT_EQ(again.dialog.GetTabs().GetCurrentTab(), 2);
    // A negative index is a request without a tab. It must not fall back to 0, or it would undo
    // the restore just made.
    again.dialog.SelectTab(-1);
    EXPECT_EQ(again.dialog.GetTabs().GetCurrentTab(), 2) << "no tab asked for keeps the restored one";
    Serialization::CMemDataObject empty;
    // State without a tab entry is reported as a failure and leaves the current tab alone, so a
    // failed restore does not move the user to another page.
    EXPECT_FALSE(again.dialog.DeSerializeFrom(empty));
    EXPECT_EQ(again.dialog.GetTabs().GetCurrentTab(), 2);

    // Three inputs and no outputs give the tabs General (0) and Control Input (1). Index 2 is then
    // one past the end, and the selection stays on 1.
    SSettingsScene twoTabs(3, 0);
    ASSERT_TRUE(twoTabs.Open());
    twoTabs.dialog.SelectTab(1);
    twoTabs.dialog.SelectTab(2);
    EXPECT_EQ(twoTabs.dialog.GetTabs().GetCurrentTab(), 1) << "a tab past the last selects nothing";
}

// Runs the modal loop once per way out. Each run first switches on MIDI for input row 1, then
// leaves. The answer differs by the way out, but the edit stays in the lent settings even after
// Cancel, because the pages write straight through and nothing is rolled back.
TEST(PluginSettingsDialog, OnlyOkAnswersTrueAndThePagesEditTheLentObjectsAtOnce)
{
    struct Case
    {
        const char* how;
        bool expected;
    };
    const Case cases[] = {{"Ok", true}, {"Return", true}, {"Cancel", false}, {"Escape", false}, {"close box", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        SSettingsScene scene(2, 1);
        ASSERT_TRUE(scene.Open());
        scene.dialog.SetTitle("Tessellar Current Preset Settings");
        const std::string how = c.how;
        // Set up before ShowModal because that call does not return until the window closes: the
        // script has to act from inside the modal run. It captures by reference, so the scene and
        // the string must outlive the run, as they do here.
        CModalScript script(
            [&]
            {
                // An edit in a page, then the way out.
                scene.dialog.GetInputPane().GetRows()[1].midi->PerformClick();
                if (how == "Ok")
                    scene.dialog.GetOkButton().PerformClick();
                else if (how == "Return")
                {
                    // A number typed into a field, then Return, which the default button (Ok)
                    // answers: the number is kept, as the field had ended its editing.
                    NSWindow* window = scene.dialog.GetHandle();
                    // The keys go to the window's first responder, so row 0's number field must
                    // hold the focus before the first key is sent.
                    ASSERT_TRUE(window->makeFirstResponder(
                        static_cast<NSView*>(scene.dialog.GetInputPane().GetRows()[0].number->GetHandle())));
                    // Three deletes clear the longest number a MIDI controller can have (127), and
                    // surplus ones find nothing to remove. Then 4 and 2 are typed, and Return must
                    // both commit 42 and press Ok.
                    for (const char* key : {"\x7F", "\x7F", "\x7F", "4", "2", "\r"})
                        SendKey(window, NSKeyDown, key);
                }
                else if (how == "Cancel")
                    scene.dialog.GetCancelButton().PerformClick();
                else if (how == "Escape")
                    SendKey(scene.dialog.GetHandle(), NSKeyDown, "\x1b");
                else
                    scene.dialog.GetHandle()->performClose();
            });
        EXPECT_EQ(scene.dialog.ShowModal(), c.expected);
        // Guards the other checks: an answer from a run in which the script did not act would
        // prove nothing about the buttons.
        EXPECT_TRUE(script.ran);
        EXPECT_FALSE(scene.dialog.IsCreated()) << "the window is gone when the modal run returns";
        // Checked for the cancelled runs too, where a dialog working on a private copy would have
        // lost the edit.
        EXPECT_TRUE(scene.inputSettings.GetAt(1).IsMIDIEnabled()) << "the dialog keeps no copy of its own";
        if (how == "Return")
        {
            EXPECT_EQ(scene.inputSettings.GetAt(0).GetNumber(), 42) << "what was typed before Return";
        }
    }
}

// Builds, destroys and builds the same dialog object again. Pages that appended to their lists
// without clearing them first would show doubled counts the second time.
TEST(PluginSettingsDialog, ASecondBuildMakesOneSetOfRowsAndLabels)
{
    SSettingsScene scene(3, 2);
    ASSERT_TRUE(scene.Open());
    // The labels are light widgets, counted as children of the page's background, while the native
    // controls are in the page's widget list. Both are counted because a rebuild could duplicate
    // one kind and not the other.
    const std::size_t labels = scene.dialog.GetInputPane().GetBackground().GetLightWidget().GetChildCount();
    const std::size_t widgets = scene.dialog.GetInputPane().GetWidgets().size();
    // Without this, two empty pages would also compare equal.
    EXPECT_GT(labels, 0u);
    scene.dialog.Destroy();
    ASSERT_TRUE(scene.Open());
    EXPECT_EQ(scene.TabLabels().size(), 3u);
    EXPECT_EQ(scene.dialog.GetInputPane().GetBackground().GetLightWidget().GetChildCount(), labels);
    EXPECT_EQ(scene.dialog.GetInputPane().GetWidgets().size(), widgets);
    // Ok still closes once and answers true.
    CModalScript script([&] { scene.dialog.GetOkButton().PerformClick(); });
    // The rebuilt window must still be able to run modally and answer through its Ok button, not
    // merely look right.
    EXPECT_TRUE(scene.dialog.ShowModal());
}

// A use-global-skin flag that notes the cursor shown whenever the page reads it.
struct CCursorNotingFlag final : Core::TIValue<bool>
{
    // The getter is the probe: the page asks for the flag while it is being built, so the cursor
    // current at that moment is recorded. The answer is a constant false, so the recording does
    // not affect the page's state.
    bool GetValue() const override
    {
        seen.push_back(NSCursor::currentCursor()->standInName());
        return false;
    }
    // Writes are dropped, which keeps the flag at false whatever the page does with its switch.
    void SetValue(bool) override {}
    Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    // Mutable because the recording happens inside a const getter; the event below is mutable
    // since a const method hands it out as a non-const reference.
    mutable std::vector<std::string> seen;
    mutable Core::CEventProvider changed;
};

// The window shows the arrow while it builds its pages, whatever the pointer showed before, and
// gives that cursor back once they are built.
TEST(PluginSettingsDialog, ShowsTheArrowWhileItBuildsItsPages)
{
    // Used for the objects it lends. Its own dialog stays unopened; the one under test is built
    // next to it with the noting flag in place of the scene's.
    SSettingsScene scene(1, 1);
    CCursorNotingFlag useGlobalSkin;
    CPluginSettingsDialog dialog(scene.message, scene.skinPath, scene.inputs, scene.inputSettings, scene.outputs,
                                 scene.outputSettings, nullptr, &useGlobalSkin, nullptr, nullptr);
    // The current cursor is shared by the whole process, so it is kept here and set again at the
    // end for the tests that follow.
    NSCursor* const before = NSCursor::currentCursor();
    // A cursor other than the arrow, so that an arrow seen during the build must have been set by
    // the dialog and was not left over.
    NSCursor::IBeamCursor()->set();
    // Drops whatever was recorded before Create, so that the loop below judges the build alone.
    useGlobalSkin.seen.clear();
    NSWindow* noParent = nullptr;
    ASSERT_TRUE(dialog.Create(noParent));
    // The loop that follows passes on an empty list, so this check makes sure there is something
    // to judge.
    EXPECT_FALSE(useGlobalSkin.seen.empty()) << "the page did not read its switch as it was built";
    for (const std::string& cursor : useGlobalSkin.seen)
        EXPECT_EQ(cursor, "arrow");
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::IBeamCursor());
    dialog.Destroy();
    before->set();
}

// ---------------------------------------------------------------------------------------------
// General

TEST(GeneralSettingsPane, ThePresetFormHasTheSkinSwitchAndTheGlobalFormTheRefreshRate)
{
    // The two forms are exclusive: exactly one of the skin switch and the refresh field exists,
    // and the accessor of the other returns null. The path field is there in both.
    for (const bool globalForm : {false, true})
    {
        SCOPED_TRACE(globalForm ? "global" : "preset");
        SSettingsScene scene(1, 1, globalForm);
        ASSERT_TRUE(scene.Open());
        auto& pane = scene.dialog.GetGeneralPane();
        EXPECT_EQ(pane.GetUseGlobalCheckBox() != nullptr, !globalForm);
        // An assertion that stops the test, because the global form dereferences this pointer a
        // few lines on.
        ASSERT_EQ(pane.GetRefreshField() != nullptr, globalForm);
        EXPECT_EQ(FieldText(pane.GetPathField()), "/skins/Dark.xml");
        if (globalForm)
        {
            // The scene lends a rate of 20.4, so the expected text is the number without its
            // fraction.
            EXPECT_EQ(FieldText(*pane.GetRefreshField()), "20") << "the rate shows without decimals";
        }
    }
}

TEST(GeneralSettingsPane, UseGlobalSkinDisablesThePathAndItsButton)
{
    SSettingsScene scene(1, 1);
    // Set before the window opens, which tests the state the page starts in. The click further
    // down then tests the change while it is open.
    scene.useGlobalSkin.SetValue(true);
    ASSERT_TRUE(scene.Open());
    auto& pane = scene.dialog.GetGeneralPane();
    EXPECT_FALSE(pane.GetPathField().IsEnabled());
    EXPECT_FALSE(pane.GetBrowseButton().IsEnabled());
    ASSERT_NE(pane.GetUseGlobalCheckBox(), nullptr);
    EXPECT_TRUE(pane.GetUseGlobalCheckBox()->IsChecked());

    // The click has to do two things: write false into the lent flag and enable the path field and
    // its button again.
    pane.GetUseGlobalCheckBox()->PerformClick();
    EXPECT_FALSE(scene.useGlobalSkin.value);
    EXPECT_TRUE(pane.GetPathField().IsEnabled());
    EXPECT_TRUE(pane.GetBrowseButton().IsEnabled());
}

TEST(GeneralSettingsPane, BrowseReplacesThePathOnlyWhenAFileIsChosen)
{
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path root = fs::temp_directory_path() / ("tessellar-settings-browse-" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string current = (root / "Current.xml").string();
    std::ofstream(current) << "<SKIN/>";
    SSettingsScene scene(1, 1);
    // Set before opening and pointing at a file that was really written, since the page proposes a
    // file name only if the path exists.
    scene.skinPath.SetValue(current.c_str());
    ASSERT_TRUE(scene.Open());
    std::vector<NSSavePanel::Request> requests;
    std::string answer;
    // The hook replaces the file panel for the whole process. It holds references to the two
    // locals above: each request is noted, an empty answer means Cancel, and any other text is the
    // chosen path. Changing the string between clicks therefore changes the next reply.
    NSSavePanel::standInSetAnswerHook(
        [&](const NSSavePanel::Request& request)
        {
            requests.push_back(request);
            NSSavePanel::Answer out;
            out.ok = !answer.empty();
            out.path = answer;
            return out;
        });

    // This first round goes through the button, which proves that the click is wired to the browse
    // action. The later rounds call that action directly.
    scene.dialog.GetGeneralPane().GetBrowseButton().PerformClick();
    EXPECT_EQ(std::string(scene.skinPath.GetValue()), current) << "cancel leaves the path";
    // This file is not created on disk. The chosen path must be taken over as the panel returned
    // it, even so.
    answer = (root / "Other.xml").string();
    scene.dialog.GetGeneralPane().OnBrowse();
    EXPECT_EQ(std::string(scene.skinPath.GetValue()), answer);
    EXPECT_EQ(FieldText(scene.dialog.GetGeneralPane().GetPathField()), answer);
    ASSERT_EQ(requests.size(), 2u);
    // The first request was made while the path was still Current.xml; the proposal is the bare
    // file name without its folder.
    EXPECT_EQ(requests[0].file, "Current.xml") << "an existing path is proposed";
    EXPECT_EQ(requests[0].types, (std::vector<std::string>{"xml"}));
    // A path that does not exist is not proposed.
    scene.skinPath.SetValue((root / "Gone.xml").string().c_str());
    answer.clear();
    scene.dialog.GetGeneralPane().OnBrowse();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].file, "");
    // The hook refers to locals of this test, so it has to be removed before they go out of scope.
    NSSavePanel::standInSetAnswerHook(nullptr);
    std::error_code ignored;
    // The overload with an error code does not throw for file system errors, so a failed clean-up
    // does not fail the test.
    fs::remove_all(root, ignored);
}

// ---------------------------------------------------------------------------------------------
// MIDI CC

TEST(MIDICCSettingsPane, RowsFollowTheShorterListAndCurvesReadBySide)
{
    struct Case
    {
        int params;
        int settings;
        int rows;
    };
    // The number of rows is the smaller of the two counts: 3 of 3 and 5, 2 of 5 and 2, none of 0
    // and 4. A row needs both a parameter and a setting, so the surplus of the longer list is left
    // out.
    for (const Case& c : {Case{3, 5, 3}, Case{5, 2, 2}, Case{0, 4, 0}})
    {
        SCOPED_TRACE(c.params * 10 + c.settings);
        // Each case has its own pool. It is drained after the inner block has closed, when the
        // pane, its host and the window have already been destroyed.
        NSAutoreleasePool* pool = new NSAutoreleasePool();
        Audio::Plugin::CMIDICCMessage message;
        CSettingsParams params(c.params);
        CSettingsList settings(c.settings);
        TControlParamsView<DataModel::ICaptureParam> controls(&params);
        {
            // Built outside the dialog, with null for the use-global flag. The pane must then work
            // without that switch, which is checked at the end of the block.
            CMIDICCSettingsPane pane(message, controls, settings, nullptr);
            GUI::CIsolationWidget host;
            host.SetSize(Core::C2DSize(600, 300));
            GUI::CFrameWindow window;
            window.SetSize(Core::C2DSize(600, 322));
            NSWindow* noParent = nullptr;
            ASSERT_TRUE(window.Create(noParent));
            ASSERT_TRUE(host.Create(static_cast<GUI::IWindow&>(window)));
            pane.SetSize(Core::C2DSize(600, 300));
            ASSERT_TRUE(pane.Create(static_cast<GUI::CWidget&>(host)));
            EXPECT_EQ(pane.GetRows().size(), static_cast<std::size_t>(c.rows));
            EXPECT_EQ(pane.GetUseGlobalCheckBox(), nullptr);
        }
        pool->drain();
    }

    SSettingsScene scene(2, 2);
    ASSERT_TRUE(scene.Open());
    const CMIDICCSettingsPane::SRow& input = scene.dialog.GetInputPane().GetRows()[0];
    const CMIDICCSettingsPane::SRow& output = scene.dialog.GetOutputPane().GetRows()[0];
    EXPECT_EQ(input.automation, nullptr) << "inputs have no automation column";
    EXPECT_NE(output.automation, nullptr);
    // The same index has a different title on each side: item 0 reads "Fast 5" for an input and
    // "Slow 5" for an output.
    EXPECT_EQ(ItemTitle(*input.curve, 0), "Fast 5");
    EXPECT_EQ(ItemTitle(*output.curve, 0), "Slow 5");
    PickItem(*output.curve, 0);
    EXPECT_EQ(scene.outputSettings.GetAt(0).GetCurve(), 0);
    // The stored value is the list index itself and is not mirrored for outputs. Item 12, the last
    // one used here, is stored as 12, although the title it carries on an output is the one an
    // input shows at 0.
    PickItem(*output.curve, 12);
    EXPECT_EQ(scene.outputSettings.GetAt(0).GetCurve(), 12) << "\"Fast 5\" on an output";
}

TEST(MIDICCSettingsPane, TheAllParametersRowSetsEveryRowWhenTheUserChangesIt)
{
    SSettingsScene scene(3, 1);
    // Gives the rows different values, channels 5, 6, 7 and curves 0, 1, 2, so that a master
    // writing its own starting value into them would be noticed.
    for (int i = 0; i < 3; ++i)
    {
        scene.inputSettings.GetAt(i).SetChannel(i + 5);
        scene.inputSettings.GetAt(i).SetCurve(i);
    }
    ASSERT_TRUE(scene.Open());
    CMIDICCSettingsPane& pane = scene.dialog.GetInputPane();
    // Row 2 still has channel 2 + 5 = 7. Creating the master controls gives them values too, and
    // that must not count as a change by the user.
    EXPECT_EQ(scene.inputSettings.GetAt(2).GetChannel(), 7) << "opening changes no row";
    EXPECT_EQ(scene.inputSettings.GetAt(2).GetCurve(), 2);

    // Goes through the text control, as typing would, and must reach all three rows.
    pane.GetMasters().channelBox->GetControl().SetValue("3");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.inputSettings.GetAt(i).GetChannel(), 3) << i;
    pane.GetRows()[1].channel->GetControl().SetValue("9");
    EXPECT_EQ(scene.inputSettings.GetAt(1).GetChannel(), 9);
    // The flow is one way: row 1 is now on 9 while the master still holds 3, and rows 0 and 2 are
    // not touched by the row's edit.
    EXPECT_EQ(pane.GetMasters().channel->GetValue(), 3.0) << "a row does not change the master";

    // The curve shown is picked again: every row takes it again, hand-made changes included.
    const int shown = pane.GetMasters().curveList->GetSelectedItem();
    // The sequence is: 4 for all rows, 11 for row 0 by hand, then 4 again. The second pick does
    // not change the master's own value, so a master that acted on changed values alone would
    // leave row 0 on 11.
    PickItem(*pane.GetMasters().curveList, 4);
    scene.inputSettings.GetAt(0).SetCurve(11);
    PickItem(*pane.GetMasters().curveList, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.inputSettings.GetAt(i).GetCurve(), 4) << i;
    // Read before the picks above. Index 6 is the middle of the range 0 to 12, between the fast
    // and the slow curves.
    EXPECT_EQ(shown, 6) << "the master starts on Linear";

    pane.GetMasters().midi->SetValue(1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(scene.inputSettings.GetAt(i).IsMIDIEnabled()) << i;
}

TEST(MIDICCSettingsPane, UseGlobalSettingDisablesTheWholeTableButItsOwnSwitch)
{
    SSettingsScene scene(2, 2);
    // Written straight into the flag before the window opens, so the page has to pick the state up
    // while it is built and not from a change event.
    scene.useGlobalOutputs.value = true;
    ASSERT_TRUE(scene.Open());
    CMIDICCSettingsPane& pane = scene.dialog.GetOutputPane();
    ASSERT_NE(pane.GetUseGlobalCheckBox(), nullptr);
    // Gathers the enabled state of the whole table except the switch. The range controls are added
    // from the rows because they are light widgets, outside the list of native ones. Two rows give
    // 4 + 12 + 4 = 20 entries, and comparing whole vectors checks that count as well as the
    // states.
    auto enabledStates = [&]
    {
        std::vector<bool> states;
        for (const auto& widget : pane.GetWidgets())
            if (widget.get() != pane.GetUseGlobalCheckBox())
                states.push_back(widget->IsEnabled());
        for (const CMIDICCSettingsPane::SRow& row : pane.GetRows())
        {
            states.push_back(row.min->IsEnabled());
            states.push_back(row.max->IsEnabled());
        }
        return states;
    };
    // Masters (automation, MIDI, channel, curve) and per row 6 native widgets and 2 text controls.
    EXPECT_EQ(enabledStates(), std::vector<bool>(4 + 2 * 6 + 2 * 2, false));
    // The switch must stay usable, or a user who turned it on could not turn it off again.
    EXPECT_TRUE(pane.GetUseGlobalCheckBox()->IsEnabled());
    pane.GetUseGlobalCheckBox()->PerformClick();
    EXPECT_FALSE(scene.useGlobalOutputs.value);
    EXPECT_EQ(enabledStates(), std::vector<bool>(4 + 2 * 6 + 2 * 2, true));
    // The input page has its own switch.
    EXPECT_TRUE(scene.dialog.GetInputPane().GetRows()[0].midi->IsEnabled());
}

// The switch's effect shows at once: what the window draws after a click is what a whole redraw
// draws, every table widget in its new state (the dialog is not reopened to see it).
TEST(MIDICCSettingsPane, TheTableShowsItsNewStateAsSoonAsUseGlobalSettingChanges)
{
    SSettingsScene scene(2, 2);
    scene.useGlobalOutputs.value = true;
    ASSERT_TRUE(scene.Open());
    // Brings the output page to the front, so that the pixels compared below contain its table.
    scene.dialog.SelectTab(2);
    CMIDICCSettingsPane& pane = scene.dialog.GetOutputPane();
    ASSERT_NE(pane.GetUseGlobalCheckBox(), nullptr);
    NSWindow* window = static_cast<NSView*>(scene.dialog.GetTabs().GetHandle())->window();
    ASSERT_NE(window, nullptr);
    // Copies the pixels out, because the pictures from before and after a redraw have to exist
    // side by side.
    const auto pixels = [&]
    {
        int width = 0;
        int height = 0;
        const std::uint32_t* first = window->standInPixels(&width, &height);
        return std::vector<std::uint32_t>(first, first + static_cast<std::ptrdiff_t>(width) * height);
    };
    // Draws everything once, so that the first picture taken is complete.
    window->display();
    // The flag starts true, so the first click gives false and the second true: both directions
    // are tested.
    for (const bool useGlobal : {false, true})
    {
        SCOPED_TRACE(useGlobal ? "switched on" : "switched off");
        const std::vector<std::uint32_t> before = pixels();
        pane.GetUseGlobalCheckBox()->PerformClick();
        ASSERT_EQ(scene.useGlobalOutputs.value, useGlobal);
        // Draws only the areas marked as needing it, which is what a running program would do
        // after the click. The full redraw after it serves as the reference.
        window->displayIfNeeded();
        const std::vector<std::uint32_t> updated = pixels();
        window->display();
        const std::vector<std::uint32_t> whole = pixels();
        // Without a visible difference between the two states, the comparison that follows would
        // hold even if nothing had been redrawn.
        EXPECT_NE(whole, before) << "the table's look depends on the switch";
        EXPECT_TRUE(updated == whole) << "a widget kept its old look until the whole window was redrawn";
    }
}

// A table longer than its page, moved with the wheel as the user does: over a row's name, over a
// native control of a row and over a range control nobody clicked, the wheel scrolls the page; a
// range control the user clicked turns with the wheel only while the pointer is over it.
TEST(MIDICCSettingsPane, TheWheelScrollsThePageAndTurnsOnlyTheClickedRangeControlUnderIt)
{
    // Forty rows make the table taller than the page, so there is something to scroll.
    SSettingsScene scene(40, 1);
    ASSERT_TRUE(scene.Open());
    scene.dialog.SelectTab(1);
    CMIDICCSettingsPane& pane = scene.dialog.GetInputPane();
    auto* scroll = static_cast<NSScrollView*>(pane.GetHandle());
    ASSERT_NE(scroll, nullptr);
    NSWindow* window = scroll->window();
    ASSERT_NE(window, nullptr);
    auto* page = static_cast<NSView*>(pane.GetBackground().GetAdapter().GetHandle());
    // The vertical scroll position is the measure used throughout: it grows when the wheel moves
    // the page down.
    const auto offset = [&] { return scroll->contentView()->scrollOffset().y; };
    // Window points: the middle of a native control, or a point of the page (as it has scrolled).
    const auto onPage = [&](const Core::C2DPoint& point)
    { return page->convertPointToView(GUI::OSXGUIUtils::PointToView(page, point), nullptr); };
    // The result is in window coordinates, which is what the events take. A null target view means
    // the window in this conversion.
    const auto middleOf = [&](GUI::CWidgetBase& widget)
    {
        auto* view = static_cast<NSView*>(widget.GetHandle());
        const NSSize size = view->frame().size;
        return view->convertPointToView(NSMakePoint(size.width / 2, size.height / 2), nullptr);
    };
    // A light widget has no native view of its own, so its middle is worked out from its position
    // in the host and then converted through the page.
    const auto middleOfLight = [&](GUI::CLightWidget& widget)
    {
        const Core::C2DPoint at = widget.GetPositionInHost();
        return onPage(Core::C2DPoint(at.GetX() + widget.GetSize().GetWidth() / 2,
                                     at.GetY() + widget.GetSize().GetHeight() / 2));
    };
    // The name of a row, at the page's left, level with the row's channel box.
    const auto nameOf = [&](int row)
    {
        // The name is located through the channel box of its row: the box gives the height, and a
        // fixed 12 from the left edge lands on the text. The point goes from window to page and
        // back, so the scroll position is accounted for.
        GUI::CWidgetBase& box = *pane.GetRows()[static_cast<std::size_t>(row)].channel;
        const NSPoint middle = page->convertPointFromView(middleOf(box), nullptr);
        const Core::C2DPoint inPage = GUI::OSXGUIUtils::PointFromView(page, middle);
        return onPage(Core::C2DPoint(12, inPage.GetY()));
    };
    const auto wheel = [&](NSPoint at, double delta)
    { window->sendEvent(NSEvent::scrollEvent(at, 0, window, delta)); };

    struct SCase
    {
        const char* where;
        // A function and not a stored point, because each wheel step moves the page: the position
        // has to be worked out right before the event.
        std::function<NSPoint()> at;
    };
    const SCase cases[] = {
        {"a row's name", [&] { return nameOf(1); }},
        {"a row's channel box", [&] { return middleOf(*pane.GetRows()[2].channel); }},
        {"a range control nobody clicked", [&] { return middleOfLight(*pane.GetRows()[3].min); }},
    };
    double expected = offset();
    EXPECT_EQ(expected, 0.0);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.where);
        wheel(c.at(), -1.0);
        // Three steps of 20 take the offset from 0 to 60, the value the later checks build on.
        expected += 20.0;
        EXPECT_EQ(offset(), expected) << "one step down scrolls one line";
    }

    // The user clicks a row's minimum: the wheel over it turns it, elsewhere it scrolls again.
    GUI::CLightWidget& minimum = *pane.GetRows()[4].min;
    // Taken after the scrolling above, so the click hits the control where it is now.
    const NSPoint click = middleOfLight(minimum);
    window->sendEvent(NSEvent::mouseEvent(NSLeftMouseDown, click, 0, window, 1));
    window->sendEvent(NSEvent::mouseEvent(NSLeftMouseUp, click, 0, window, 1));
    // The focus is what distinguishes a clicked control from an untouched one, so the rest of the
    // test makes no sense without it.
    ASSERT_EQ(pane.GetBackground().GetAdapter().GetInputManager().GetFocus(), &minimum);
    const double before = scene.inputSettings.GetAt(4).GetMin();
    wheel(middleOfLight(minimum), 1.0);
    // Only a change is expected, not a certain step, so the test does not depend on how far one
    // notch turns the value.
    EXPECT_NE(scene.inputSettings.GetAt(4).GetMin(), before) << "the clicked control turns";
    EXPECT_EQ(offset(), expected) << "and the page stays";
    const double turned = scene.inputSettings.GetAt(4).GetMin();
    // The control still has the focus here, but the pointer is over another row: focus alone must
    // not catch the wheel. The offset goes from 60 to 80.
    wheel(nameOf(6), -1.0);
    EXPECT_EQ(offset(), expected + 20.0) << "away from it the page scrolls";
    EXPECT_EQ(scene.inputSettings.GetAt(4).GetMin(), turned) << "and the control keeps its value";
}

// A range shows whole at both ends, for the product's widest range texts (its gains): the controls
// are aligned right, so a text wider than its control loses its sign ("+40.00 dB" read as "40.00").
TEST(MIDICCSettingsPane, TheRangeControlsShowTheirWholeTextAtBothEnds)
{
    SSettingsScene scene(1, 1);
    const auto& product = PluginsFilters::TessellarParams::GetInputParamInfos();
    // The product's parameter description replaces the plain one on both sides, before the window
    // opens, so the controls are built with the wide texts.
    for (CSettingsParams* params : {&scene.inputParams, &scene.outputParams})
        params->params[0].GetParamInfo().Set(product.GetAt(PluginsFilters::TessellarParams::kInGain));
    ASSERT_TRUE(scene.Open());
    for (CMIDICCSettingsPane* pane : {&scene.dialog.GetInputPane(), &scene.dialog.GetOutputPane()})
        for (DataModel::GUIWidgets::CGUIParamTextControl* control : {pane->GetRows()[0].min, pane->GetRows()[0].max})
            for (const double end : {0.0, 1.0})
            {
                // Positions run from 0 to 1 over the parameter's range, so the two ends give
                // -40.00 dB and +40.00 dB.
                control->GetControl().SetPosition(end);
                const std::string text = control->GetViewer().GetValue();
                SCOPED_TRACE(text);
                EXPECT_EQ(text, end == 0.0 ? "-40.00 dB" : "+40.00 dB");
                // Measured with the control's own drawer, so the comparison uses the font it is
                // really drawn in.
                EXPECT_LE(control->GetDrawer().MeasureText(0).GetWidth(), control->GetSize().GetWidth());
                EXPECT_GE(control->GetSize().GetWidth(), 70);
            }
}

// Tab walks the table as it reads: along a row, then to the next row. The row's controls have
// different heights (centred in the row), which must not put the taller ones first; the drawn
// controls of the control's range (light widgets in the pane's own view) take their turn.
TEST(MIDICCSettingsPane, TabWalksEachRowFromLeftToRightThenTheNextRow)
{
    SSettingsScene scene(3, 1);
    // The switch has to be off, because it would disable the table's controls and the test needs
    // them to take the focus.
    scene.useGlobalInputs.value = false;
    ASSERT_TRUE(scene.Open());
    scene.dialog.SelectTab(1);
    CMIDICCSettingsPane& pane = scene.dialog.GetInputPane();
    NSWindow* window = static_cast<NSView*>(pane.GetHandle())->window();
    ASSERT_NE(window, nullptr);
    // One stop on the Tab path. For a native control the second pointer is null; for a drawn one
    // the first is the host view that takes the keys and the second the control that must have the
    // focus inside it.
    struct SStop
    {
        GUI::CWidgetBase* widget;
        GUI::CLightWidget* light;
    };
    std::vector<SStop> expected;
    // Each row adds seven stops: MIDI, channel, number, learn, curve, minimum, maximum. Three rows
    // give 21.
    for (const CMIDICCSettingsPane::SRow& row : pane.GetRows())
    {
        for (GUI::CWidgetBase* widget : std::initializer_list<GUI::CWidgetBase*>{row.midi, row.channel, row.number,
                                                                                   row.learn, row.curve})
            expected.push_back({widget, nullptr});
        for (GUI::CLightWidget* light : {static_cast<GUI::CLightWidget*>(row.min), static_cast<GUI::CLightWidget*>(row.max)})
        {
            // The native view that hosts the drawn control is the one the window reports as first
            // responder. Both range controls of a row sit in a hosted page, hence the separate
            // focus check below.
            auto* host = dynamic_cast<GUI::CWidgetBase*>(light->GetHostWidget());
            ASSERT_NE(host, nullptr);
            expected.push_back({host, light});
        }
    }
    ASSERT_TRUE(window->makeFirstResponder(static_cast<NSView*>(expected.front().widget->GetHandle())));
    // Starts at 1 because the focus was put on stop 0 by hand. Dividing by seven names the row in
    // a failure: step 9 is row 1, at its number field.
    for (std::size_t i = 1; i < expected.size(); ++i)
    {
        window->sendEvent(NSEvent::keyEvent(NSKeyDown, 0, window, "\t", 48));
        EXPECT_EQ(window->firstResponder(), expected[i].widget->GetHandle()) << "step " << i << ", row " << i / 7;
        if (expected[i].light != nullptr)
        {
            EXPECT_TRUE(expected[i].light->HasFocus()) << "step " << i << ", row " << i / 7;
        }
    }
}

TEST(MIDICCSettingsPane, LearnIsExclusiveAndFollowsOnlyTheLearningRow)
{
    SSettingsScene scene(6, 1);
    ASSERT_TRUE(scene.Open());
    CMIDICCSettingsPane& pane = scene.dialog.GetInputPane();
    // Received before a row is learning, so the message has to be remembered for the click that
    // follows.
    ReceiveCC(scene.message, 2, 11);
    pane.GetRows()[4].learn->PerformClick();
    EXPECT_EQ(pane.GetRows()[4].learnValue->GetValue(), 1.0);
    EXPECT_EQ(scene.inputSettings.GetAt(4).GetChannel(), 2) << "learning takes the last message at once";
    EXPECT_EQ(scene.inputSettings.GetAt(4).GetNumber(), 11);

    // Starting row 1 must stop row 4, which keeps the 11 it learned when the next message arrives.
    pane.GetRows()[1].learn->PerformClick();
    EXPECT_EQ(pane.GetRows()[4].learnValue->GetValue(), 0.0) << "one row learns at a time";
    EXPECT_EQ(pane.GetRows()[1].learnValue->GetValue(), 1.0);
    ReceiveCC(scene.message, 3, 20);
    EXPECT_EQ(scene.inputSettings.GetAt(1).GetChannel(), 3);
    EXPECT_EQ(scene.inputSettings.GetAt(1).GetNumber(), 20);
    EXPECT_EQ(scene.inputSettings.GetAt(4).GetNumber(), 11);
    // The field has to follow the setting when it is changed by a message and not by typing.
    EXPECT_EQ(FieldText(*pane.GetRows()[1].number), "20");

    // A second click on the learning row turns learning off, and the message after it must leave
    // its number at 20.
    pane.GetRows()[1].learn->PerformClick();
    ReceiveCC(scene.message, 4, 30);
    EXPECT_EQ(scene.inputSettings.GetAt(1).GetNumber(), 20) << "learning off follows nothing";
}

} // namespace
} // namespace PluginSettingsDialogTests
