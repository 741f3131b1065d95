// A tooltip shows whole inside the work area of its screen: a long text is broken into lines, and
// one near the area's edges is moved in from them.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSToolTip.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "platform/foundation/NSString.h"

namespace ToolTipTests
{
namespace
{

// AnswerText gets no case data, since the tooltip is registered with a null userData, so the test
// sets this before each ShowToolTip call.
std::string g_text;

// Becomes a method body through class_addMethod, so its first two parameters are the receiver and
// the selector.
NSString* AnswerText(id, SEL, NSView*, NSInteger, NSPoint, void*)
{
    return NSString::stringWithUTF8String(g_text.c_str());
}

// Dark pixels in the window's picture below the first line of text (where a one-line tooltip
// ends): a second line drawn.
int DarkPixelsBelowFirstLine(NSWindow* window)
{
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window->standInPixels(&width, &height);
    int dark = 0;
    // The outer two columns and the last two rows are skipped, so that an edge drawn there is not
    // counted as text. Without a picture the count stays 0.
    for (int y = 22; pixels != nullptr && y < height - 2; ++y)
        for (int x = 2; x < width - 2; ++x)
        {
            const std::uint32_t p = pixels[y * width + x];
            // Dark means that the three colour bytes add up to less than 288, an average below 96;
            // alpha is ignored.
            dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 96 ? 1 : 0;
        }
    return dark;
}

TEST(ToolTip, ShowsWholeInsideTheWorkArea)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    NSScreen* screen = NSScreen::mainScreen();
    const NSRect savedFrame = screen->frame();
    // A 1,280 x 1,024 screen whose desktop keeps 30 pixels along the bottom for a panel.
    screen->standInSetFrame(NSMakeRect(0, 0, 1280, 1024));
    screen->standInSetVisibleFrame(NSMakeRect(0, 30, 1280, 994));
    const NSRect area = screen->visibleFrame();

    Class owner = objc_allocateClassPair(NSObject::classObject(), "ToolTipTestOwner", 0);
    // The type string spells out AnswerText's signature: object result, receiver, selector,
    // object, 64-bit integer, struct of two doubles, pointer.
    class_addMethod(owner, sel_registerName("view:stringForToolTip:point:userData:"), objc_imp(&AnswerText),
                    "@@:@q{CGPoint=dd}^v");
    objc_registerClassPair(owner);
    id ownerObject = class_createInstance(owner, 0);
    NSWindow* window = NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 1280, 1024), NSBorderlessWindowMask,
                                                              NSBackingStoreBuffered, true);
    NSView* view = window->contentView();
    // The rectangle is the whole view, so the pointer of every case falls inside it.
    const NSInteger tag = view->addToolTipRect(view->bounds(), ownerObject, nullptr);

    std::string longText;
    // The sentence has 55 characters, so three rounds give 165.
    while (longText.size() < 160)
        longText += "Routes the slot's output to the next row of the chain. ";
    struct SCase
    {
        const char* name;
        std::string text;
        NSPoint pointer;
        bool wrapped;
    };
    // The work area spans x 0 to 1280 and y 30 to 1024. The last three pointers stand 10 pixels
    // from its right edge, 5 above its bottom and 4 below its top.
    const SCase cases[] = {
        {"a short text", "Gain", NSMakePoint(519, 500), false},
        {"a long text", longText, NSMakePoint(519, 500), true},
        {"a long text at the right edge", longText, NSMakePoint(1270, 500), true},
        {"a short text at the bottom of the area", "Gain", NSMakePoint(1275, 35), false},
        {"a long text at the top", longText, NSMakePoint(5, 1020), true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_text = c.text;
        NSWindow* tip = AppKitStandIn::ShowToolTip(view, c.pointer);
        ASSERT_NE(tip, nullptr);
        const NSRect frame = tip->frame();
        EXPECT_GE(frame.origin.x, area.origin.x);
        EXPECT_LE(NSMaxX(frame), NSMaxX(area));
        EXPECT_GE(NSMinY(frame), NSMinY(area));
        EXPECT_LE(NSMaxY(frame), NSMaxY(area));
        // Pushing the window back inside the area is not enough: near a corner that alone could
        // put it over the pointer.
        EXPECT_FALSE(NSPointInRect(c.pointer, frame)) << "the tooltip does not cover the pointer";
        EXPECT_EQ(frame.size.height > 20, c.wrapped) << frame.size.height;
        if (c.wrapped)
        {
            EXPECT_GT(DarkPixelsBelowFirstLine(tip), 50) << "the text goes on below its first line";
        }
        // Of the cases, just "a long text" meets both conditions, so one picture is written.
        if (c.text == longText && c.pointer.x == 519)
        {
            int width = 0;
            int height = 0;
            const std::uint32_t* pixels = tip->standInPixels(&width, &height);
            // Cairo borrows these pixels without copying them, so the surface must be destroyed
            // before the tip is released.
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width,
                height, width * 4);
            cairo_surface_write_to_png(
                surface,
                std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("long_tooltip.png").c_str());
            cairo_surface_destroy(surface);
        }
        tip->orderOut();
        tip->release();
    }

    // The rectangle goes while its owner still lives, and the class is disposed of last because no
    // instance of it may remain by then.
    view->removeToolTip(tag);
    window->setReleasedWhenClosed(true);
    window->close();
    static_cast<NSObject*>(ownerObject)->release();
    objc_disposeClassPair(owner);
    screen->standInSetFrame(savedFrame);
    pool->drain();
}

} // namespace
} // namespace ToolTipTests
