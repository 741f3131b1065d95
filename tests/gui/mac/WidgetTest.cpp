/*
 * Checks how widgets and their native views work together: drawing, mouse and key routing, focus,
 * invalidation, visibility, creation and destruction, and adapters for foreign views. Most tests
 * send events to the window of a small nested scene and compare the exact log its widgets write,
 * or read pixels and draw counts back. Widget coordinates run top-down while native rectangles run
 * bottom-up, so several expectations convert between the two. The scene is drawn once and its log
 * emptied before a test starts, so what is recorded comes from the test's own steps.
 */
#include <gtest/gtest.h>


#include <algorithm>
#include <iterator>
#include <memory>

#include "WidgetTestSupport.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/WidgetAdapter.h"
#include "graphics/Bitmap.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;

namespace
{

// A frame window whose content is a widget with two children, the first with a child of its own.
struct NestedScene
{
    NestedScene()
        : root(log, "root", CColor(200, 200, 220)), left(log, "left", CColor(220, 40, 40)),
          inner(log, "inner", CColor(40, 180, 60)), right(log, "right", CColor(40, 60, 220)), window(log)
    {
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(160, 120 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(160, 120));
        root.Create(window);
        left.Place(root, C2DRectangle(C2DPoint(10, 10), C2DSize(80, 60)));
        // Positions are relative to the parent: inner starts at 10 + 10 = 20 in both directions of
        // the root and covers 20 to 50 across and 20 to 40 down. The event positions in the tests
        // rely on this.
        inner.Place(left, C2DRectangle(C2DPoint(10, 10), C2DSize(30, 20)));
        // Covers 100 to 150 across and 20 to 100 down in the root, clear of the left widget.
        right.Place(root, C2DRectangle(C2DPoint(100, 20), C2DSize(50, 80)));
        window.SetVisible(true);
        // Uses up the first full draw and then drops what it and the set-up logged. Tests that
        // count draws or dirty rectangles need to start with nothing pending.
        Native()->displayIfNeeded();
        log.clear();
    }

    NSWindow* Native() { return window.GetHandle(); }

    CPoolScope pool;
    // Shared by the four widgets and the window, so entries from different widgets keep their true
    // order. It is declared first of these to be destroyed after them.
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget left;
    CTestWidget inner;
    CTestWidget right;
    CTestFrameWindow window;
};

} // namespace

TEST(CocoaWidget, NestedViewsDrawTheGoldenPicture)
{
    NestedScene scene;
    // Top-down placement, read back directly: the inner view sits inside the left one.
    EXPECT_EQ(PixelAt(scene.Native(), 25, 35), 0x28B43Cu);
    // Five pixels in from the left widget's corner: below its top band and still outside inner,
    // which starts at 20,20. The value is its fill, 220, 40, 40, in hexadecimal.
    EXPECT_EQ(PixelAt(scene.Native(), 15, 15), 0xDC2828u);
    EXPECT_EQ(PixelAt(scene.Native(), 120, 90), 0x283CDCu);
    EXPECT_EQ(PixelAt(scene.Native(), 5, 110), 0xC8C8DCu);
    // The band has half the fill's value in each channel: 200, 200, 220 becomes 100, 100, 110, or
    // 0x64646E. Because the band is at the top, a picture drawn upside down would fail here.
    EXPECT_EQ(PixelAt(scene.Native(), 5, 1), 0x64646Eu) << "the root's top band";
    EXPECT_EQ(PixelAt(scene.Native(), 15, 11), 0x6E1414u) << "the left view's top band";

    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_TRUE(TessellarTest::MatchesGolden(TessellarTest::CopyPixels(pixels, width, height, width),
                                             "gui/mac/nested_views", 0));
}

TEST(CocoaWidget, MouseEventsReachTheViewUnderThePointerInLocalCoordinates)
{
    NestedScene scene;
    NSWindow* window = scene.Native();
    // Falls in inner, which starts at 20,20 in the root, so the widget is told 5,15. The drag to
    // 30,36 becomes 10,16 in the same way.
    SendMouse(window, NSLeftMouseDown, 25, 35);
    SendMouse(window, NSLeftMouseDragged, 30, 36);
    SendMouse(window, NSLeftMouseUp, 30, 36);
    // Drags also move the pointer over the tracking areas (enabled during drags).
    const std::vector<std::string> expected = {"inner LeftDown 5,15", "inner Drag 10,16", "inner Enter",
                                               "inner Move 10,16",  "inner LeftUp 10,16", "inner LeftClick"};
    // Enter comes after the first Drag because no pointer movement preceded the press. LeftClick
    // follows LeftUp, both from the one release.
    EXPECT_EQ(scene.log, expected);
}

TEST(CocoaWidget, ClickCountsGiveClicksAndDoubleClicks)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<NSEventType, NSInteger>> events;
        std::vector<std::string> expected;
    };
    // The press with count 2 brings no Down call; its release gives Up and then DoubleClick. A
    // left count of 3 acts as a fresh single click. A right count of 4 gives RightUp alone,
    // neither a click nor a double-click.
    const Case cases[] = {
        {"double click",
         {{NSLeftMouseDown, 1}, {NSLeftMouseUp, 1}, {NSLeftMouseDown, 2}, {NSLeftMouseUp, 2}},
         {"right LeftDown 10,10", "right LeftUp 10,10", "right LeftClick", "right LeftUp 10,10",
          "right LeftDoubleClick"}},
        {"triple click",
         {{NSLeftMouseDown, 3}, {NSLeftMouseUp, 3}},
         {"right LeftDown 10,10", "right LeftUp 10,10", "right LeftClick"}},
        {"right click counted four", {{NSRightMouseDown, 4}, {NSRightMouseUp, 4}}, {"right RightUp"}},
        {"right double click",
         {{NSRightMouseDown, 1}, {NSRightMouseUp, 1}, {NSRightMouseDown, 2}, {NSRightMouseUp, 2}},
         {"right RightDown", "right RightUp", "right RightClick", "right RightUp", "right RightDoubleClick"}},
    };
    for (const Case& c : cases)
    {
        // A new scene for each case, so that no press, focus or log entry carries over from the
        // one before.
        NestedScene scene;
        for (const auto& [type, clicks] : c.events)
        {
            // The position 110,30 lies 10,10 inside the right widget, which starts at 100,20.
            SendMouse(scene.Native(), type, 110, 30, clicks);
        }
        EXPECT_EQ(scene.log, c.expected) << c.name;
    }
}

TEST(CocoaWidget, AReleaseWhosePressHappenedElsewhereGivesNoClick)
{
    NestedScene scene;
    // Pressed on the right view, released while the left one takes the release.
    scene.left.GetHandle()->retain();
    SendMouse(scene.Native(), NSLeftMouseUp, 15, 15);
    scene.left.GetHandle()->release();
    // The release is still reported, at 15 - 10 = 5 in both directions, but without a press on
    // this widget no LeftClick follows.
    const std::vector<std::string> expected = {"left LeftUp 5,5"};
    EXPECT_EQ(scene.log, expected);
}

TEST(CocoaWidget, KeysGoToTheFocusedWidgetAndUnclaimedKeysClimbTheResponderChain)
{
    NestedScene scene;
    NSWindow* window = scene.Native();
    // The click is there to give inner the focus, since keys go to the focused widget and not to
    // the one under the pointer. Its log entries are cleared before the keys are sent.
    SendMouse(window, NSLeftMouseDown, 25, 35);
    SendMouse(window, NSLeftMouseUp, 25, 35);
    EXPECT_TRUE(scene.inner.HasFocus());
    scene.log.clear();

    SendKey(window, NSKeyDown, "a");
    SendKey(window, NSKeyUp, "\r");
    EXPECT_EQ(scene.log, (std::vector<std::string>{"inner KeyDown 0", "inner KeyUp 1"}));

    // A key the focused widget does not take goes to the native class, which hands it on to the
    // superview: the left widget gets it.
    scene.log.clear();
    scene.inner.targets.acceptsKeys = false;
    SendKey(window, NSKeyDown, "\x1b");
    // The climb ends at the first widget that accepts the key: left takes it, so root logs
    // nothing.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"left KeyDown 4"}));
}

// Becoming and resigning first responder: the focus flag follows, and each change is told once.
TEST(CocoaWidget, FocusMovesWithTheFirstResponderAndEachChangeIsToldOnce)
{
    CCounter innerChanged; // outlive the widgets they listen to
    CCounter rightChanged;
    NestedScene scene;
    NSWindow* window = scene.Native();
    scene.inner.GetFocusChangedEvent().AddListener(innerChanged);
    scene.right.GetFocusChangedEvent().AddListener(rightChanged);
    SendMouse(window, NSLeftMouseDown, 25, 35);
    SendMouse(window, NSLeftMouseUp, 25, 35);
    EXPECT_TRUE(scene.inner.HasFocus());
    EXPECT_EQ(innerChanged.count, 1);

    // This point is in the right widget. One click causes two changes: inner loses the focus, its
    // second notice after gaining it, and right gains it, its first.
    SendMouse(window, NSLeftMouseDown, 120, 50);
    SendMouse(window, NSLeftMouseUp, 120, 50);
    EXPECT_FALSE(scene.inner.HasFocus());
    EXPECT_TRUE(scene.right.HasFocus());
    EXPECT_EQ(innerChanged.count, 2);
    EXPECT_EQ(rightChanged.count, 1);

    // Passing null takes the focus away without giving it to another widget, so right is told of
    // the loss and inner, already without it, hears nothing.
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(scene.right.HasFocus());
    EXPECT_EQ(rightChanged.count, 2);
}

TEST(CocoaWidget, ModifierChangesBecomeKeyEventsOptionFirst)
{
    NestedScene scene;
    NSWindow* window = scene.Native();
    SendMouse(window, NSLeftMouseDown, 25, 35);
    SendMouse(window, NSLeftMouseUp, 25, 35);
    scene.log.clear();
    // One event carries both modifiers and has to be split into two key presses. The next event,
    // with no flags, says nothing about which keys went up; that follows from comparing it with
    // the flags before.
    window->sendEvent(NSEvent::keyEvent(NSFlagsChanged, NSAlternateKeyMask | NSShiftKeyMask, window, "", 0));
    window->sendEvent(NSEvent::keyEvent(NSFlagsChanged, 0, window, "", 0));
    // The native class hands modifier changes on up the responder chain too: look at the focused one.
    std::vector<std::string> inner;
    // Keeps the entries that start with "inner "; rfind with position 0 tests for a prefix and
    // does not search the rest of the text.
    std::copy_if(scene.log.begin(), scene.log.end(), std::back_inserter(inner),
                 [](const std::string& entry) { return entry.rfind("inner ", 0) == 0; });
    // Option is key 6 and Shift key 5. Option comes first on release as well, so the releases do
    // not mirror the presses.
    const std::vector<std::string> expected = {"inner KeyDown 6", "inner KeyDown 5", "inner KeyUp 6", "inner KeyUp 5"};
    EXPECT_EQ(inner, expected);
    // Two presses and two releases, each seen by three widgets: 4 * 3 = 12.
    EXPECT_EQ(scene.log.size(), 12u) << "left and root see them as well";
}

TEST(CocoaWidget, WheelAndHoverReachTheirWidget)
{
    NestedScene scene;
    NSWindow* window = scene.Native();
    // The fraction is cut off towards zero: -1.7 arrives as -1, where rounding down would give -2.
    window->sendEvent(NSEvent::scrollEvent(BasePoint(window, 120, 50), 0, window, -1.7));
    SendMouse(window, NSMouseMoved, 120, 50, 0);
    SendMouse(window, NSMouseMoved, 121, 51, 0);
    // Moves from right onto bare root. The log shows root's Enter and Move before right's Leave,
    // so for a moment both widgets count as entered; handlers must not expect Leave to come first.
    SendMouse(window, NSMouseMoved, 5, 5, 0);
    const std::vector<std::string> expected = {"right Wheel -1", "right Enter", "right Move 20,30",
                                               "right Move 21,31", "root Enter",  "root Move 5,5",
                                               "right Leave"};
    EXPECT_EQ(scene.log, expected);
    EXPECT_FALSE(scene.right.IsMouseOver());
}

TEST(CocoaWidget, TransparentContentLetsClicksFallThroughWhereItDoesNotHit)
{
    NestedScene scene;
    scene.right.graphics.usesAlpha = true;
    // Right is 50 wide from x 100, so its left half ends at 125. The press at 105 hits it at local
    // 5,10; the press at 140 misses and goes to the root beneath with root coordinates.
    scene.right.graphics.hitOnlyLeftHalf = true;
    SendMouse(scene.Native(), NSLeftMouseDown, 105, 30);
    SendMouse(scene.Native(), NSLeftMouseDown, 140, 30);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"right LeftDown 5,10", "root LeftDown 140,30"}));

    scene.log.clear();
    // The same point hit the widget a moment ago. With the mouse refused, the whole widget lets
    // presses through, whatever its graphics say about hits.
    scene.right.SetAcceptsMouse(false);
    SendMouse(scene.Native(), NSLeftMouseDown, 105, 30);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"root LeftDown 105,30"}));
}

TEST(CocoaWidget, InvalidationRedrawsOnlyTheDirtyRectangles)
{
    NestedScene scene;
    // The scene has already been drawn, so the counts are compared as differences from here and
    // not as absolute numbers.
    const int rootDraws = scene.root.graphics.draws;
    const int leftDraws = scene.left.graphics.draws;
    const int innerDraws = scene.inner.graphics.draws;
    const int rightDraws = scene.right.graphics.draws;

    scene.right.InvalidateRect(C2DRectangle(C2DPoint(5, 5), C2DSize(10, 10)));
    ASSERT_EQ(scene.Native()->standInDirtyRects().size(), 1u);
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(scene.right.graphics.draws, rightDraws + 1);
    EXPECT_EQ(scene.root.graphics.draws, rootDraws + 1) << "the root lies below the dirty area";
    EXPECT_EQ(scene.left.graphics.draws, leftDraws) << "outside the dirty area";
    EXPECT_EQ(scene.inner.graphics.draws, innerDraws);
    // The right view was asked for exactly that rectangle (bottom-up inside the 80-high view).
    const auto& drawn = scene.right.GetHandle()->standInLastDrawnRects();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].origin.x, 5);
    // The rectangle covers 5 to 15 from the top. Measured from the bottom of the 80-high view, its
    // origin is the lower edge, 80 - 15 = 65.
    EXPECT_EQ(drawn[0].origin.y, 80 - 15);
    EXPECT_EQ(drawn[0].size.width, 10);
    EXPECT_EQ(drawn[0].size.height, 10);
    EXPECT_TRUE(scene.Native()->standInDirtyRects().empty());
}

TEST(CocoaWidget, AutoRefreshCoalescesInvalidationsIntoOnePostedRefresh)
{
    NestedScene scene;
    scene.right.SetAutoRefresh(true);
    const int draws = scene.right.graphics.draws;
    // Ten different rectangles, so the single refresh expected below cannot come from equal
    // requests being dropped.
    for (int i = 0; i < 10; ++i)
    {
        scene.right.InvalidateRect(C2DRectangle(C2DPoint(i, i), C2DSize(2, 2)));
    }
    EXPECT_TRUE(scene.right.IsRefreshPending());
    EXPECT_EQ(scene.right.GetOSXThreadInvoker().GetPendingCount(), 1u);
    // The refresh waits as posted work, so nothing is drawn until this runs it. It clears the
    // pending flag, and one draw covers the ten requests.
    NSApp->standInRunPending();
    EXPECT_FALSE(scene.right.IsRefreshPending());
    EXPECT_EQ(scene.right.graphics.draws, draws + 1);
}

TEST(CocoaWidget, DrawingModeTwoKeepsABitmapOfTheWidgetsSize)
{
    NestedScene scene;
    scene.left.SetDrawingMode(2);
    scene.left.Invalidate();
    scene.Native()->displayIfNeeded();
    ASSERT_NE(scene.left.GetCachedBitmap(), nullptr);
    // The bitmap has the widget's own size, 80 by 60, not that of the window or the root.
    EXPECT_EQ(scene.left.GetCachedBitmap()->GetSize(), C2DSize(80, 60));
    EXPECT_EQ(PixelAt(scene.Native(), 15, 15), 0xDC2828u) << "copied from the bitmap";
    EXPECT_EQ(PixelAt(scene.Native(), 15, 11), 0x6E1414u) << "top band still at the top";
    // Leaving mode 2 gives the bitmap up at once, without waiting for another draw.
    scene.left.SetDrawingMode(1);
    EXPECT_EQ(scene.left.GetCachedBitmap(), nullptr);

    scene.inner.SetDrawingMode(2);
    // A width of 0 leaves no area even though the height is 20, so one empty dimension is enough
    // to do without a bitmap.
    scene.inner.SetSize(C2DSize(0, 20));
    scene.inner.Invalidate();
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(scene.inner.GetCachedBitmap(), nullptr) << "nothing to keep for an empty widget";
}

TEST(CocoaWidget, HidingTheViewDirectlyLeavesTheVisibleFlag)
{
    NestedScene scene;
    // Goes past the widget straight to the native view. The widget's flag records what was asked
    // of the widget and is not read back from the view, so the two can differ.
    scene.left.GetHandle()->setHidden(true);
    EXPECT_TRUE(scene.left.IsVisible());
    // Asking for the flag it already has still reaches the view.
    scene.left.SetVisible(true);
    // SetVisible must not return early when the flag is unchanged, or a view hidden directly could
    // not be shown again this way.
    EXPECT_FALSE(scene.left.GetHandle()->isHidden());
    scene.left.SetVisible(false);
    EXPECT_FALSE(scene.left.IsVisible());
    EXPECT_TRUE(scene.left.GetHandle()->isHidden());
}

TEST(CocoaWidget, OpacityBelowOneMakesTheViewNotOpaque)
{
    NestedScene scene;
    EXPECT_TRUE(scene.left.GetHandle()->isOpaque());
    scene.left.SetOpacity(0.5f);
    // A view that calls itself opaque promises to cover what lies behind it, which a
    // half-transparent one cannot do.
    EXPECT_FALSE(scene.left.GetHandle()->isOpaque());
    // Values above the range are limited to 1, not refused or stored as given.
    scene.left.SetOpacity(3.0f);
    EXPECT_FLOAT_EQ(scene.left.GetOpacity(), 1.0f);
}

TEST(CocoaWidget, CreationFailsUnderANonViewOrWhenRefused)
{
    // This test builds no scene, so it needs a pool of its own.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget widget(log, "w", CColor(1, 2, 3));
    EXPECT_FALSE(widget.CreateInHandle(nullptr));
    EXPECT_EQ(widget.GetHandle(), nullptr);

    NSView* parent = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100));
    // The widget's own target turns the creation down. Afterwards there must be no handle and no
    // child left in the parent, so a refusal leaves nothing half attached.
    widget.targets.acceptsCreate = false;
    EXPECT_FALSE(widget.CreateInHandle(parent));
    EXPECT_EQ(widget.GetHandle(), nullptr);
    EXPECT_TRUE(parent->subviews().empty());
    widget.targets.acceptsCreate = true;
    widget.SetSize(C2DSize(10, 10));
    // The same widget is used again after two failed attempts: a failure does not stop a later
    // creation from succeeding.
    EXPECT_TRUE(widget.CreateInHandle(parent));
    EXPECT_EQ(parent->subviews().size(), 1u);
    parent->release(); // deallocates the widget's view: the widget lives on without one
    // The handle has to be cleared when the view goes, because the widget outlives it here and
    // would otherwise keep a dangling pointer.
    EXPECT_EQ(widget.GetHandle(), nullptr);
    EXPECT_TRUE(widget.CreateInHandle(nullptr) == false);
}

TEST(CocoaWidget, DestroyingTheWidgetLeavesAViewThatNoLongerReachesIt)
{
    NestedScene scene;
    // Held by pointer so that the widget can be destroyed in the middle of the test while the rest
    // of the scene lives on.
    auto extra = std::make_unique<CTestWidget>(scene.log, "extra", CColor(9, 9, 9));
    extra->Place(scene.root, C2DRectangle(C2DPoint(0, 100), C2DSize(20, 20)));
    NSView* view = extra->GetHandle();
    // Without this extra reference the view could be freed along with its widget, and the checks
    // below would read freed memory. The release at the end gives the reference back.
    view->retain();
    extra.reset();
    EXPECT_EQ(view->superview(), nullptr);
    // The view must have forgotten its widget: the lookup answers null and not a pointer to the
    // destroyed object.
    EXPECT_EQ(Velto::GUI::CWidgetBase::GetWidgetFromHandle(view), nullptr);
    view->release();
}

TEST(WidgetAdapter, AForeignViewBecomesAWidgetAndKeepsItsOwnBehaviour)
{
    NestedScene scene;
    // Native coordinates start at the bottom, so in the 120-high root this button covers 100 to
    // 120 from the top. The clicks at 5,115 land on it for that reason.
    NSButton* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20)));
    scene.root.GetHandle()->addSubview(button);
    // The superview holds its own reference, so after this the root is the button's one owner, and
    // removing the button later deallocates it.
    button->release();
    Velto::GUI::CWidgetBase* adapter = Velto::GUI::GetOrCreateWidget(button);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(Velto::GUI::GetOrCreateWidget(button), adapter) << "one adapter per view";
    EXPECT_EQ(Velto::GUI::GetOrCreateWidget(scene.left.GetHandle()), &scene.left) << "own widgets are not adapted";
    // Adapting changes the class of this one object so that its events pass through the adapter;
    // NSButton itself is not altered.
    EXPECT_NE(object_getClass(button), NSButton::classObject());

    // The button still clicks: its class's own mouse handling runs under the adapter's class.
    SendMouse(scene.Native(), NSLeftMouseDown, 5, 115);
    SendMouse(scene.Native(), NSLeftMouseUp, 5, 115);
    EXPECT_EQ(button->standInClickCount(), 1);

    // Taken just before the removal and compared as a difference, so adapters alive for other
    // views do not matter.
    const std::size_t live = Velto::GUI::GetLiveAdapterCount();
    button->removeFromSuperview(); // deallocates it: the adapter goes with it
    EXPECT_EQ(Velto::GUI::GetLiveAdapterCount(), live - 1);
}

TEST(WidgetIterator, WalksTheNativeChildrenBothWays)
{
    NestedScene scene;
    // Visits direct children in the order they were placed, left and then right. Inner is a child
    // of left and does not appear.
    Velto::GUI::CWidgetIterator it(scene.root);
    EXPECT_TRUE(it.IsEnd()) << "a new iterator stands at its end";
    it.GoToFirst();
    EXPECT_EQ(it.GetValue(), &scene.left);
    it.GoToNext();
    EXPECT_EQ(it.GetValue(), &scene.right);
    it.GoToNext();
    EXPECT_TRUE(it.IsEnd());
    // Starts again from the end position, so an iterator that has run out can be used for another
    // walk.
    it.GoToLast();
    EXPECT_EQ(it.GetValue(), &scene.right);
    it.GoToPrevious();
    EXPECT_EQ(it.GetValue(), &scene.left);
    it.GoToPrevious();
    EXPECT_TRUE(it.IsEnd()) << "before the first";
    EXPECT_TRUE(Velto::GUI::IsWidgetHandle(scene.inner.GetHandle()));
}
