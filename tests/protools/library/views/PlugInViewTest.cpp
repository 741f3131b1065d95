/*
 * Checks the base view: ownership and nesting in the tree, lookup, port focus, editing focus,
 * clicks and keys, overlays and mouse tracking. TreeProbe views write what happens to them into
 * the shared g_treeLog, and the tests compare that log or the pixels painted into an offscreen
 * port. Events enter through the top view, which hands out the editing focus once it has a port
 * and has been activated. Tracking runs against a scripted mouse, with hooks that look at or
 * destroy views between its steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacMouse.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/PlugInView.h"
#include "protools/library/views/ViewServices.h"

using ViewTest::OffscreenPort;

namespace
{

// Shared by the probes of a test. Probes on the stack still write to it at the end of a test, so
// SetUp clears it before the next one.
std::vector<std::string> g_treeLog;

// A view that paints its rectangle in one colour and records what the tree does to it.
class TreeProbe : public CPlugInView
{
public:
    TreeProbe(std::string name, Rect r, bool editable = false, RGBColor color = {0, 0, 0})
        : m_name(std::move(name)), m_editable(editable), m_color(color)
    {
        SetRect(r);
        // Clicks go to enabled views, so a probe has to be enabled to be clicked or edited; tests
        // that need the opposite turn it off.
        SetEnabled(true);
    }
    ~TreeProbe() override { g_treeLog.push_back("delete " + m_name); }

    bool CanEdit() override { return m_editable; }
    void BeginEditing() override { g_treeLog.push_back("begin " + m_name); }
    void EndEditing(bool commit) override { g_treeLog.push_back((commit ? "commit " : "cancel ") + m_name); }
    void Click(const EventRecord& event) override
    {
        g_treeLog.push_back("click " + m_name);
        CPlugInView::Click(event);
    }
    void DrawContents(const Rect& rect) override
    {
        ++draws;
        // QuickDraw paints into the current port, so this relies on the caller having focused the
        // view's port.
        RGBForeColor(&m_color);
        PaintRect(&rect);
    }

    int draws = 0;

private:
    std::string m_name;
    bool m_editable;
    RGBColor m_color;
};

EventRecord KeyEvent(char c, UInt16 modifiers = 0)
{
    EventRecord e{};
    e.what = 3;
    // The low byte of message is the character. The cast keeps a char above 0x7F from being
    // sign-extended: 0x8E would otherwise become 0xFFFFFF8E and overwrite the key code and the
    // bits above it.
    e.message = static_cast<unsigned char>(c);
    e.modifiers = modifiers;
    return e;
}

EventRecord MouseEvent(SInt16 h, SInt16 v)
{
    EventRecord e{};
    e.what = 1;
    // A Point is v before h, the reverse of the parameters: MouseEvent(25, 5) gives {5, 25}.
    e.where = {v, h};
    return e;
}

std::int32_t ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CDAEError& e)
    {
        return e.GetCode();
    }
    return 0;
}

class PlugInViewTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { g_treeLog.clear(); }
    void TearDown() override
    {
        // The script and both hooks are global and outlast the test body, while a hook may refer
        // to its locals. They are removed here so that this also happens after a failed ASSERT and
        // no later test calls them.
        CarbonStandIn::ScriptMouseForTesting({});
        CarbonStandIn::SetMouseStepHookForTesting(nullptr);
        SetViewYieldHook(nullptr);
    }
};

TEST_F(PlugInViewTreeTest, DeletingTheTopViewDeletesEveryViewOnce)
{
    auto* top = new TreeProbe("top", {0, 0, 100, 100});
    auto* a = new TreeProbe("a", {0, 0, 50, 50});
    auto* b = new TreeProbe("b", {0, 0, 20, 20});
    auto* c = new TreeProbe("c", {50, 50, 90, 90});
    top->AddSubView(a, false);
    a->AddSubView(b, false);
    top->AddSubView(c, false);
    delete top;
    // Each destructor body runs before the sub-views it owns are deleted.
    EXPECT_EQ(g_treeLog, (std::vector<std::string>{"delete top", "delete a", "delete b", "delete c"}));
}

TEST_F(PlugInViewTreeTest, NestingPutsAViewIntoTheFirstContainerElseAtTheEnd)
{
    TreeProbe top("top", {0, 0, 100, 100});
    auto* first = new TreeProbe("first", {0, 0, 60, 60});
    auto* second = new TreeProbe("second", {0, 0, 80, 80});
    top.AddSubView(first, false);
    top.AddSubView(second, false);
    auto* inner = new TreeProbe("inner", {10, 10, 20, 20});
    // With true the view goes into a sibling that contains it. Both siblings contain {10, 10, 20,
    // 20}, and the first added wins, not the larger.
    top.AddSubView(inner, true);
    EXPECT_EQ(inner->GetParent(), first);

    // Reaches past 60 and past 80, so neither sibling contains it and it stays with the top view.
    auto* overlapping = new TreeProbe("overlap", {50, 50, 90, 90});
    top.AddSubView(overlapping, true);
    EXPECT_EQ(overlapping->GetParent(), &top);
    EXPECT_EQ(second->GetNextSibling(), overlapping);
    EXPECT_EQ(overlapping->GetNextSibling(), nullptr);
}

TEST_F(PlugInViewTreeTest, FindSubViewPrefersDirectSubViewsAndNeverFindsNone)
{
    TreeProbe top("top", {0, 0, 100, 100});
    auto* a = new TreeProbe("a", {0, 0, 50, 50});
    auto* deep = new TreeProbe("deep", {0, 0, 10, 10});
    // Added after a and its sub-view, so a plain depth-first search would meet "deep" first.
    auto* direct = new TreeProbe("direct", {60, 60, 70, 70});
    top.AddSubView(a, false);
    a->AddSubView(deep, false);
    top.AddSubView(direct, false);
    deep->SetID(FourCC("gain"));
    direct->SetID(FourCC("gain"));
    EXPECT_EQ(top.FindSubView(FourCC("gain")), direct);
    EXPECT_EQ(top.FindSubView(FourCC("NONE")), nullptr); // every view without an ID carries 'NONE'
}

TEST_F(PlugInViewTreeTest, FindViewAtAnswersTheDeepestViewOrTheTopOrNothing)
{
    TreeProbe top("top", {0, 0, 100, 100});
    auto* a = new TreeProbe("a", {0, 0, 50, 50});
    top.AddSubView(a, false);
    EXPECT_EQ(top.FindViewAt({10, 10}), a);
    EXPECT_EQ(top.FindViewAt({70, 70}), &top);
    EXPECT_EQ(top.FindViewAt({120, 10}), nullptr);
}

TEST_F(PlugInViewTreeTest, FocusNestsFourDeepAndRestoresPortOriginAndClip)
{
    OffscreenPort port(40, 40);
    TreeProbe view("v", {0, 0, 40, 40});
    TreeProbe other("o", {0, 0, 40, 40});
    view.SetPort(port);
    other.SetPort(port);
    EXPECT_EQ(ErrorOf([&] { view.EndFocus(); }), kDAEErrAssertion);

    Rect clip{5, 5, 10, 10};
    ::SetPort(nullptr);
    for (int i = 0; i < 4; ++i)
    {
        view.BeginFocus(&clip);
    }
    // The fifth call must fail without taking a place: the four EndFocus calls below have to be
    // enough to bring back the old port.
    EXPECT_EQ(ErrorOf([&] { view.BeginFocus(nullptr); }), kDAEErrAssertion);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      // Another view can still focus, so the limit of four is counted per view.
                      other.BeginFocus(nullptr);
                      other.EndFocus();
                  }),
              0);
    for (int i = 0; i < 4; ++i)
    {
        view.EndFocus();
    }
    // Starts as a bogus pointer, so that null can only come from GetPort having written it.
    GrafPtr current = reinterpret_cast<GrafPtr>(1);
    ::GetPort(&current);
    EXPECT_EQ(current, nullptr);

    TreeProbe detached("d", {0, 0, 10, 10});
    EXPECT_EQ(ErrorOf([&] { detached.BeginFocus(nullptr); }), kDAEErrNullPointer);
}

TEST_F(PlugInViewTreeTest, HideMovesOutOfSightOnceAndShowRestoresThePlace)
{
    TreeProbe view("v", {10, 20, 30, 40});
    view.Hide();
    view.Hide();
    // The view is moved right by 16384, to 16404. A second Hide that moved it again would make
    // Show miss the old place.
    EXPECT_EQ(view.GetRect().left, 20 + 16384);
    EXPECT_TRUE(view.IsHidden());
    view.Show();
    view.Show();
    const Rect r = view.GetRect();
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 40);
}

struct TabCase
{
    const char* name;
    int focusIndex; // which sibling edits before the key
    std::vector<bool> editable;
    UInt16 modifiers;
    int expectedFocus; // -1: no focus afterwards
};

class TabNavigationTest : public PlugInViewTreeTest, public ::testing::WithParamInterface<TabCase>
{
};

TEST_P(TabNavigationTest, TabMovesAmongEditableSiblingsWithWrapAround)
{
    const TabCase& c = GetParam();
    OffscreenPort port(100, 20);
    TreeProbe top("top", {0, 0, 20, 100});
    std::vector<TreeProbe*> views;
    for (std::size_t i = 0; i < c.editable.size(); ++i)
    {
        // The siblings stand side by side, 20 wide. The click below at index * 20 + 5 falls inside
        // the chosen one: for index 3 at h 65, within 60 to 80.
        const auto left = static_cast<SInt16>(i * 20);
        views.push_back(
            new TreeProbe(std::to_string(i), {0, left, 20, static_cast<SInt16>(left + 20)}, c.editable[i]));
        top.AddSubView(views.back(), false);
    }
    top.SetPort(port);
    top.Activate();
    top.MouseDown(MouseEvent(static_cast<SInt16>(c.focusIndex * 20 + 5), 5));
    ASSERT_EQ(top.GetFocus(), views[c.focusIndex]);
    g_treeLog.clear();
    bool handled = false;
    top.KeyDown(KeyEvent(9, c.modifiers), handled);
    EXPECT_TRUE(handled);
    ASSERT_FALSE(g_treeLog.empty());
    EXPECT_EQ(g_treeLog.front(), "commit " + std::to_string(c.focusIndex));
    // When no other sibling can edit, the search does not come back to the one just committed; the
    // focus is cleared instead.
    if (c.expectedFocus < 0)
    {
        EXPECT_EQ(top.GetFocus(), nullptr);
    }
    else
    {
        EXPECT_EQ(top.GetFocus(), views[c.expectedFocus]);
        EXPECT_EQ(g_treeLog.back(), "begin " + std::to_string(c.expectedFocus));
    }
}

// 0x0200 is the shift key and reverses the direction. With sibling 1 not editable, tab goes from 0
// past it to 2 and from 3 round to 0, while shift-tab goes from 3 to 2 and from 0 round to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabNavigationTest,
    ::testing::Values(TabCase{"Next", 0, {true, false, true, true}, 0, 2},
                      TabCase{"WrapsFromLast", 3, {true, false, true, true}, 0, 0},
                      TabCase{"OnlyCandidateClears", 1, {false, true, false}, 0, -1},
                      TabCase{"ShiftPrevious", 3, {true, false, true, true}, 0x0200, 2},
                      TabCase{"ShiftWrapsFromFirst", 0, {true, false, true, true}, 0x0200, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugInViewTreeTest, ReturnCommitsAndEscapeCancelsTheEdit)
{
    OffscreenPort port(40, 20);
    TreeProbe top("top", {0, 0, 20, 40});
    auto* field = new TreeProbe("f", {0, 0, 20, 20}, true);
    top.AddSubView(field, false);
    top.SetPort(port);
    top.Activate();
    bool handled = false;
    for (const auto& [key, expected] : {std::pair{char(13), "commit f"}, std::pair{char(27), "cancel f"}})
    {
        // Either key ends the edit, so the field has to be clicked again for each round.
        top.MouseDown(MouseEvent(5, 5));
        ASSERT_EQ(top.GetFocus(), field);
        g_treeLog.clear();
        top.KeyDown(KeyEvent(key), handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(top.GetFocus(), nullptr);
        EXPECT_EQ(g_treeLog, std::vector<std::string>{expected});
    }
}

TEST_F(PlugInViewTreeTest, OnlyAnActiveTopViewHandsOutTheEditingFocus)
{
    OffscreenPort port(40, 20);
    TreeProbe top("top", {0, 0, 20, 40});
    auto* first = new TreeProbe("a", {0, 0, 20, 20}, true);
    auto* second = new TreeProbe("b", {0, 20, 20, 40}, true);
    top.AddSubView(first, false);
    top.AddSubView(second, false);
    top.SetPort(port);

    // A window the host never activated: the click lands, the keys go nowhere.
    bool handled = true;
    top.MouseDown(MouseEvent(5, 5));
    EXPECT_EQ(g_treeLog, std::vector<std::string>{"click a"});
    EXPECT_EQ(top.GetFocus(), nullptr);
    // handled is true before the call, so KeyDown has to write false for a key that nobody takes.
    top.KeyDown(KeyEvent('x'), handled);
    EXPECT_FALSE(handled);

    top.Activate();
    top.MouseDown(MouseEvent(5, 5));
    ASSERT_EQ(top.GetFocus(), first);

    // Deactivated, a click elsewhere ends the edit and starts none.
    top.Deactivate();
    // Cleared after Deactivate, so the "cancel a" below comes from the click and not from the
    // deactivation.
    g_treeLog.clear();
    top.MouseDown(MouseEvent(25, 5));
    EXPECT_EQ(g_treeLog, (std::vector<std::string>{"cancel a", "click b"}));
    EXPECT_EQ(top.GetFocus(), nullptr);
}

TEST_F(PlugInViewTreeTest, ClicksGoToTheFirstEnabledAncestor)
{
    OffscreenPort port(100, 100);
    TreeProbe top("top", {0, 0, 100, 100});
    auto* parent = new TreeProbe("parent", {0, 0, 50, 50}, true);
    auto* child = new TreeProbe("child", {0, 0, 20, 20});
    top.AddSubView(parent, false);
    parent->AddSubView(child, false);
    child->SetEnabled(false);
    top.SetPort(port);
    top.Activate();
    // The point is in the disabled child. The click climbs to its parent, which also gets the
    // editing focus because it can edit.
    top.MouseDown(MouseEvent(5, 5));
    EXPECT_EQ(g_treeLog, std::vector<std::string>{"click parent"});
    EXPECT_EQ(top.GetFocus(), parent);

    // No enabled ancestor at all: the edit ends and nobody is clicked.
    top.SetEnabled(false);
    parent->SetEnabled(false);
    g_treeLog.clear();
    top.MouseDown(MouseEvent(5, 5));
    EXPECT_EQ(g_treeLog, std::vector<std::string>{"cancel parent"});
    EXPECT_EQ(top.GetFocus(), nullptr);
}

TEST_F(PlugInViewTreeTest, AnOverlayKeepsDrawingAwayAndDefersOneRedraw)
{
    OffscreenPort port(40, 20, {100, 200}); // the port's top-left at h 200, v 100 on the screen
    TreeProbe view("v", {0, 0, 20, 40}, false, {0xFFFF, 0, 0});
    view.SetPort(port);

    // A menu in another window over the right half of the view.
    OffscreenPort menu(20, 20, {100, 220});
    ::SetPort(port);
    // The view's port starts at h 200 on the screen and the menu at 220, so the menu covers 220 -
    // 200 = 20 to 40 locally. Pixel 5 is therefore free to draw and pixel 30 is not.
    Rect overlay{0, 20, 20, 40}; // local to the view's port
    CPlugInView::SetOverlay(menu, &overlay);
    view.Redraw(nullptr);
    view.Redraw(nullptr);
    EXPECT_EQ(port.Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(port.Pixel(30, 5), 0xFFFFFFu);

    // Both redraws wait as one and run once when the menu has gone.
    view.draws = 0;
    CPlugInView::SetOverlay(nullptr, nullptr);
    EXPECT_EQ(view.draws, 1);
    EXPECT_EQ(port.Pixel(30, 5), 0xFF0000u);
    CPlugInView::SetOverlay(nullptr, nullptr);
    EXPECT_EQ(view.draws, 1) << "nothing is left waiting";
}

TEST_F(PlugInViewTreeTest, ADestroyedViewLeavesTheDeferredTable)
{
    OffscreenPort port(40, 20);
    OffscreenPort menu(40, 20);
    auto* view = new TreeProbe("v", {0, 0, 20, 40});
    TreeProbe other("o", {0, 0, 20, 40});
    view->SetPort(port);
    other.SetPort(port);
    ::SetPort(port);
    Rect overlay{0, 0, 20, 40};
    CPlugInView::SetOverlay(menu, &overlay);
    view->Redraw(nullptr);
    other.Redraw(nullptr);
    delete view;
    // A deleted view left in the table would be drawn here (and AddressSanitizer would stop).
    other.draws = 0;
    CPlugInView::SetOverlay(nullptr, nullptr);
    EXPECT_EQ(other.draws, 1);
}

TEST_F(PlugInViewTreeTest, TrackingShowsPressedWhileInsideAndEndsReleased)
{
    OffscreenPort port(40, 40);
    TreeProbe view("v", {0, 0, 20, 20});
    view.SetPort(port);
    std::vector<bool> pressed;
    // The hook runs first in each step, so it sees the result of the step before. Step 1 sees
    // false and the inside position presses the view; steps 2 and 3 see true; {30, 30} in step 3
    // is outside and releases it, so step 4 sees false; that step presses again, step 5 sees true,
    // and the button going up ends the loop.
    CarbonStandIn::ScriptMouseForTesting(
        {{{5, 5}, true}, {{5, 5}, true}, {{30, 30}, true}, {{5, 5}, true}, {{5, 5}, false}});
    CarbonStandIn::SetMouseStepHookForTesting([&](std::size_t) { pressed.push_back(view.IsPressed()); });
    view.TrackMouse(MouseEvent(5, 5), false);
    // The hook sees the state before the loop looks at the step's mouse position.
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, true, false, true}));
    EXPECT_FALSE(view.IsPressed());
}

TEST_F(PlugInViewTreeTest, ATreeDestroyedWhileTheMouseIsTrackedEndsTheLoop)
{
    // Static, so that the yield hook can reach it without a capture. Setting it to null after the
    // delete makes a second yield harmless, since deleting null does nothing.
    static CPlugInView* s_top = nullptr;
    OffscreenPort port(40, 40);
    s_top = new TreeProbe("top", {0, 0, 40, 40});
    auto* button = new TreeProbe("button", {0, 0, 20, 20});
    s_top->AddSubView(button, false);
    s_top->SetPort(port);
    // The host closes the window while the group lock is released.
    SetViewYieldHook(
        []
        {
            delete s_top;
            s_top = nullptr;
        });
    CarbonStandIn::ScriptMouseForTesting({{{5, 5}, true}, {{5, 5}, true}, {{5, 5}, true}, {{5, 5}, false}});
    // The view this is called on is deleted before the call returns. Tracking must stop then,
    // though the script still holds the button down, and nothing on the way out may touch the
    // tree.
    s_top->MouseDown(MouseEvent(5, 5));
    EXPECT_EQ(s_top, nullptr);
    EXPECT_EQ(g_treeLog.back(), "delete button");
}

TEST_F(PlugInViewTreeTest, MovingAndRedrawingUncoversTheOldPlace)
{
    OffscreenPort port(60, 30);
    TreeProbe top("top", {0, 0, 30, 60}, false, {0xFFFF, 0xFFFF, 0xFFFF});
    auto* knob = new TreeProbe("knob", {5, 5, 25, 25}, false, {0, 0, 0xFFFF});
    top.AddSubView(knob, false);
    top.SetPort(port);
    top.Redraw(nullptr);
    EXPECT_EQ(port.Pixel(10, 10), 0x0000FFu);
    // The knob's left goes from 5 to 25, so it now covers h 25 to 45. Column 10 must be white
    // again, which takes a redraw of the top view behind the old place.
    knob->MoveAndRedraw(20, 0);
    EXPECT_EQ(port.Pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(port.Pixel(30, 10), 0x0000FFu);
    EXPECT_EQ(knob->GetRect().left, 25);
}

} // namespace
