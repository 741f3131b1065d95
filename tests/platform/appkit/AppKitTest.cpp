/*
 * Builds a window whose content view is an instance of a run-time NSView subclass that answers YES
 * to isFlipped, then checks point conversion and hit testing for one child inside it. The child
 * keeps its frame throughout and is hidden last, since the earlier checks need it visible.
 */
#include <gtest/gtest.h>

#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace
{

BOOL AnswerFlipped(id, SEL)
{
    return YES;
}

} // namespace

TEST(AppKitViews, ConversionsAndHitTestingHonourFlippedViews)
{
    Class flipped = objc_allocateClassPair(NSView::classObject(), "AppKitTestFlippedView", 0);
    class_addMethod(flipped, sel_registerName("isFlipped"), objc_imp(&AnswerFlipped), "c@:");
    objc_registerClassPair(flipped);

    NSWindow* window = NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 200, 100), NSBorderlessWindowMask,
                                                              NSBackingStoreBuffered, true);
    auto* top = static_cast<NSView*>(class_createInstance(flipped, 0));
    top->initWithFrame(NSMakeRect(0, 0, 200, 100));
    window->setContentView(top);
    top->release();
    // In a flipped superview a frame's origin is its top-left corner.
    NSView* child = NSView::alloc()->initWithFrame(NSMakeRect(10, 20, 50, 30));
    top->addSubview(child);
    child->release();

    const NSPoint base = child->convertPointToView(NSMakePoint(0, 0), nullptr); // child's bottom-left
    EXPECT_EQ(base.x, 10);
    // The child spans 20 to 50 below the window's top, so its bottom edge is at 100 - 50 = 50 in
    // the window's bottom-up coordinates.
    EXPECT_EQ(base.y, 100 - 50);
    const NSPoint back = child->convertPointFromView(base, nullptr);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);
    // 25 below the top and 15 across falls inside the child's 20 to 50 and 10 to 60.
    EXPECT_EQ(top->hitTest(NSMakePoint(15, 100 - 25)), child);
    EXPECT_EQ(top->hitTest(NSMakePoint(100, 100 - 25)), top);
    child->setHidden(true);
    EXPECT_EQ(top->hitTest(NSMakePoint(15, 100 - 25)), top) << "hidden views take no clicks";

    window->setReleasedWhenClosed(true);
    window->close();
    objc_disposeClassPair(flipped);
}

