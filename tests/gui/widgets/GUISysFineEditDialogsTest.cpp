// The floating fine-edit panels: how they close (Return, Escape, loss of key state, leaving the
// field), what typed text does to the object, and the one gesture that brackets an opening.

#include <gtest/gtest.h>

#include "WidgetsTestSupport.h"
#include "datamodel/CaptureString.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/widgets/GUISysFineEditDialogs.h"
#include "gui/widgets/ParamControl.h"

#include <functional>
#include <memory>
#include <string>

using namespace TessellarTest;
using Velto::DataModel::GUIWidgets::CGUISysFineEditDialogBase;
using Velto::DataModel::GUIWidgets::CGUISysParamFineEditDialog;
using Velto::DataModel::GUIWidgets::CGUISysStringFineEditDialog;

namespace FineEditTest
{

// A host window that is the key window, and a panel opened over it at (300, 200).
struct CHostScene
{
    // Taking the focus comes last and makes this window the key window, so a panel opened later
    // takes the key state from it. The case where another window becomes key gives the focus back
    // to this one.
    CHostScene() : window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(240, 120));
        window.Create(nullptr);
        window.SetVisible(true);
        window.SetFocus(true);
    }
    // The panel is created hidden and is shown only after it has its position and the focus. A
    // failed Create returns false before anything else touches the panel.
    bool Open(CGUISysFineEditDialogBase& dialog)
    {
        dialog.SetVisible(false);
        if (!dialog.Create(window.GetHandle()))
            return false;
        dialog.SetPosition(C2DPoint(300, 200));
        dialog.SetFocus(true);
        dialog.SetVisible(true);
        return true;
    }
    // Static, so the close cases can call it with nothing but a dialog. The keys go to the panel's
    // own native window, not to the host window.
    static void Type(CGUISysFineEditDialogBase& dialog, const char* characters)
    {
        SendKey(dialog.GetHandle(), NSKeyDown, characters);
        SendKey(dialog.GetHandle(), NSKeyUp, characters);
    }
    static void Erase(CGUISysFineEditDialogBase& dialog)
    {
        // Twelve deletes are meant to outnumber the characters of each text used here. A longer
        // starting text would leave a rest in front of what is typed next.
        for (int i = 0; i < 12; ++i)
            Type(dialog, "\x7F");
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window;
};

struct CParamScene : CHostScene
{
    CParamScene()
    {
        param = WidgetsTest::MakeParam(WidgetsTest::kReal, 0.0, 10.0, 2.0);
        param->GetParamInfo().SetName("Cutoff");
        control = std::make_unique<Velto::DataModel::Controls::CParamControl>(*param);
        // Both listeners are in place before the dialog is made, so a gesture started at any
        // moment of its life is counted.
        events.Listen(param->GetCaptureStartedEvent(), "start");
        events.Listen(param->GetCaptureEndedEvent(), "end");
        dialog = std::make_unique<CGUISysParamFineEditDialog>(*control);
    }

    // The order gives the lifetimes: the control is made from the parameter and the dialog from
    // the control, so destruction runs dialog, events, control, parameter. The host window belongs
    // to the base class and goes after all of them.
    std::unique_ptr<Velto::DataModel::Objects::CCaptureParam> param;
    std::unique_ptr<Velto::DataModel::Controls::CParamControl> control;
    WidgetsTest::CEventLog events;
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
};

struct CCloseCase
{
    const char* name;
    std::function<void(CParamScene&)> gesture;
    // 2.0 is the value CParamScene starts with, so a case that expects 2.0 says that the gesture
    // wrote nothing that lasted.
    double expected; // the parameter afterwards
};

} // namespace FineEditTest

using namespace FineEditTest;

TEST(GUISysFineEditDialogs, APanelIsATitledFieldWithNothingToCloseIt)
{
    CParamScene scene;
    ASSERT_TRUE(scene.Open(*scene.dialog));
    NSWindow* panel = scene.dialog->GetHandle();
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(scene.dialog->GetTitle(), "Cutoff");
    EXPECT_EQ(panel->styleMask() & NSClosableWindowMask, 0u);
    EXPECT_TRUE(panel->standardWindowButton(NSWindowZoomButton)->isHidden());
    EXPECT_TRUE(panel->standardWindowButton(NSWindowMiniaturizeButton)->isHidden());
    EXPECT_EQ(scene.dialog->GetField().GetSize().GetWidth(), 110);
    // The client area equals the field's size, so there is no margin around the field inside the
    // panel.
    EXPECT_EQ(scene.dialog->GetClientSize(), scene.dialog->GetField().GetSize())
        << "the panel fits the field";
    EXPECT_EQ(scene.dialog->GetPosition(), C2DPoint(300, 200));
    EXPECT_TRUE(scene.dialog->IsKeyWindow());
    EXPECT_TRUE(scene.dialog->GetField().HasFocus());
    // Opening the panel starts the capture and nothing has ended it yet, hence one start and no
    // end while the panel is still on screen.
    EXPECT_EQ(scene.events.Count("start"), 1) << "the open panel is one gesture";
    EXPECT_EQ(scene.events.Count("end"), 0);
}

TEST(GUISysFineEditDialogs, APanelClosesOnReturnEscapeAndLossOfKeyState)
{
    const CCloseCase cases[] = {
        {"Return writes the typed value",
         [](CParamScene& s)
         {
             CHostScene::Erase(*s.dialog);
             CHostScene::Type(*s.dialog, "7");
             CHostScene::Type(*s.dialog, "\r");
         },
         7.0},
        {"an unreadable text on Return leaves the value",
         [](CParamScene& s)
         {
             CHostScene::Erase(*s.dialog);
             CHostScene::Type(*s.dialog, "x");
             CHostScene::Type(*s.dialog, "\r");
         },
         2.0},
        {"a value out of range is clamped",
         [](CParamScene& s)
         {
             CHostScene::Erase(*s.dialog);
             CHostScene::Type(*s.dialog, "4");
             // The digits make 42, above the maximum of 10, so the parameter ends at 10.0 instead
             // of refusing the text.
             CHostScene::Type(*s.dialog, "2");
             CHostScene::Type(*s.dialog, "\r");
         },
         10.0},
        {"Escape", [](CParamScene& s) { SendKey(s.dialog->GetHandle(), NSKeyDown, "\x1b"); }, 2.0},
        {"another window becomes key",
         [](CParamScene& s)
         {
             // Giving the host window the key state takes it from the panel. The close is only
             // posted at this point, so the panel must still exist until the pending work is run.
             s.window.SetFocus(true);
             EXPECT_TRUE(s.dialog->IsCreated()) << "not inside the key-state notification";
         },
         2.0},
        {"the field loses the focus", [](CParamScene& s) { s.dialog->GetField().SetFocus(false); }, 2.0},
    };
    for (const CCloseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own scene, because a gesture leaves its mark on the parameter's
        // value, the event counts and the panel.
        CParamScene scene;
        ASSERT_TRUE(scene.Open(*scene.dialog));
        c.gesture(scene);
        // The panel closes on the next turn of the loop, never inside the event that closes it.
        NSApp->standInRunPending();
        EXPECT_FALSE(scene.dialog->IsCreated()) << "the native panel is gone";
        EXPECT_EQ(scene.param->GetValue(), c.expected);
        EXPECT_FALSE(scene.param->IsCapturing()) << "the gesture has ended";
        // At least one end is asked for, not exactly one. That the gesture is over is checked by
        // IsCapturing above.
        EXPECT_GE(scene.events.Count("end"), 1);
        // The native panel is already gone here, so this also runs the destructor of a dialog that
        // has closed by itself.
        scene.dialog.reset();
    }
}

TEST(GUISysFineEditDialogs, DeletingAnOpenPanelClosesItAndEndsTheGesture)
{
    CParamScene scene;
    ASSERT_TRUE(scene.Open(*scene.dialog));
    NSApp->standInRunPending();
    // No closing gesture has been made: the destructor alone has to close the panel and end the
    // capture, which leaves as many ends as starts.
    scene.dialog.reset();
    EXPECT_FALSE(scene.param->IsCapturing());
    EXPECT_EQ(scene.events.Count("start"), scene.events.Count("end"));

    // A loss of key state whose posted close is still pending when the panel is deleted.
    scene.dialog = std::make_unique<CGUISysParamFineEditDialog>(*scene.control);
    ASSERT_TRUE(scene.Open(*scene.dialog));
    // This posts a close, and the dialog is deleted before the loop runs it. The pending work is
    // then run with no dialog left, so a posted close must not reach into the deleted object.
    scene.window.SetFocus(true);
    scene.dialog.reset();
    NSApp->standInRunPending();
    EXPECT_FALSE(scene.param->IsCapturing());
}

TEST(GUISysFineEditDialogs, AParameterPanelFollowsItsControlToAnotherParameter)
{
    // Made first: the control is still connected to it when the scene goes.
    auto other = WidgetsTest::MakeParam(WidgetsTest::kReal, 0.0, 100.0, 50.0);
    CParamScene scene;
    ASSERT_TRUE(scene.Open(*scene.dialog));
    // The control changes its parameter while the panel is open. What is typed afterwards has to
    // go to the new one.
    scene.control->Connect(*other);
    CHostScene::Erase(*scene.dialog);
    CHostScene::Type(*scene.dialog, "6");
    CHostScene::Type(*scene.dialog, "0");
    CHostScene::Type(*scene.dialog, "\r");
    NSApp->standInRunPending();
    // 60 lies inside the second parameter's range of 0 to 100 but would be clamped to 10 by the
    // first one's, so this also shows whose range is used.
    EXPECT_EQ(other->GetValue(), 60.0);
    EXPECT_EQ(scene.param->GetValue(), 2.0);
    scene.dialog.reset();
}

TEST(GUISysFineEditDialogs, AStringPanelWritesEveryKeystrokeInOneGesture)
{
    CHostScene scene;
    Velto::DataModel::Objects::CCaptureString text;
    text.GetStringInfo().SetName("Preset name");
    // Written before the listeners are attached, so the setup adds nothing to the log.
    text.SetValue("ab");
    WidgetsTest::CEventLog events;
    events.Listen(text.GetCaptureStartedEvent(), "start");
    events.Listen(text.GetCaptureEndedEvent(), "end");
    events.Listen(text.GetValueChangedEvent(), "value");
    {
        // The inner block destroys the dialog before the counts are read, so an extra start or end
        // sent by its destructor would show up below.
        CGUISysStringFineEditDialog dialog(text);
        ASSERT_TRUE(scene.Open(dialog));
        EXPECT_STREQ(dialog.GetTitle(), "Preset name");
        CHostScene::Erase(dialog);
        CHostScene::Type(dialog, "c");
        // Unlike the parameter panel, the string panel writes before Return: the text is already
        // "c" after the first key and "cd" after the second.
        EXPECT_STREQ(text.GetValue(), "c");
        CHostScene::Type(dialog, "d");
        EXPECT_STREQ(text.GetValue(), "cd");
        CHostScene::Type(dialog, "\r");
        NSApp->standInRunPending();
        EXPECT_FALSE(dialog.IsCreated());
    }
    EXPECT_EQ(events.Count("start"), 1);
    EXPECT_EQ(events.Count("end"), 1);
    EXPECT_FALSE(text.IsCapturing());
}
