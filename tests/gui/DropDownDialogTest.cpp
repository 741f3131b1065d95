/*
 * Drives the drop-down dialog and its list with simulated mouse and key events and checks the
 * answers they give. DialogScene fills a dialog and runs it modally; its idle hook performs the
 * user's action from inside the modal loop, because Run does not return until the dialog ends. The
 * dialog must be created before it is run. A second hook replaces menu tracking, so a click on the
 * list picks an item without a real menu.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gui/DropDownDialog.h"
#include "gui/DropDownList.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSMenu.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::CWidget;
using Velto::GUI::Dialogs::CDropDownDialog;
using Velto::GUI::Widgets::CDropDownList;

namespace
{

// A dialog of three choices with a message, created without a parent. Run answers through what
// the test does inside the modal loop.
struct DialogScene
{
    // The default items hold the same text twice on purpose: the list must keep both, and the
    // answer is an index, not a text.
    explicit DialogScene(std::initializer_list<const char*> items = {"Synth", "Synth", "Delay"})
    {
        dialog.SetTitle("VST Plug-In Shell - Select");
        dialog.SetMessage("Please select the plug-in to insert:");
        for (const char* item : items)
        {
            dialog.AddItem(item);
        }
    }
    // Both hooks are kept outside the scene, so they are cleared here; otherwise a later test
    // would run into this one's actions.
    ~DialogScene()
    {
        NSApp->standInSetModalIdleHook(nullptr);
        NSMenu::standInSetTrackingHook(nullptr);
    }

    // Runs the dialog modally; `act` runs once, the first time the loop is idle. A second idle
    // turn means the act did not end the run: the run is aborted then.
    bool Run(int& index, const std::function<void()>& act)
    {
        // Counts idle turns for this run only. Turn 0 performs the act and lets the loop go on; a
        // further turn gives up, so a failed act cannot hang the test.
        int turns = 0;
        NSApp->standInSetModalIdleHook(
            [&]
            {
                if (turns++ > 0)
                {
                    return false;
                }
                act();
                return true;
            });
        const bool confirmed = dialog.Run(index);
        // Read straight after the run, so that a test can tell a closed window from one that
        // merely stopped being modal.
        ended = dialog.GetHandle() == nullptr;
        return confirmed;
    }

    NSWindow* Native() { return dialog.GetHandle(); }
    // Clicks the middle of a widget of the dialog (its position is in the content's coordinates).
    void ClickOn(Velto::GUI::CWidgetBase& widget)
    {
        // Clicks at position plus half the size, rounded down: a widget at x 20 with width 75 is
        // clicked at x 57. The widget must be laid out already.
        const C2DPoint at = widget.GetPosition();
        const C2DSize size = widget.GetSize();
        const int x = at.GetX() + size.GetWidth() / 2;
        const int y = at.GetY() + size.GetHeight() / 2;
        SendMouse(Native(), NSLeftMouseDown, x, y);
        SendMouse(Native(), NSLeftMouseUp, x, y);
    }
    // Opens the list with a click and picks the item at the index from its menu.
    void Choose(int index)
    {
        // The hook must be in place before the click, since the click opens the menu and asks the
        // hook for the choice at once. The index is captured by value because the hook outlives
        // this call.
        NSMenu::standInSetTrackingHook([index](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(index); });
        ClickOn(dialog.GetList());
    }

    CPoolScope pool;
    CDropDownDialog dialog;
    // Holds the result of the last Run; false until then.
    bool ended = false;
};

} // namespace

TEST(DropDownDialog, OpensWithTheFirstItemSelectedTheListFocusedAndOkAsTheDefault)
{
    DialogScene scene;
    // The later checks go through native handles, which exist only after creation, so a failure
    // here stops the test.
    ASSERT_TRUE(scene.dialog.Create(nullptr));
    CDropDownList& list = scene.dialog.GetList();
    ASSERT_NE(list.GetHandle(), nullptr);
    EXPECT_EQ(list.GetItemsCount(), 3) << "equal texts are all listed";
    EXPECT_EQ(list.GetSelectedItem(), 0);
    EXPECT_TRUE(list.HasFocus());
    EXPECT_EQ(scene.dialog.GetDefaultButtonManager().GetDefaultButton(), &scene.dialog.GetOkButton());
    EXPECT_STREQ(scene.dialog.GetOkButton().GetText(), "Ok");
    EXPECT_STREQ(scene.dialog.GetCancelButton().GetText(), "Cancel");
    EXPECT_EQ(scene.Native()->title(), "VST Plug-In Shell - Select");

    // The laid-out content: margins of 20 and 10, the list across the inner width, the buttons
    // at the right below it, the window around its content.
    const C2DSize content = Velto::GUI::OSXGUIUtils::GetWindowContentSize(scene.Native());
    EXPECT_EQ(list.GetPosition().GetX(), 20);
    // The inner width is the content less a margin of 20 on each side.
    EXPECT_EQ(list.GetSize().GetWidth(), content.GetWidth() - 40);
    const auto& cancel = scene.dialog.GetCancelButton();
    EXPECT_EQ(cancel.GetPosition().GetX() + cancel.GetSize().GetWidth(), content.GetWidth() - 20);
    EXPECT_EQ(cancel.GetPosition().GetY() + cancel.GetSize().GetHeight(), content.GetHeight() - 10);
    // Only the order from top to bottom is checked, so the gap between list and buttons may change
    // freely.
    EXPECT_GT(cancel.GetPosition().GetY(), list.GetPosition().GetY() + list.GetSize().GetHeight());
    // Ok ends 10 to the left of where Cancel begins.
    EXPECT_EQ(scene.dialog.GetOkButton().GetPosition().GetX() + scene.dialog.GetOkButton().GetSize().GetWidth() + 10,
              cancel.GetPosition().GetX());
}

TEST(DropDownDialog, EachWayOfEndingTheRunAnswersItsOwnPair)
{
    struct Case
    {
        const char* name;
        std::function<void(DialogScene&)> act;
        bool confirmed;
        // Ok and Cancel answer the item shown; Escape and the close box answer -1, even after a
        // choice was made.
        int index;
    };
    // For example, in the first row Choose(2) selects the third item and the click on Ok then
    // gives true and 2. The Escape row makes the same choice but must give false and -1.
    const std::vector<Case> cases = {
        {"Ok after a choice", [](DialogScene& s) { s.Choose(2), s.ClickOn(s.dialog.GetOkButton()); }, true, 2},
        {"Ok on the first item", [](DialogScene& s) { s.ClickOn(s.dialog.GetOkButton()); }, true, 0},
        {"Return presses Ok", [](DialogScene& s) { SendKey(s.Native(), NSKeyDown, "\r"); }, true, 0},
        {"Return presses Cancel once it had the focus",
         [](DialogScene& s) { s.dialog.GetCancelButton().SetFocus(true), SendKey(s.Native(), NSKeyDown, "\r"); },
         false, 0},
        {"Cancel answers the item shown", [](DialogScene& s) { s.Choose(1), s.ClickOn(s.dialog.GetCancelButton()); },
         false, 1},
        {"Escape", [](DialogScene& s) { s.Choose(2), SendKey(s.Native(), NSKeyDown, "\x1b"); }, false, -1},
        {"the close box", [](DialogScene& s) { s.Native()->performClose(); }, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogScene scene;
        ASSERT_TRUE(scene.dialog.Create(nullptr));
        // No row expects 99, so an index that Run leaves unwritten shows up as a failure.
        int index = 99;
        const bool confirmed = scene.Run(index, [&] { c.act(scene); });
        EXPECT_TRUE(scene.ended) << "the window closed";
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(index, c.index);
        // Each run must leave the modal loop completely, or the next row would start inside it.
        EXPECT_EQ(NSApp->standInModalDepth(), 0u);
    }
}

TEST(DropDownDialog, ADialogWithoutItemsStillOpensAndOkAnswersMinusOne)
{
    // The empty braces give an empty item list, not the three default items.
    DialogScene scene({});
    ASSERT_TRUE(scene.dialog.Create(nullptr));
    EXPECT_EQ(scene.dialog.GetList().GetItemsCount(), 0);
    int index = 99;
    // Ok still confirms; only the index, -1, tells that nothing was selected.
    EXPECT_TRUE(scene.Run(index, [&] { scene.ClickOn(scene.dialog.GetOkButton()); }));
    EXPECT_EQ(index, -1);
}

TEST(DropDownDialog, AWindowWithoutContentIsNotCreated)
{
    // Withholding the content widget makes creation fail, and that failure must leave neither the
    // window nor the list with a handle.
    class CNoContentDialog : public CDropDownDialog
    {
    public:
        Velto::GUI::CWidgetBase* GetContentWidget() override { return nullptr; }
    };
    CPoolScope pool;
    CNoContentDialog dialog;
    EXPECT_FALSE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.GetHandle(), nullptr);
    EXPECT_EQ(dialog.GetList().GetHandle(), nullptr);
    // Starts at a valid-looking 5, to show that a refused run still overwrites the index with -1.
    int index = 5;
    EXPECT_FALSE(dialog.Run(index)) << "no window: nothing to run";
    EXPECT_EQ(index, -1);
}

TEST(DropDownDialog, TheOpenDialogShowsItsMessageListAndButtons)
{
    DialogScene scene;
    ASSERT_TRUE(scene.dialog.Create(nullptr));
    scene.dialog.SetVisible(true);
    int index = 0;
    scene.Run(index,
              [&]
              {
                  // Drawing is forced before the pixels are read, and both happen inside the act
                  // because the window is closed once Run returns.
                  scene.Native()->displayIfNeeded();
                  int width = 0;
                  int height = 0;
                  const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
                  EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/dropdown_dialog", 8));
                  // Ends the run; without it the second idle turn would abort it.
                  scene.ClickOn(scene.dialog.GetCancelButton());
              });
}

// A user's choice counts even when it picks the item already selected, whereas a dismissed menu
// and a selection made by code do not.
TEST(DropDownList, EveryChoiceOfTheUserFiresTheSelectionEventOnceAndSelectItemNever)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    CTestWidget root(log, "root", CColor(236, 236, 236));
    window.SetSize(C2DSize(200, 80 + 22));
    window.Create(nullptr);
    root.SetSize(C2DSize(200, 80));
    root.Create(window);

    CDropDownList list;
    list.SetPosition(C2DPoint(20, 20));
    list.SetSize(C2DSize(150, 25));
    ASSERT_TRUE(list.Create(root));
    list.AddItem("Stereo");
    list.AddItem("Mono");
    // Must stay alive while it is registered with the list's event, so it is detached at the end
    // of the test.
    TessellarTest::CCounter selections;
    list.GetSelectionEvent().AddListener(&selections);

    list.SelectItem(1);
    EXPECT_EQ(selections.count, 0);

    struct Step
    {
        int chosen; // -1: the menu is dismissed
        int count;
        int selected;
    };
    // The steps build on each other, as the list and the counter are shared. Item 1 is selected at
    // first: choosing 0 twice counts 1 and 2, dismissing leaves 2, and choosing 1 gives 3.
    for (const Step& step : {Step{0, 1, 0}, Step{0, 2, 0}, Step{-1, 2, 0}, Step{1, 3, 1}})
    {
        // Returning no item stands for a dismissed menu. The choice is copied into the hook, so
        // each step installs its own.
        NSMenu::standInSetTrackingHook([chosen = step.chosen](NSMenu& menu, NSWindow&)
                                       { return chosen < 0 ? nullptr : menu.itemAtIndex(chosen); });
        // The point (60, 30) lies inside the list, which covers x 20 to 170 and y 20 to 45.
        SendMouse(window.GetHandle(), NSLeftMouseDown, 60, 30);
        SendMouse(window.GetHandle(), NSLeftMouseUp, 60, 30);
        EXPECT_EQ(selections.count, step.count) << "after choosing " << step.chosen;
        EXPECT_EQ(list.GetSelectedItem(), step.selected);
    }
    NSMenu::standInSetTrackingHook(nullptr);
    list.GetSelectionEvent().DetachListener(&selections);
}
