/*
 * Tests the button, check box, menu and drop-down wrappers against the native controls beneath
 * them. A scene places the widgets in a window, and mouse and key events go to the native window,
 * while a tracking hook stands in for the user's choice in an open menu. Small subclasses and
 * commands record the notifications that come back, so the tests can check their order as well as
 * their number. The drawing tests compare the pixels of the window or the menu with stored images.
 */
#include <gtest/gtest.h>

#include <memory>

#include "WidgetTestSupport.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "graphics/Font.h"
#include "gui/mac/Button.h"
#include "gui/mac/DropDownListWidget.h"
#include "gui/mac/Menu.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::CMenu;
using Velto::GUI::CPopupMenu;
using Velto::GUI::Widgets::CButton;
using Velto::GUI::Widgets::CCheckBoxBase;
using Velto::GUI::Widgets::CDropDownListWidgetBase;

namespace
{

// A window with a plain root widget that native controls are placed on.
struct ControlScene
{
    // The window is made 22 taller than the root, which gets exactly the given size; positions
    // passed to Place are relative to that root.
    explicit ControlScene(int width = 240, int height = 120)
        : root(log, "root", CColor(236, 236, 236)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(width, height + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(width, height));
        root.Create(window);
        window.SetVisible(true);
    }
    // The hook is static and outlasts the scene, while the tests' lambdas capture locals by
    // reference. Clearing it keeps a later test from calling into variables that no longer exist.
    ~ControlScene() { NSMenu::standInSetTrackingHook(nullptr); }

    template <class W> bool Place(W& widget, const C2DRectangle& rect)
    {
        // Geometry is set before Create, so the native view starts out with it. The result is
        // Create's own, and tests assert it because later steps need the view.
        widget.SetPosition(C2DPoint(rect.GetX(), rect.GetY()));
        widget.SetSize(C2DSize(rect.GetWidth(), rect.GetHeight()));
        return widget.Create(root);
    }
    NSWindow* Native() { return window.GetHandle(); }
    void Click(int x, int y)
    {
        SendMouse(Native(), NSLeftMouseDown, x, y);
        SendMouse(Native(), NSLeftMouseUp, x, y);
    }
    CPixels Pixels()
    {
        // Draws what is still pending first; otherwise the copy could miss the latest changes.
        Native()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = Native()->standInPixels(&width, &height);
        return CopyPixels(pixels, width, height, width);
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestFrameWindow window;
};

// Writes to the same list as COrderRecorder, so one vector shows whether the override or the event
// came first.
class CCountingButton : public CButton
{
public:
    void OnClicked() override { order.push_back("OnClicked"); }
    std::vector<std::string> order;
};

class COrderRecorder : public Velto::Core::ICommand
{
public:
    explicit COrderRecorder(std::vector<std::string>& order) : m_order(order) {}
    void Execute() override { m_order.push_back("event"); }

private:
    std::vector<std::string>& m_order;
};

// Acts as its own handler and stores the state it reads during the call, which shows whether the
// box had already toggled by then.
class CTestCheckBox : public CCheckBoxBase, public Velto::GUI::IButtonEventsHandler
{
public:
    Velto::GUI::IButtonEventsHandler& GetEventsHandler() override { return *this; }
    void OnClicked() override { seen.push_back(IsChecked()); }
    std::vector<bool> seen;
};

// Logs the three callbacks as text in one list, so a test can compare the whole sequence, such as
// start, item 1, end.
class CTestDropDown : public CDropDownListWidgetBase, public IDropDownListEventsHandler
{
public:
    IDropDownListEventsHandler& GetEventsHandler() override { return *this; }
    void OnSelectionStart() override { calls.push_back("start"); }
    void OnItemSelected(int index) override { calls.push_back("item " + std::to_string(index)); }
    void OnSelectionEnd() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

std::unique_ptr<Velto::DataModel::CAction> MakeAction(const char* name, Velto::Core::ICommand* command)
{
    // The action only borrows the command, so the command must outlive it. The tests declare their
    // counters before the action for this reason.
    auto action = std::make_unique<Velto::DataModel::CAction>(command, Velto::Core::kBorrowed);
    action->GetActionInfo().SetName(name);
    return action;
}

// Chooses the item with the title in the tracked menu (or in one of its sub-menus).
NSMenuItem* FindItem(NSMenu& menu, const std::string& title)
{
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        // An item's own title is compared before its sub-menu is searched, so with equal titles
        // the first one met from the top wins.
        if (item->title() == title)
        {
            return item;
        }
        if (item->submenu() != nullptr)
        {
            if (NSMenuItem* inner = FindItem(*item->submenu(), title))
            {
                return inner;
            }
        }
    }
    // As the hook's answer, null stands for a dismissed menu; the menu test gets it by asking for
    // a title that no item has.
    return nullptr;
}

} // namespace

TEST(NativeButton, AClickAPerformClickAndReturnOnTheDefaultButtonAllRunOnClickedThenTheEvent)
{
    ControlScene scene;
    CCountingButton button;
    button.SetText("OK");
    button.SetDefault(true); // before the view exists: applied at creation
    COrderRecorder recorder(button.order);
    button.GetClickedEvent().AddListener(&recorder);
    ASSERT_TRUE(scene.Place(button, C2DRectangle(C2DPoint(20, 20), C2DSize(80, 25))));
    EXPECT_STREQ(button.GetText(), "OK");
    ASSERT_NE(scene.Native()->defaultButtonCell(), nullptr);

    scene.Click(50, 30);
    EXPECT_EQ(button.order, (std::vector<std::string>{"OnClicked", "event"}));
    button.PerformClick();
    // Return reaches the button only because it is the window's default.
    SendKey(scene.Native(), NSKeyDown, "\r");
    // Three clicks with two entries each: the mouse, PerformClick and Return.
    EXPECT_EQ(button.order.size(), 6u);

    // A press inside and a release outside is no click.
    SendMouse(scene.Native(), NSLeftMouseDown, 50, 30);
    SendMouse(scene.Native(), NSLeftMouseUp, 150, 90);
    EXPECT_EQ(button.order.size(), 6u);

    // Clearing the flag of another button leaves the window's default alone.
    CButton other;
    ASSERT_TRUE(scene.Place(other, C2DRectangle(C2DPoint(120, 20), C2DSize(80, 25))));
    // This button never was the default, so clearing its flag must not take the default away from
    // the first one.
    other.SetDefault(false);
    EXPECT_NE(scene.Native()->defaultButtonCell(), nullptr);
    button.SetDefault(false);
    EXPECT_EQ(scene.Native()->defaultButtonCell(), nullptr);
    // The recorder is declared after the button and is destroyed first, so the button must let go
    // of it here.
    button.GetClickedEvent().DetachListener(&recorder);
}

TEST(NativeButton, ACheckBoxTogglesBeforeItsHandlerReadsItAndKeepsItsTitleUntilSet)
{
    ControlScene scene;
    CTestCheckBox box;
    box.SetText("stored only");
    CCounter clicked;
    box.GetClickedEvent().AddListener(&clicked);
    ASSERT_TRUE(scene.Place(box, C2DRectangle(C2DPoint(20, 60), C2DSize(120, 18))));
    EXPECT_STREQ(box.GetText(), "") << "creation does not apply the stored title";
    box.SetText("Bypass");

    // The box spans y 60 to 78, so this lands on it. The click checks the box and PerformClick
    // unchecks it again, hence true, then false.
    scene.Click(25, 68);
    box.PerformClick();
    EXPECT_EQ(box.seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(clicked.count, 2);
    // Space on the focused box clicks it too.
    SendKey(scene.Native(), NSKeyDown, " ");
    // The third toggle: the box was unchecked after PerformClick, so Space checks it.
    EXPECT_TRUE(box.IsChecked());
    box.SetChecked(false);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(clicked.count, 3) << "SetChecked is no click";

    auto* native = static_cast<NSButton*>(box.GetHandle());
    box.SetPushButtonStyle(true);
    EXPECT_EQ(native->buttonType(), NSPushOnPushOffButton);
    box.SetPushButtonStyle(false);
    EXPECT_EQ(native->buttonType(), NSSwitchButton);
    EXPECT_EQ(native->bezelStyle(), NSRoundedBezelStyle) << "the bezel of the push style stays";
    box.GetClickedEvent().DetachListener(&clicked);
}

TEST(NativeButton, ButtonsAndCheckBoxesDrawInThePlainLook)
{
    ControlScene scene(240, 100);
    CButton ok;
    ok.SetText("OK");
    ok.SetDefault(true);
    CButton cancel;
    cancel.SetText("Cancel");
    CTestCheckBox box;
    CTestCheckBox toggle;
    toggle.SetPushButtonStyle(true);
    ASSERT_TRUE(scene.Place(ok, C2DRectangle(C2DPoint(130, 62), C2DSize(90, 25))));
    ASSERT_TRUE(scene.Place(cancel, C2DRectangle(C2DPoint(30, 62), C2DSize(90, 25))));
    ASSERT_TRUE(scene.Place(box, C2DRectangle(C2DPoint(20, 15), C2DSize(100, 18))));
    ASSERT_TRUE(scene.Place(toggle, C2DRectangle(C2DPoint(130, 12), C2DSize(90, 25))));
    // Check box titles are set after Place because creation drops an earlier one; the plain
    // buttons above keep theirs.
    box.SetText("Bypass");
    box.SetChecked(true);
    toggle.SetText("Solo");
    toggle.SetChecked(true);
    EXPECT_TRUE(MatchesGolden(scene.Pixels(), "gui/mac/native_buttons", 8));
}

TEST(NativeMenu, IndicesCountEveryKindAndAChosenItemRunsItsActionWithoutTogglingItsMark)
{
    ControlScene scene;
    CCounter run;
    CCounter subRun;
    auto action = MakeAction("Load", &run);
    auto subAction = MakeAction("Deep", &subRun);
    // Allocated on the heap because AddSubMenu below is told to own it; the raw pointer stays
    // usable as long as the menu holds it.
    auto* sub = new CMenu("More");
    EXPECT_EQ(sub->AddItem(subAction.get(), false, nullptr), 0);

    CPopupMenu menu;
    EXPECT_EQ(menu.AddItem("Plain", nullptr), 0);
    EXPECT_EQ(menu.AddItem(action.get(), false, ""), 1);
    // A separator takes up an index like any other item, so the sub-menu after it gets 3.
    EXPECT_EQ(menu.AddSeparator(), 2);
    EXPECT_EQ(menu.AddSubMenu(sub, true), 3);
    menu.CheckItem(0, true);
    CCounter selected;
    CCounter subSelected;
    menu.GetItemSelectedEvent().AddListener(&selected);
    sub->GetItemSelectedEvent().AddListener(&subSelected);

    std::string choice = "Load";
    // The hook reads the choice by reference at each Popup, so assigning a new title is enough to
    // pick another item.
    NSMenu::standInSetTrackingHook([&](NSMenu& shown, NSWindow&) { return FindItem(shown, choice); });
    EXPECT_EQ(menu.Popup(scene.root, C2DPoint(100, 100)), 1);
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(selected.count, 1);

    choice = "Plain";
    EXPECT_EQ(menu.Popup(scene.root, C2DPoint(100, 100)), 0);
    EXPECT_EQ(menu.GetNativeMenu()->itemAtIndex(0)->state(), 1) << "choosing never toggles the mark";

    // A choice in the sub-menu: its action runs, both events fire, and Popup answers -1.
    choice = "Deep";
    // Popup gives -1 here just as it does for a dismissed menu, so its result alone cannot tell
    // the two apart; the events can.
    EXPECT_EQ(menu.Popup(scene.root, C2DPoint(100, 100)), -1);
    EXPECT_EQ(subRun.count, 1);
    EXPECT_EQ(subSelected.count, 1);
    // One each for Load, Plain and Deep: a choice in the sub-menu reaches the parent's event too.
    EXPECT_EQ(selected.count, 3);

    // Dismissed: -1 and nothing notified.
    choice = "none";
    EXPECT_EQ(menu.Popup(scene.root, C2DPoint(100, 100)), -1);
    EXPECT_EQ(selected.count, 3);
    // Both counters are declared after the menu and die before it and the sub-menu it owns, so
    // they are detached first.
    menu.GetItemSelectedEvent().DetachListener(&selected);
    sub->GetItemSelectedEvent().DetachListener(&subSelected);
}

TEST(NativeMenu, AnActionsEnabledStateFollowsItAndRemovingShallowKeepsSubMenuItems)
{
    CCounter run;
    auto action = MakeAction("Save", &run);
    // Disabled before it is added, so the new item must read the state at once and not just wait
    // for the next change.
    action->SetEnabled(false);
    CMenu menu("Top");
    auto* sub = new CMenu("Sub");
    sub->AddItem("inner", nullptr);
    const int index = menu.AddItem(action.get(), false, nullptr);
    EXPECT_FALSE(menu.GetNativeMenu()->itemAtIndex(index)->isEnabled());
    action->SetEnabled(true);
    EXPECT_TRUE(menu.GetNativeMenu()->itemAtIndex(index)->isEnabled());

    CMenu borrowedSub("Kept");
    borrowedSub.AddItem("stays", nullptr);
    menu.AddSubMenu(&borrowedSub, false);
    menu.AddSubMenu(sub, true);
    // False empties this menu alone: the borrowed sub-menu leaves it but keeps its own item. The
    // owned one was handed over and is not touched again.
    menu.RemoveAllItems(false);
    EXPECT_EQ(menu.GetNativeMenu()->numberOfItems(), 0);
    EXPECT_EQ(borrowedSub.GetNativeMenu()->numberOfItems(), 1);
    // The removed item no longer listens to the action.
    action->SetEnabled(false);

    menu.AddSubMenu(&borrowedSub, false);
    // True also empties the sub-menus, even one the menu merely borrows. It leaves the menu
    // without an item for borrowedSub, which is declared later and so is destroyed first.
    menu.RemoveAllItems(true);
    EXPECT_EQ(borrowedSub.GetNativeMenu()->numberOfItems(), 0);
}

TEST(NativeMenu, APopupMenuDrawsItsItemsInThePlainLook)
{
    ControlScene scene;
    CCounter run;
    auto action = MakeAction("Disabled action", &run);
    action->SetEnabled(false);
    CPopupMenu menu;
    menu.AddItem("First", nullptr);
    menu.AddItem("Checked", nullptr);
    menu.CheckItem(1, true);
    menu.AddSeparator();
    menu.AddItem(action.get(), false, nullptr);
    menu.AddSubMenu(new CMenu("Sub-menu"), true);
    // Shows that the hook really ran; without it, a menu that never opened would skip the image
    // comparison unnoticed.
    bool drawn = false;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown)
        {
            int width = 0;
            int height = 0;
            // The pixels are taken while the menu is still open. The null returned afterwards
            // dismisses it, which is why Popup gives -1.
            const std::uint32_t* pixels = shown.standInPixels(&width, &height);
            EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/mac/native_menu", 8));
            drawn = true;
            return nullptr;
        });
    EXPECT_EQ(menu.Popup(scene.root, C2DPoint(60, 60)), -1);
    EXPECT_TRUE(drawn);
}

TEST(NativeDropDown, AClickChoosesThroughTheMenuAndOnlyTheUsersChoiceReachesTheHandler)
{
    ControlScene scene;
    CTestDropDown list;
    // The refused item is not kept for later: the first item added after creation gets index 0.
    EXPECT_EQ(list.AddItem("before"), -1) << "no view yet";
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(14);
    Velto::Graphics::CFont font(description);
    list.SetFont(font);
    ASSERT_TRUE(scene.Place(list, C2DRectangle(C2DPoint(20, 20), C2DSize(120, 25))));
    auto* popUp = static_cast<NSPopUpButton*>(list.GetHandle());
    EXPECT_NE(popUp->font(), nullptr) << "a font set before creation is applied at creation";

    EXPECT_EQ(list.AddItem("Same"), 0);
    // Equal titles must stay separate items. NSPopUpButton's own addItemWithTitle removes an
    // existing item of the same title, which would shift the indices checked here.
    EXPECT_EQ(list.AddItem("Same"), 1);
    EXPECT_EQ(list.AddItem("Other"), 2);
    EXPECT_EQ(list.GetItemsCount(), 3);
    list.SelectItem(2);
    EXPECT_EQ(list.GetSelectedItem(), 2);
    // SelectItem moves the selection without telling the handler; only a choice made in the menu
    // does that.
    EXPECT_TRUE(list.calls.empty());

    NSMenu::standInSetTrackingHook([](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(1); });
    scene.Click(60, 30);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"start", "item 1", "end"}));
    EXPECT_EQ(list.GetSelectedItem(), 1);

    // Keys open the menu too; a dismissed menu changes nothing.
    NSMenu::standInSetTrackingHook([](NSMenu&, NSWindow&) { return nullptr; });
    SendKey(scene.Native(), NSKeyDown, " ");
    // Still the three calls from the click: a dismissed menu does not even report a start or an
    // end.
    EXPECT_EQ(list.calls.size(), 3u);
    EXPECT_EQ(list.GetSelectedItem(), 1);

    list.RemoveItem(0);
    EXPECT_EQ(list.GetItemsCount(), 2);
    list.RemoveAllItems();
    EXPECT_EQ(list.GetItemsCount(), 0);
}

TEST(NativeDropDown, SettingTheHeldFontAgainKeepsAWorkingCopy)
{
    // The font handed in may be the one the list holds: it must be copied before it goes.
    CTestDropDown list;
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(13);
    // The font passed in is a temporary that ends with this statement, so the list needs a copy of
    // its own. No view exists in this test; the font is held by the widget itself.
    list.SetFont(Velto::Graphics::CFont(description));
    list.SetFont(*list.GetFont());
    ASSERT_NE(list.GetFont(), nullptr);
    EXPECT_STREQ(list.GetFont()->GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(list.GetFont()->GetHeight(), 13);
}

TEST(NativeDropDown, ADropDownDrawsItsSelectedItemInThePlainLook)
{
    ControlScene scene(200, 50);
    CTestDropDown list;
    ASSERT_TRUE(scene.Place(list, C2DRectangle(C2DPoint(20, 12), C2DSize(150, 25))));
    // Items can be added only once the view exists, so this follows Place.
    list.AddItem("Stereo");
    list.AddItem("Mono");
    // Selects the second item, so the image shows a chosen entry and not just the first one added.
    list.SelectItem(1);
    EXPECT_TRUE(MatchesGolden(scene.Pixels(), "gui/mac/native_dropdown", 8));
}
