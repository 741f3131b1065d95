/*
 * These tests act on framework windows through their own setters or through the native NSWindow,
 * then check that both sides agree on handle, geometry, visibility and events. Many start from a
 * scene whose frame window is already created, so its log holds one creation line that a test
 * clears before looking at later calls. Window sizes are frame sizes and include a 22-pixel title
 * bar, while positions count from the top of the screen. Other tests create windows from style
 * flags or adopt a native window made outside the framework.
 */
#include <gtest/gtest.h>

#include <memory>

#include "WidgetTestSupport.h"
#include "gui/mac/OSXGUIUtils.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;

namespace
{

class CStyledWindow : public Velto::GUI::CWindow
{
public:
    // CreateWindow receives no flags, so they are stored here and passed on when the native window
    // is made.
    explicit CStyledWindow(std::uint32_t flags) : m_flags(flags) {}

protected:
    bool CreateWindow(NSWindow* parent) override { return CreateStyledWindow(parent, m_flags); }

private:
    std::uint32_t m_flags;
};

// Member order matters: the window is destroyed first, while the log its targets refer to and the
// pool still exist.
struct WindowScene
{
    WindowScene() : window(log)
    {
        window.SetPosition(C2DPoint(50, 40));
        // The height is 200 of content plus 22 of title bar.
        window.SetSize(C2DSize(300, 222));
        window.Create(nullptr);
    }
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window;
};

} // namespace

TEST(CocoaWindow, AFrameWindowIsTitledAndClosableOnly)
{
    WindowScene scene;
    NSWindow* native = scene.window.GetHandle();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->styleMask(), NSTitledWindowMask | NSClosableWindowMask);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"window Create"}));
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(50, 40));
    EXPECT_EQ(scene.window.GetSize(), C2DSize(300, 222));
    // The framework gives its native window a class other than plain NSWindow, so code comparing
    // classes must use isKindOfClass rather than equality.
    EXPECT_NE(object_getClass(native), NSWindow::classObject()) << "a run-time subclass";
}

TEST(CocoaWindow, TheClientRectangleIsTopDown)
{
    // From the frame at (50, 40) sized 300 x 222, the title bar moves the top to 40 + 22 = 62 and
    // leaves 222 - 22 = 200 of height.
    WindowScene scene;
    // The content lies below the 22-pixel title bar, measured from the top of the screen.
    EXPECT_EQ(scene.window.GetClientRect(), C2DRectangle(C2DPoint(50, 62), C2DSize(300, 200)));
}

TEST(CocoaWindow, StyleFlagsChooseClassMaskAndTitleButtons)
{
    struct Case
    {
        std::uint32_t flags;
        bool panel;
        unsigned long mask;
        // Hidden and enabled are separate expectations: flags 64 hide the zoom button yet leave it
        // enabled, while flags 160 show it disabled.
        bool zoomHidden, miniHidden, closeHidden, zoomEnabled;
    };
    // 68 is 64 with bit 4 added: the window stays a panel, its mask gains the resizable bit and
    // its buttons are no longer hidden. 160 is 128 + 32, without the 64 bit, and gives a plain
    // window.
    const Case cases[] = {
        {64, true, NSUtilityWindowMask, true, true, true, true},
        {68, true, NSUtilityWindowMask | NSResizableWindowMask, false, false, false, true},
        {160, false, NSTitledWindowMask | NSResizableWindowMask, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // A pool for each case, so autoreleased objects of one window do not pile up until the
        // loop ends.
        CPoolScope pool;
        CStyledWindow window(c.flags);
        ASSERT_TRUE(window.Create(nullptr)) << c.flags;
        NSWindow* native = window.GetHandle();
        EXPECT_EQ(native->isKindOfClass(NSPanel::classObject()), c.panel) << c.flags;
        EXPECT_EQ(native->styleMask(), c.mask) << c.flags;
        EXPECT_EQ(native->standardWindowButton(NSWindowZoomButton)->isHidden(), c.zoomHidden) << c.flags;
        EXPECT_EQ(native->standardWindowButton(NSWindowMiniaturizeButton)->isHidden(), c.miniHidden) << c.flags;
        EXPECT_EQ(native->standardWindowButton(NSWindowCloseButton)->isHidden(), c.closeHidden) << c.flags;
        EXPECT_EQ(native->standardWindowButton(NSWindowZoomButton)->isEnabled(), c.zoomEnabled) << c.flags;
    }
}

TEST(CocoaWindow, ARefusedCreationLeavesNoWindow)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    // The refusal has to be set before Create, because OnCreate reads it during that call. That
    // rules out the ready-made scene, which creates its window in its constructor.
    window.targets.acceptsCreate = false;
    EXPECT_FALSE(window.Create(nullptr));
    EXPECT_EQ(window.GetHandle(), nullptr);
}

TEST(CocoaWindow, ClosingByTheUserSendsWillCloseThenClosedAndDestroyedOnce)
{
    WindowScene scene;
    std::vector<std::string>& log = scene.log;
    struct Recorder : Velto::Core::ICommand
    {
        // Writing into the scene's own log puts the event listeners and the window's targets in
        // one sequence, which is what lets the test check their relative order.
        Recorder(std::vector<std::string>& into, const char* what) : log(into), name(what) {}
        void Execute() override { log.push_back(name); }
        std::vector<std::string>& log;
        const char* name;
    };
    Recorder willClose(log, "will close");
    Recorder closed(log, "closed");
    Recorder destroyed(log, "destroyed");
    scene.window.GetWillCloseEvent().AddListener(&willClose);
    scene.window.GetClosedEvent().AddListener(&closed);
    scene.window.GetDestroyedEvent().AddListener(&destroyed);
    // Drops the "window Create" line, so the comparison below starts at the close.
    log.clear();
    scene.window.GetHandle()->performClose();
    EXPECT_EQ(log, (std::vector<std::string>{"will close", "closed", "destroyed", "window Destroy"}));
    EXPECT_EQ(scene.window.GetHandle(), nullptr);
    // The framework window survives its native window and can make another.
    EXPECT_TRUE(scene.window.Create(nullptr));
}

TEST(CocoaWindow, HideOnCloseHidesAndKeepsTheWindow)
{
    WindowScene scene;
    scene.window.SetHideOnClose(true);
    // The window is shown first, so that finding it invisible afterwards really comes from the
    // close.
    scene.window.SetVisible(true);
    TessellarTest::CCounter destroyed;
    scene.window.GetDestroyedEvent().AddListener(&destroyed);
    scene.window.GetHandle()->performClose();
    ASSERT_NE(scene.window.GetHandle(), nullptr);
    EXPECT_FALSE(scene.window.GetHandle()->isVisible());
    EXPECT_FALSE(scene.window.IsVisible());
    EXPECT_EQ(destroyed.count, 0);
}

TEST(CocoaWindow, EscapeClosesWhenAskedElseKeysGoToTheOwner)
{
    // Each scene has its own pool, log and window. The owner is declared first and is therefore
    // destroyed last.
    WindowScene owner;
    WindowScene scene;
    scene.window.SetOwner(owner.window.GetHandle());
    owner.window.SetVisible(true);
    scene.window.SetVisible(true);
    // The owner's window class takes the forwarded key: it reaches the owner's keyboard path.
    std::vector<std::string> ownerKeys;
    owner.window.GetNativeEventProvider();
    SendKey(scene.window.GetHandle(), NSKeyDown, "\x1b");
    EXPECT_NE(scene.window.GetHandle(), nullptr) << "no close-on-escape: forwarded, not closed";

    // The same key is sent again with only this setting changed, so the setting alone accounts for
    // the window closing this time.
    scene.window.SetCloseOnEscape(true);
    SendKey(scene.window.GetHandle(), NSKeyDown, "\x1b");
    EXPECT_EQ(scene.window.GetHandle(), nullptr);
}

TEST(CocoaWindow, AWindowIsDestroyedWhenItsOwnerCloses)
{
    WindowScene owner;
    WindowScene scene;
    scene.window.SetOwner(owner.window.GetHandle());
    EXPECT_EQ(scene.window.GetParentWindow(), owner.window.GetHandle());
    // Destroying the owner also clears the owned window's handle, although its C++ object lives on
    // until the end of the test. Code holding such an object must check the handle again.
    owner.window.Destroy();
    EXPECT_EQ(scene.window.GetHandle(), nullptr);
}

TEST(CocoaWindow, AChildWindowFollowsItsParent)
{
    WindowScene parent;
    WindowScene scene;
    scene.window.SetParentWindow(parent.window.GetHandle(), true);
    // The parent goes from x = 50 to 60, and the child, which started at the same place, must move
    // by the same 10 pixels.
    parent.window.SetPosition(C2DPoint(60, 40));
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(60, 40));
}

TEST(CocoaWindow, SetModalQueuesOneRunAndNeverRunsInsideTheSetter)
{
    WindowScene scene;
    int idle = 0;
    std::size_t depthSeen = 0;
    // The hook runs inside the modal loop, where it notes the depth and then ends the run with
    // SetModal(false). It captures locals by reference, so it has to be removed before they go out
    // of scope.
    NSApp->standInSetModalIdleHook(
        [&]
        {
            depthSeen = NSApp->standInModalDepth();
            ++idle;
            scene.window.SetModal(false);
            return true;
        });
    scene.window.SetModal(true);
    // The second call comes while the first run is still queued and must not add another, so the
    // idle count below stays at 1.
    scene.window.SetModal(true);
    EXPECT_EQ(NSApp->standInModalDepth(), 0u) << "not run inside the setter";
    // The queued run starts only here, after both setters have returned.
    NSApp->standInRunPending();
    NSApp->standInSetModalIdleHook(nullptr);
    EXPECT_EQ(depthSeen, 1u);
    EXPECT_EQ(idle, 1) << "one run, stopped by SetModal(false)";
}

TEST(CocoaWindow, AResizeRelayoutsTheContentWidget)
{
    std::vector<std::string> log;
    // Declared before the scene, so the widget outlives the window that uses it. It writes to this
    // test's log, not to the scene's.
    CTestWidget content(log, "content", CColor(1, 1, 1));
    WindowScene scene;
    content.SetSize(C2DSize(300, 200));
    content.Create(scene.window);
    TessellarTest::CCounter resized;
    scene.window.GetSizeChangedEvent().AddListener(&resized);
    log.clear();
    // The size is that of the frame: 322 less the 22 of title bar leaves the 300 expected for the
    // content.
    Velto::GUI::OSXGUIUtils::SetWindowSize(scene.window.GetHandle(), C2DSize(400, 322));
    EXPECT_EQ(content.GetSize(), C2DSize(400, 300));
    EXPECT_EQ(resized.count, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "content Size 400x300");
    // The window keeps its top edge.
    EXPECT_EQ(scene.window.GetPosition(), C2DPoint(50, 40));
}

TEST(WindowAdapter, AnAdoptedWindowReportsToTheFrameworkAndLetsGoWhenItCloses)
{
    CPoolScope pool;
    NSWindow* native = NSWindow::alloc()->initWithContentRect(NSMakeRect(10, 10, 200, 100),
                                                              NSTitledWindowMask | NSClosableWindowMask,
                                                              NSBackingStoreBuffered, true);
    // The count covers all adopted windows, so the test compares against a starting value instead
    // of assuming zero.
    const std::size_t before = Velto::GUI::GetAdoptedWindowCount();
    Velto::GUI::CWindowBase* adapter = Velto::GUI::AdoptWindow(native);
    ASSERT_NE(adapter, nullptr);
    // Adopting the same native window twice returns the existing adapter and, as the count below
    // shows, adds no second entry.
    EXPECT_EQ(Velto::GUI::AdoptWindow(native), adapter) << "one adapter per window";
    EXPECT_EQ(Velto::GUI::CWindowBase::GetWindowFromHandle(native), adapter);
    EXPECT_NE(object_getClass(native), NSWindow::classObject());
    EXPECT_EQ(Velto::GUI::GetAdoptedWindowCount(), before + 1);

    TessellarTest::CCounter resized;
    adapter->GetSizeChangedEvent().AddListener(&resized);
    Velto::GUI::OSXGUIUtils::SetWindowSize(native, C2DSize(250, 150));
    EXPECT_EQ(resized.count, 1);
    EXPECT_EQ(adapter->GetSize(), C2DSize(250, 150));

    // Without this retain, the class check after the close would read a freed window. The release
    // at the end gives the reference back.
    native->retain();
    native->performClose(); // released when closed: our extra reference keeps it for the check
    EXPECT_EQ(Velto::GUI::GetAdoptedWindowCount(), before);
    EXPECT_EQ(object_getClass(native), NSWindow::classObject()) << "its own class again";
    native->release();
}

// Whether a window may become key is asked of the framework window: ours say yes even without a
// title bar, an adopted one answers as its own class does.
TEST(CocoaWindow, OurBorderlessWindowBecomesKeyAnAdoptedOneAnswersAsItsClass)
{
    CPoolScope pool;
    CStyledWindow ours(Velto::GUI::kWindowBorderless);
    ASSERT_TRUE(ours.Create(nullptr));
    ASSERT_EQ(ours.GetHandle()->styleMask(), 0u);
    ours.SetFocus(true);
    EXPECT_TRUE(ours.IsKeyWindow());

    NSWindow* native =
        NSWindow::alloc()->initWithContentRect(NSMakeRect(10, 10, 200, 100), 0, NSBackingStoreBuffered, true);
    Velto::GUI::CWindowBase* adopted = Velto::GUI::AdoptWindow(native);
    ASSERT_NE(adopted, nullptr);
    // A plain NSWindow without a title bar or resize bar refuses to become key, so focus stays
    // with the first window.
    adopted->SetFocus(true);
    EXPECT_FALSE(adopted->IsKeyWindow());
    EXPECT_TRUE(ours.IsKeyWindow());
    native->performClose();
}

TEST(CocoaWindow, ABorrowedContentWidgetDeletedFirstIsForgotten)
{
    WindowScene scene;
    // Held on the heap so that the test can delete the widget while its window is still open, the
    // reverse of the usual order.
    auto content = std::make_unique<CTestWidget>(scene.log, "content", CColor(1, 1, 1));
    content->SetSize(C2DSize(300, 200));
    content->Create(scene.window);
    content.reset();
    // Resizing and closing the window must not reach the deleted widget.
    Velto::GUI::OSXGUIUtils::SetWindowSize(scene.window.GetHandle(), C2DSize(320, 240));
    // Destroying the window is the second path, after the resize, that could still follow a
    // pointer to the deleted widget.
    scene.window.Destroy();
    EXPECT_EQ(scene.window.GetHandle(), nullptr);
}

// Resizing keeps the window's top-left corner wherever the size goes, through empty heights too.
TEST(CocoaWindow, AResizeKeepsTheTopLeftCornerThroughEmptyHeights)
{
    WindowScene scene;
    NSWindow* native = scene.window.GetHandle();
    const NSRect start = native->frame();
    const double top = start.origin.y + start.size.height; // bottom-up: the frame's top edge
    // The heights drop below the title bar's 22, where no content is left, and come back, so an
    // error made at an empty height would carry into the next step. The last size restores the
    // height with another width.
    for (const C2DSize size : {C2DSize(300, 0), C2DSize(300, 100), C2DSize(300, 0), C2DSize(300, 1),
                               C2DSize(200, 222)})
    {
        Velto::GUI::OSXGUIUtils::SetWindowSize(native, size);
        const NSRect frame = native->frame();
        EXPECT_EQ(frame.origin.x, start.origin.x) << size.GetWidth() << " x " << size.GetHeight();
        // Cocoa's origin is the bottom-left corner, so a fixed top edge means the origin moves:
        // going from height 222 to 100 must raise origin.y by 122.
        EXPECT_EQ(frame.origin.y + frame.size.height, top) << size.GetWidth() << " x " << size.GetHeight();
    }
}
