/*
 * Checks the state that widgets and windows share, first without a native object behind them and
 * then with one. Plain locals serve the tests that need no view, while RootsWidgetScene builds a
 * created window with a content widget and a child in it. Change notifications are table driven:
 * RootsNotifyCases lists setter calls and RootsCheckNotifications runs them against fresh widgets
 * or windows. The remaining tests watch lifetimes, using counters for cursors and deleted events
 * that outlive the scope under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Iterator.h"
#include "gui/Cursor.h"
#include "gui/mac/DefaultButtonManager.h"
#include "support/CountingCommand.h"
#include "tests/gui/mac/WidgetTestSupport.h"

namespace
{

using TessellarTest::C2DPoint;
using TessellarTest::C2DRectangle;
using TessellarTest::C2DSize;
using TessellarTest::CCounter;
using TessellarTest::CPoolScope;
using TessellarTest::CTestFrameWindow;
using TessellarTest::CTestWidget;
using Velto::Core::C2DVector;
using Velto::Core::IEventProvider;
using Velto::GUI::IObject;

// A cursor without a native shape; copies count themselves so that a leak or a double delete shows.
class CRootsCursor final : public Velto::GUI::ICursor
{
public:
    // The counter is held by reference and shared with every clone, so the caller's int must
    // outlive all copies.
    explicit CRootsCursor(int& live, int shape) : m_live(live), m_shape(shape) { ++m_live; }
    ~CRootsCursor() override { --m_live; }
    NSCursor* GetNativeCursor() const override { return nullptr; }
    // The copy is a plain new object on the same counter; whoever asked for it has to delete it.
    ICursor* Clone() const override { return new CRootsCursor(m_live, m_shape); }
    void SetNativeCursor(NSCursor*) override {}
    int GetShape() const { return m_shape; }

private:
    int& m_live;
    int m_shape;
};

// Member order matters. The log comes before the window and widgets that take it in their
// constructors, and destruction runs backwards: child, content, window, log, and the pool last of
// all.
struct RootsWidgetScene
{
    RootsWidgetScene() : window(log), content(log, "content", {10, 20, 30}), child(log, "child", {200, 0, 0})
    {
        // Position and size are set while there is no native window yet, so creation has to carry
        // them over; a later test reads (100, 80) back from the created window.
        window.SetPosition(C2DPoint(100, 80));
        window.SetSize(C2DSize(200, 150));
        window.Create(nullptr);
        content.SetSize(window.GetClientSize());
        content.Create(window);
        child.Place(content, C2DRectangle(10, 20, 30, 40));
    }
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window;
    CTestWidget content;
    CTestWidget child;
};

// One property setter of an object and the event that must follow it.
struct RootsNotifyCase
{
    const char* name;
    std::function<void(IObject&)> first;
    // A second call that must leave the value as the first call left it, and so must not notify.
    std::function<void(IObject&)> again;
    std::function<IEventProvider&(IObject&)> event;
    std::function<bool(const IObject&)> check;
    // Total over both calls; 0 means that even the first call changes nothing.
    int notifications;
};

// The cases assume an object that starts enabled, visible and at opacity 1. On a hidden object the
// "hide" case would see no change and count 0 instead of 1.
std::vector<RootsNotifyCase> RootsNotifyCases()
{
    // The explicit return type keeps the reference; plain deduction would drop it and try to
    // return a copy of the event.
    const auto enabled = [](IObject& o) -> IEventProvider& { return o.GetEnabledChangedEvent(); };
    const auto visibility = [](IObject& o) -> IEventProvider& { return o.GetVisibilityChangedEvent(); };
    const auto opacity = [](IObject& o) -> IEventProvider& { return o.GetOpacityChangedEvent(); };
    // In the -2 case the first call clamps to 0 and notifies once. The second call sets 0, which
    // equals the stored value, so the count stays at 1.
    return {
        {"disable", [](IObject& o) { o.SetEnabled(false); }, [](IObject& o) { o.SetEnabled(false); }, enabled,
         [](const IObject& o) { return !o.IsEnabled(); }, 1},
        {"hide", [](IObject& o) { o.SetVisible(false); }, [](IObject& o) { o.SetVisible(false); }, visibility,
         [](const IObject& o) { return !o.IsVisible(); }, 1},
        {"opacity set twice", [](IObject& o) { o.SetOpacity(0.5f); }, [](IObject& o) { o.SetOpacity(0.5f); },
         opacity, [](const IObject& o) { return o.GetOpacity() == 0.5f; }, 1},
        {"opacity -2 is 0", [](IObject& o) { o.SetOpacity(-2.0f); }, [](IObject& o) { o.SetOpacity(0.0f); }, opacity,
         [](const IObject& o) { return o.GetOpacity() == 0.0f; }, 1},
        // 1.5 is the 1.0 already stored; NaN is no opacity at all.
        {"opacity 1.5 is 1, NaN is refused", [](IObject& o) { o.SetOpacity(1.5f); },
         [](IObject& o) { o.SetOpacity(std::nanf("")); }, opacity, [](const IObject& o) { return o.GetOpacity() == 1.0f; },
         0},
    };
}

void RootsCheckNotifications(const std::function<std::unique_ptr<IObject>()>& make)
{
    for (const RootsNotifyCase& c : RootsNotifyCases())
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own object, so a value left by one case cannot hide a change in the
        // next.
        std::unique_ptr<IObject> object = make();
        CCounter changes;
        // Listening starts after make() returns, so setters that the factory itself calls are not
        // counted.
        c.event(*object).AddListener(&changes);
        c.first(*object);
        c.again(*object);
        EXPECT_TRUE(c.check(*object));
        EXPECT_EQ(c.notifications, changes.count);
        // The counter is declared after the object and dies first; detaching keeps the event from
        // holding a pointer to it.
        c.event(*object).DetachListener(&changes);
    }
}

} // namespace

TEST(WidgetRoot, WithoutAViewItAnswersWhatItStored)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget widget(log, "w", {0, 0, 0});
    widget.SetPosition(C2DPoint(5, 6));
    widget.Move(C2DVector(10, -2));
    // A negative extent is stored as 0, so (30, -4) reads back as (30, 0).
    widget.SetSize(C2DSize(30, -4));

    EXPECT_FALSE(widget.IsCreated());
    EXPECT_EQ(nullptr, widget.GetNativeHandle());
    // (5, 6) moved by (10, -2).
    EXPECT_EQ(C2DPoint(15, 4), widget.GetPosition());
    EXPECT_EQ(C2DPoint(15, 4), widget.GetScreenPosition());
    EXPECT_EQ(C2DSize(30, 0), widget.GetSize());
    EXPECT_EQ(C2DSize(30, 0), widget.GetClientSize());
    EXPECT_EQ(C2DRectangle(0, 0, 30, 0), widget.GetClientRect());
    EXPECT_TRUE(widget.IsShown());
    EXPECT_FALSE(widget.HasFocus());
    // The qualified name bypasses virtual dispatch, so the base version answers even if the test
    // widget overrides it.
    EXPECT_FALSE(widget.CWidgetRoot::HitTest(C2DPoint(1, 1)));
    EXPECT_EQ(nullptr, widget.GetParent());
    // The caller owns the iterator, and it is placed with GoToFirst before IsEnd is asked.
    std::unique_ptr<Velto::Containers::IIterator<Velto::GUI::IWidget>> children(widget.GetChildren());
    children->GoToFirst();
    EXPECT_TRUE(children->IsEnd());
    EXPECT_EQ(nullptr, Velto::GUI::GetWidgetFromHandle(nullptr));
}

TEST(WidgetRoot, SettersNotifyOnlyRealChangesAndOpacityIsClamped)
{
    CPoolScope pool;
    std::vector<std::string> log;
    RootsCheckNotifications([&log] { return std::make_unique<CTestWidget>(log, "w", Velto::Graphics::CColor()); });
}

TEST(WidgetRoot, WithAViewPropertiesReachTheViewAndTheTree)
{
    RootsWidgetScene scene;
    EXPECT_EQ(C2DPoint(10, 20), scene.child.GetPosition());
    scene.child.Move(C2DVector(5, 7));
    EXPECT_EQ(C2DPoint(15, 27), scene.child.GetPosition());
    EXPECT_EQ(C2DPoint(15, 27), scene.child.GetPositionInHost());
    scene.child.SetPosition(C2DPoint(1, 2));
    EXPECT_EQ(C2DPoint(1, 2), scene.child.GetPositionInParent());
    // The content view of a window stays at the window's origin.
    scene.content.SetPosition(C2DPoint(40, 40));
    EXPECT_EQ(C2DPoint(0, 0), scene.content.GetPosition());

    EXPECT_EQ(&scene.content, scene.child.GetParent());
    // The owner is the window, although the direct parent is the content widget.
    EXPECT_EQ(scene.window.GetHandle(), scene.child.GetOwnerHandle());
    EXPECT_EQ(&scene.child, Velto::GUI::GetWidgetFromHandle(scene.child.GetNativeHandle()));
    std::unique_ptr<Velto::Containers::IIterator<Velto::GUI::IWidget>> children(scene.content.GetChildren());
    children->GoToFirst();
    ASSERT_FALSE(children->IsEnd());
    EXPECT_EQ(&scene.child, &children->GetValue());
    children->GoToNext();
    EXPECT_TRUE(children->IsEnd());

    scene.child.SetVisible(false);
    EXPECT_FALSE(scene.child.IsShown());
    // The child's own flag is switched back on while its parent is hidden, so the last check
    // depends on the ancestor alone.
    scene.content.SetVisible(false);
    scene.child.SetVisible(true);
    EXPECT_FALSE(scene.child.IsShown()); // a hidden ancestor hides it
}

TEST(WidgetRoot, ACursorGivenBackToItsWidgetSurvives)
{
    CPoolScope pool;
    std::vector<std::string> log;
    int live = 0;
    {
        CTestWidget widget(log, "w", {0, 0, 0});
        // Declared after the widget, so it is destroyed before it; the widget must hold a copy and
        // not this pointer.
        CRootsCursor hand(live, 7);
        widget.SetCursor(&hand);
        // The copy is made before the held one goes: under ASan a read of the freed cursor fails.
        widget.SetCursor(widget.GetCursor());
        ASSERT_NE(nullptr, widget.GetCursor());
        EXPECT_EQ(7, static_cast<const CRootsCursor*>(widget.GetCursor())->GetShape());
        // The test's own cursor plus one held copy. A 3 would mean that the replaced copy leaked.
        EXPECT_EQ(2, live);
        widget.SetCursor(nullptr);
        EXPECT_EQ(nullptr, widget.GetCursor());
        EXPECT_EQ(1, live);
        // Leaves a copy in place so that the widget's destructor has one to delete.
        widget.SetCursor(&hand);
    }
    EXPECT_EQ(0, live); // the widget deleted its copy, the test's own went too
}

TEST(WidgetRoot, TheDeletedEventComesOnceBeforeTheWidgetGoes)
{
    CPoolScope pool;
    std::vector<std::string> log;
    // Lives outside the inner scope because the event comes during the scene's destruction and the
    // count is read afterwards.
    CCounter deleted;
    {
        RootsWidgetScene scene;
        scene.child.GetDeletedEvent().AddListener(&deleted);
    }
    EXPECT_EQ(1, deleted.count);
}

TEST(WindowRoot, BeforeCreationItKeepsItsState)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    EXPECT_TRUE(window.IsEnabled());
    EXPECT_EQ(1.0f, window.GetOpacity());
    EXPECT_EQ(C2DPoint(0, 0), window.GetPosition());
    EXPECT_STREQ("", window.GetTitle());
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.IsShown());
    EXPECT_FALSE(window.HasFocus());
    EXPECT_EQ(C2DSize(), window.GetClientSize());
    window.Move(C2DVector(10, 10));
    EXPECT_EQ(C2DPoint(10, 10), window.GetPosition());
    // A null title is taken as an empty one, so the getter still returns a readable string.
    window.SetTitle(nullptr);
    EXPECT_STREQ("", window.GetTitle());
    EXPECT_EQ(nullptr, Velto::GUI::GetWindowFromHandle(nullptr));
}

TEST(WindowRoot, SettersNotifyOnlyRealChangesAndOpacityIsClamped)
{
    CPoolScope pool;
    std::vector<std::string> log;
    RootsCheckNotifications(
        [&log]
        {
            auto window = std::make_unique<CTestFrameWindow>(log);
            // Hidden by default: the visibility case starts from a shown window.
            window->SetVisible(true);
            return window;
        });
}

TEST(WindowRoot, WithANativeWindowItMovesTheWindowAndReadsItBack)
{
    RootsWidgetScene scene;
    CTestFrameWindow& window = scene.window;
    EXPECT_TRUE(window.IsCreated());
    EXPECT_EQ(&window, Velto::GUI::GetWindowFromHandle(window.GetHandle()));
    EXPECT_EQ(C2DPoint(100, 80), window.GetPosition());
    window.Move(C2DVector(10, 10));
    EXPECT_EQ(C2DPoint(110, 90), window.GetPosition());
    window.SetTitle("Rooms");
    // The title is changed on the native window directly, so the getter must ask that window and
    // not return a stored "Rooms".
    window.GetHandle()->setTitle("Renamed");
    EXPECT_STREQ("Renamed", window.GetTitle());
    // Any opacity below 1 would do here; 0.5 must make the window report itself as transparent.
    window.SetOpacity(0.5f);
    EXPECT_TRUE(window.IsTransparent());
    window.SetVisible(true);
    EXPECT_TRUE(window.IsShown());
}

TEST(WindowRoot, ABorrowedContentWidgetOutlivesItsWindow)
{
    CPoolScope pool;
    std::vector<std::string> log;
    // Declared before the window so that it outlives it; the false passed to SetContentWidget
    // leaves ownership here.
    CTestWidget content(log, "content", {0, 0, 0});
    CCounter deleted;
    {
        CTestFrameWindow window(log);
        window.GetDeletedEvent().AddListener(&deleted);
        // Never created: the window listens to the widget's size all the same.
        window.SetContentWidget(&content, false);
    }
    EXPECT_EQ(1, deleted.count);
    // Under ASan a listener left behind by the window would be a use after free here.
    dynamic_cast<Velto::Core::INotify&>(content.GetSizeChangedEvent()).Notify();
    // Raised by hand while the widget is still alive, to reach a listener on this second event
    // too. The reference cast throws if the event cannot notify, so a mismatch fails the test.
    dynamic_cast<Velto::Core::INotify&>(content.GetDeletedEvent()).Notify();
}
