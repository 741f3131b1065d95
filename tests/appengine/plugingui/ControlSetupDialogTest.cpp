// The MIDI setup window of one control: what it shows on each side, what its widgets write, its
// learning, the gestures it reports, and a window closed and opened again.

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "appengine/plugingui/ControlSetupDialog.h"
#include "appengine/plugingui/MIDIAutomSetupCommand.h"
#include "appengine/ui/PluginGUITestSupport.h"
#include "datamodel/ParamInfo.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSPopUpButton.h"

#include <algorithm>

namespace ControlSetupDialogTests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CGUIControlSetupDialog;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;

// The loaded skin's gesture, counted.
struct CCountingCapture final : Core::ICapture
{
    // A start during a running gesture is ignored, as is a stop without one, so the counters give
    // complete gestures and not calls.
    void StartCapture() override
    {
        if (capturing)
            return;
        // The state changes before the event goes out, so a listener that asks IsCapturing during
        // the notification gets the new answer.
        capturing = true;
        ++started;
        startedEvent.Notify();
    }
    void StopCapture() override
    {
        if (!capturing)
            return;
        capturing = false;
        ++stopped;
        endedEvent.Notify();
    }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return startedEvent; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return endedEvent; }
    bool IsCapturing() const override { return capturing; }
    bool capturing = false;
    int started = 0;
    int stopped = 0;
    // The getters are const but hand out a provider that listeners can be added to, hence mutable.
    mutable Core::CEventProvider startedEvent;
    mutable Core::CEventProvider endedEvent;
};

struct CCounter final : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// One dialog with the objects it works on. The dialog is declared last because it is built from
// the members above it, and so it is also destroyed before them.
struct SDialogScene
{
    explicit SDialogScene(bool output)
        : info(DataModel::Objects::kParamTypeReal, -24.0, 24.0, 0.0, "Control 01", "dB"),
          dialog(setting, message, &info, capture, output)
    {
        dialog.GetChangeEvent().AddListener(changes);
    }
    // Detaching comes first so that closing can't reach the counter, then the window goes. The
    // pool is drained while the dialog still exists, so objects released late don't outlive it.
    ~SDialogScene()
    {
        dialog.GetChangeEvent().DetachListener(&changes);
        dialog.Destroy();
        pool->drain();
    }
    bool Open()
    {
        NSWindow* noParent = nullptr;
        return dialog.Create(noParent);
    }
    // Returns the first match in the order the widgets were made, or null. Tests that need a later
    // one of the same kind use FindAll.
    template <class Widget> Widget* Find()
    {
        for (const auto& widget : dialog.GetWidgets())
            if (auto* found = dynamic_cast<Widget*>(widget.get()))
                return found;
        return nullptr;
    }
    // Every widget of a kind, in the order made.
    template <class Widget> std::vector<Widget*> FindAll()
    {
        std::vector<Widget*> out;
        for (const auto& widget : dialog.GetWidgets())
            if (auto* found = dynamic_cast<Widget*>(widget.get()))
                out.push_back(found);
        return out;
    }
    // Looks at the direct children of the background only and skips those that are not text.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> texts;
        GUI::CLightWidget& root = dialog.GetBackground().GetLightWidget();
        for (std::size_t i = 0; i < root.GetChildCount(); ++i)
            if (auto* label = dynamic_cast<GUI::LightWidgets::CTextLightWidget*>(&root.GetChild(i)))
                texts.push_back(label->GetText().GetValue());
        return texts;
    }

    // Declared first so that the pool is in place before the other members are built, which may
    // autorelease objects.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Audio::Plugin::CMIDICCSetting setting;
    Audio::Plugin::CMIDICCMessage message;
    DataModel::Objects::CParamInfo info;
    CCountingCapture capture;
    CCounter changes;
    CGUIControlSetupDialog dialog;
};

bool Has(const std::vector<std::string>& texts, const char* text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ControlSetupDialog, ShowsTheColumnsAndRangesOfItsSide)
{
    // The same checks run for both sides; the conditional values below are where an input and an
    // output differ.
    for (const bool output : {false, true})
    {
        SCOPED_TRACE(output ? "output" : "input");
        SDialogScene scene(output);
        ASSERT_TRUE(scene.Open());
        EXPECT_STREQ(scene.dialog.GetTitle(), "\"Control 01\" - MIDI & Automation Setttings");
        const std::vector<std::string> labels = scene.Labels();
        EXPECT_EQ(Has(labels, "Autom."), output);
        EXPECT_TRUE(Has(labels, output ? "(1-16)" : "(0-16)"));
        EXPECT_EQ(scene.dialog.FindParam("automationEnabled") != nullptr, output);
        // Channel 0 exists for inputs only, so the parameter's lower limit must agree with the
        // range in the label.
        EXPECT_EQ(scene.dialog.FindParam("channel")->GetInfo().GetMin(), output ? 1.0 : 0.0);
        // Automation (outputs), MIDI and Learn are check boxes.
        EXPECT_EQ(scene.FindAll<CGUISysParamCheckBox>().size(), output ? 3u : 2u);

        CGUISysParamDropDownList* curves = scene.Find<CGUISysParamDropDownList>();
        ASSERT_NE(curves, nullptr);
        auto* popup = static_cast<NSPopUpButton*>(curves->GetHandle());
        // The curve names run the opposite way on the two sides, but the stored value is the
        // position in the list: item 0 stores curve 0 whether it reads "Slow 5" or "Fast 5".
        EXPECT_EQ(popup->menu()->itemAtIndex(0)->title(), output ? "Slow 5" : "Fast 5");
        for (const int item : {0, 12})
        {
            // The three calls follow a user's choice from the list: start, item, end.
            curves->GetEventsHandler().OnSelectionStart();
            curves->GetEventsHandler().OnItemSelected(item);
            curves->GetEventsHandler().OnSelectionEnd();
            EXPECT_EQ(scene.setting.GetCurve(), item);
        }
        // Typed values are kept within the channel's range.
        std::vector<CGUISysParamTextEditBox*> boxes = scene.FindAll<CGUISysParamTextEditBox>();
        // Channel is made first and number second, and the tests here rely on that order when they
        // index the boxes.
        ASSERT_EQ(boxes.size(), 2u);
        // 0 lies below an output's range and becomes 1, while an input keeps it. In the same way
        // 200 in the number box below becomes 127.
        boxes[0]->GetControl().SetValue("0");
        EXPECT_EQ(scene.setting.GetChannel(), output ? 1 : 0);
        boxes[1]->GetControl().SetValue("200");
        EXPECT_EQ(scene.setting.GetNumber(), 127);
    }
}

TEST(ControlSetupDialog, EachChangeIsOneGestureOfTheSkinAndReportsItsStartOnce)
{
    SDialogScene scene(false);
    ASSERT_TRUE(scene.Open());
    DataModel::ICaptureParam* min = scene.dialog.FindParam("min");
    ASSERT_NE(min, nullptr);
    // The name is built from the control's own name, and the default of the lower limit is the
    // control's minimum of -24, not its default of 0.
    EXPECT_STREQ(min->GetInfo().GetName(), "Min Control 01");
    EXPECT_EQ(min->GetInfo().GetDefault(), -24.0);
    // A drag: one start, several values, one end.
    min->StartCapture();
    EXPECT_TRUE(scene.capture.IsCapturing());
    min->SetValue(-12.0);
    min->SetValue(-6.0);
    min->StopCapture();
    // The setting holds the last value of the drag. The change event came once for the gesture,
    // not once for each of the two values.
    EXPECT_EQ(scene.setting.GetMin(), -6.0);
    EXPECT_EQ(scene.capture.started, 1);
    EXPECT_EQ(scene.capture.stopped, 1);
    EXPECT_EQ(scene.changes.count, 1);

    // An input has no automation box, so the first check box is the one for MIDI. One click is a
    // complete gesture, which takes both counters from 1 to 2.
    scene.Find<CGUISysParamCheckBox>()->PerformClick();
    EXPECT_TRUE(scene.setting.IsMIDIEnabled());
    EXPECT_EQ(scene.capture.started, 2);
    EXPECT_EQ(scene.capture.stopped, 2);
    EXPECT_EQ(scene.changes.count, 2);
}

TEST(ControlSetupDialog, LearnTakesTheNextMessagesUntilItIsSwitchedOff)
{
    SDialogScene scene(false);
    ASSERT_TRUE(scene.Open());
    std::vector<CGUISysParamCheckBox*> boxes = scene.FindAll<CGUISysParamCheckBox>();
    // Learn is the last check box made on either side, so back() finds it without depending on how
    // many come before it.
    CGUISysParamCheckBox* learn = boxes.back();
    EXPECT_STREQ(learn->GetText(), "Learn");
    learn->PerformClick();
    EXPECT_TRUE(scene.dialog.IsLearning());
    // The message reaches the dialog through the shared message object. Both the setting and the
    // text fields on show must follow it.
    ReceiveCC(scene.message, 3, 20);
    EXPECT_EQ(scene.setting.GetChannel(), 3);
    EXPECT_EQ(scene.setting.GetNumber(), 20);
    std::vector<CGUISysParamTextEditBox*> fields = scene.FindAll<CGUISysParamTextEditBox>();
    EXPECT_EQ(FieldText(*fields[0]), "3");
    EXPECT_EQ(FieldText(*fields[1]), "20");

    learn->PerformClick();
    EXPECT_FALSE(scene.dialog.IsLearning());
    // With learning off, the same path must leave the setting alone: the number stays 20 although
    // 30 arrived.
    ReceiveCC(scene.message, 4, 30);
    EXPECT_EQ(scene.setting.GetNumber(), 20);
}

TEST(ControlSetupDialog, ClosingReleasesItsContentAndReopeningShowsTheSettingOnce)
{
    SDialogScene scene(true);
    ASSERT_TRUE(scene.Open());
    // The counts of the first opening are the measure for the later ones.
    const std::size_t lightChildren = scene.dialog.GetBackground().GetLightWidget().GetChildCount();
    const std::size_t widgets = scene.dialog.GetWidgets().size();
    EXPECT_GT(lightChildren, 0u);
    // Learning is switched on so that closing has something to stop; otherwise the check after
    // Escape would prove nothing.
    scene.FindAll<CGUISysParamCheckBox>().back()->PerformClick();
    ASSERT_TRUE(scene.dialog.IsLearning());

    // Escape closes it: learning stops and everything made for the window goes.
    SendKey(scene.dialog.GetHandle(), NSKeyDown, "\x1b");
    ASSERT_FALSE(scene.dialog.IsCreated());
    EXPECT_FALSE(scene.dialog.IsLearning());
    EXPECT_TRUE(scene.dialog.GetWidgets().empty());
    EXPECT_EQ(scene.dialog.GetBackground().GetLightWidget().GetChildCount(), 0u);

    // Changed while no window exists, so a reopened field can show 9 only if it is filled from the
    // setting again.
    scene.setting.SetChannel(9);
    // Twice, because content left over from a closing would add up with each new opening.
    for (int reopen = 0; reopen < 2; ++reopen)
    {
        ASSERT_TRUE(scene.Open());
        EXPECT_EQ(scene.dialog.GetBackground().GetLightWidget().GetChildCount(), lightChildren)
            << "no second set of labels and range controls";
        EXPECT_EQ(scene.dialog.GetWidgets().size(), widgets);
        EXPECT_EQ(FieldText(*scene.FindAll<CGUISysParamTextEditBox>()[0]), "9");
        scene.dialog.Destroy();
    }
}

TEST(ControlSetupDialog, TheMIDIMenuKeepsOneDialogAndItsChangesLeaveTheGlobalSettings)
{
    CHostWindow host;
    Audio::Plugin::CMIDICCSetting setting;
    Audio::Plugin::CMIDICCMessage message;
    DataModel::Objects::CParamInfo info(DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.0, "Cutoff");
    CCountingCapture capture;
    // Starts on, so that the first change made in the dialog can be seen to switch it off.
    CCountedFlag useGlobal(true);
    Audio::Plugin::CAudioPluginSkinGUI::CMIDIAutomSetupCommand menu(host.content, setting, message, &info, capture,
                                                                   &useGlobal, false, nullptr, nullptr);
    using Menu = Audio::Plugin::CAudioPluginSkinGUI::CMIDIAutomSetupCommand;
    menu.Choose(Menu::kControlSettings);
    CGUIControlSetupDialog* dialog = menu.GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsCreated());
    EXPECT_TRUE(dialog->IsVisible());
    // Chosen while the window is still open: the dialog is reused, not replaced.
    menu.Choose(Menu::kControlSettings);
    EXPECT_EQ(menu.GetDialog(), dialog) << "chosen twice, one dialog";
    EXPECT_TRUE(useGlobal.value) << "opening changes nothing";

    // A full gesture on one parameter. It is the edit, not the opening, that takes the control off
    // the global settings, and the skin's capture must be released again at the end.
    dialog->FindParam("number")->StartCapture();
    dialog->FindParam("number")->SetValue(12.0);
    dialog->FindParam("number")->StopCapture();
    EXPECT_FALSE(useGlobal.value);
    EXPECT_EQ(setting.GetNumber(), 12);
    EXPECT_FALSE(capture.IsCapturing());

    // Closed by the user, then chosen again: the same object builds a new window.
    dialog->Destroy();
    menu.Choose(Menu::kControlSettings);
    // The dialog object survives the closing of its window, so the pointer taken above is still
    // the right one.
    EXPECT_EQ(menu.GetDialog(), dialog);
    EXPECT_TRUE(dialog->IsCreated());
}

} // namespace
} // namespace ControlSetupDialogTests
