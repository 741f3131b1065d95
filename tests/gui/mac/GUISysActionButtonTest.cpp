/*
 * Tests a button that takes its text and enabled state from an action and runs that action when
 * clicked. The scene puts the button in a root widget inside a window and sends mouse events to
 * the native window, so a click travels through the native control to the action's command. The
 * tests then change the action and read the result back through the button.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "datamodel/Action.h"
#include "gui/mac/GUISysActionButton.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
using Velto::DataModel::CAction;
using Velto::GUI::Widgets::CGUISysActionButton;

namespace
{

// Members are destroyed in reverse order: the window goes first, then the root, then the log both
// were handed, and the pool last.
struct SButtonScene
{
    SButtonScene() : root(log, "root", Velto::Graphics::CColor(236, 236, 236)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(200, 100 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(200, 100));
        root.Create(window);
        window.SetVisible(true);
    }
    bool Place(CGUISysActionButton& button)
    {
        button.SetPosition(C2DPoint(20, 20));
        button.SetSize(C2DSize(120, 25));
        return button.Create(root);
    }
    void Click()
    {
        // The button covers x 20 to 140 and y 20 to 45, so (50, 30) falls inside it.
        SendMouse(window.GetHandle(), NSLeftMouseDown, 50, 30);
        SendMouse(window.GetHandle(), NSLeftMouseUp, 50, 30);
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestFrameWindow window;
};

} // namespace

TEST(GUISysActionButton, ShowsTheActionsNameAndStateAndExecutesItOnAClick)
{
    SButtonScene scene;
    CCounter command;
    CAction action(&command);
    action.GetActionInfo().SetName("Reset");
    action.SetEnabled(false);
    CGUISysActionButton button(action);
    ASSERT_TRUE(scene.Place(button));
    EXPECT_STREQ(button.GetText(), "Reset");
    EXPECT_FALSE(button.IsEnabled());

    CCounter clicked;
    button.GetClickedEvent().AddListener(&clicked);
    // Called directly, so the refusal does not depend on the native control ignoring a click.
    button.OnClicked();
    EXPECT_EQ(command.count, 0) << "a disabled action runs nothing";

    action.SetEnabled(true);
    EXPECT_TRUE(button.IsEnabled());
    scene.Click();
    EXPECT_EQ(command.count, 1);
    EXPECT_EQ(clicked.count, 1);
    EXPECT_FALSE(button.GetControl().IsCapturing()) << "no gesture around the click";

    // Renamed through its description: every bound button follows.
    CGUISysActionButton second(action);
    action.GetActionInfo().SetName("Reset All");
    EXPECT_STREQ(button.GetText(), "Reset All");
    EXPECT_STREQ(second.GetText(), "Reset All");
    // The counter is declared after the button and dies before it, so it must be detached here.
    button.GetClickedEvent().DetachListener(&clicked);
}

TEST(GUISysActionButton, FollowsTheActionItIsConnectedToLater)
{
    SButtonScene scene;
    CCounter firstCommand;
    CCounter secondCommand;
    CAction first(&firstCommand);
    CAction second(&secondCommand);
    first.GetActionInfo().SetName("First");
    second.GetActionInfo().SetName("Second");
    // Differs from the first action in state as well as name, so Connect has to carry over both.
    second.SetEnabled(false);
    CGUISysActionButton button(first);
    ASSERT_TRUE(scene.Place(button));

    button.GetControl().Connect(second);
    EXPECT_STREQ(button.GetText(), "Second");
    EXPECT_FALSE(button.IsEnabled());
    second.SetEnabled(true);
    scene.Click();
    EXPECT_EQ(secondCommand.count, 1);
    EXPECT_EQ(firstCommand.count, 0);
    // The first action no longer reaches the button.
    first.GetActionInfo().SetName("Renamed");
    EXPECT_STREQ(button.GetText(), "Second");
}
