// The wheel over a scroll view of the AppKit stand-in, headless: turned it scrolls up and down,
// tilted it scrolls sideways, each by the scroll view's line, whether the pointer is over the
// scroll bars or over the document (whose plain views pass the wheel up to it).

#include <gtest/gtest.h>

#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace ScrollWheelTests
{
namespace
{

// A window of 300 x 200 filled by a scroll view with both scroll bars, over a plain document of
// 900 x 600, scrolled to the middle; lines are 10 pixels across and 20 down.
struct SScrollScene
{
    SScrollScene()
    {
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                        NSBackingStoreBuffered, true);
        window->setReleasedWhenClosed(false);
        scroll = static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200)));
        scroll->setHasVerticalScroller(true);
        scroll->setHasHorizontalScroller(true);
        scroll->setHorizontalLineScroll(10);
        scroll->setVerticalLineScroll(20);
        window->contentView()->addSubview(scroll);
        scroll->release();
        NSView* document = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 900, 600));
        scroll->setDocumentView(document);
        document->release();
        scroll->tile();
        scroll->contentView()->scrollTo(NSMakePoint(300, 200));
        window->makeKeyAndOrderFront();
    }
    ~SScrollScene()
    {
        window->orderOut();
        window->release();
        pool->drain();
    }
    SScrollScene(const SScrollScene&) = delete;
    SScrollScene& operator=(const SScrollScene&) = delete;

    NSPoint Offset() const { return scroll->contentView()->scrollOffset(); }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    NSWindow* window = nullptr;
    NSScrollView* scroll = nullptr;
};

TEST(AppKitScrollWheel, TheWheelScrollsDownAndUpAndTiltedScrollsSideways)
{
    // Positive deltas turn the wheel up and tilt it left, towards the document's top and left edge.
    struct SCase
    {
        const char* what;
        double deltaY;
        double deltaX;
        double right; // pixels the document scrolls to the right
        double down;  // and down
    };
    const SCase cases[] = {
        {"turned down", -1, 0, 0, 20},
        {"turned up twice", 2, 0, 0, -40},
        {"tilted right", 0, -1, 10, 0},
        {"tilted left", 0, 1, -10, 0},
        {"down and right at once", -1, -3, 30, 20},
        {"tilted left past the edge", 0, 100, -300, 0},
    };
    // Over the scroll bar on the right (the scroll view itself) and over the document.
    for (const NSPoint at : {NSMakePoint(292, 100), NSMakePoint(150, 100)})
    {
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (at.x > 290 ? " over the scroll bar" : " over the document"));
            SScrollScene scene;
            const NSPoint before = scene.Offset();
            scene.window->sendEvent(NSEvent::scrollEvent(at, 0, scene.window, c.deltaY, c.deltaX));
            EXPECT_DOUBLE_EQ(scene.Offset().x - before.x, c.right);
            EXPECT_DOUBLE_EQ(scene.Offset().y - before.y, c.down);
        }
    }
}

TEST(AppKitScrollWheel, AnEventRetypedKeepsBothDeltas)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    NSEvent* wheel = NSEvent::scrollEvent(NSMakePoint(3, 4), NSShiftKeyMask, nullptr, -2, 1.5);
    EXPECT_EQ(wheel->type(), NSScrollWheel);
    EXPECT_DOUBLE_EQ(wheel->deltaY(), -2);
    EXPECT_DOUBLE_EQ(wheel->deltaX(), 1.5);
    NSEvent* copy = NSEvent::retyped(*wheel, NSMouseMoved);
    EXPECT_DOUBLE_EQ(copy->deltaY(), -2);
    EXPECT_DOUBLE_EQ(copy->deltaX(), 1.5);
    EXPECT_DOUBLE_EQ(NSEvent::scrollEvent(NSMakePoint(0, 0), 0, nullptr, 1)->deltaX(), 0) << "a plain turn";
    pool->drain();
}

} // namespace
} // namespace ScrollWheelTests
