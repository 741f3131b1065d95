// The wheel over a menu of the AppKit stand-in that scrolls, headless, while one of its sub-menus
// is open: turned, it scrolls the menu and closes the sub-menu; tilted sideways (buttons 6 and 7 of
// a tilt wheel), it moves nothing and leaves the sub-menu open.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace MenuWheelTests
{
namespace
{

// The menu's window as drawn now.
std::vector<std::uint32_t> Pixels(NSWindow& window)
{
    window.displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window.standInPixels(&width, &height);
    if (pixels == nullptr)
        return {};
    return std::vector<std::uint32_t>(pixels, pixels + static_cast<std::size_t>(width) * height);
}

TEST(AppKitMenuWheel, OnlyATurnedWheelScrollsTheMenuAndClosesItsOpenSubmenu)
{
    struct SCase
    {
        const char* what;
        double deltaY;
        double deltaX;
        bool moves; // the menu scrolls and its open sub-menu closes
    };
    const SCase cases[] = {
        {"tilted left", 0, 1, false},
        {"tilted right", 0, -1, false},
        {"turned down", -1, 0, true},
        {"turned down while tilted", -1, 1, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        NSAutoreleasePool* pool = new NSAutoreleasePool();
        // Taller than the screen, so that it scrolls; the first item opens a sub-menu.
        const NSRect screen = NSScreen::mainScreen()->frame();
        NSMenu* menu = NSMenu::alloc()->initWithTitle("");
        NSMenu* submenu = NSMenu::alloc()->initWithTitle("");
        submenu->addItemWithTitle("Alpha", nullptr, "");
        submenu->addItemWithTitle("Beta", nullptr, "");
        for (int i = 0; i < static_cast<int>(screen.size.height / 20) + 20; ++i)
            menu->addItemWithTitle(("Row " + std::to_string(i)).c_str(), nullptr, "");
        menu->setSubmenu(submenu, menu->itemAtIndex(0));
        submenu->release();

        bool openBefore = false;
        bool openAfter = false;
        bool redrawn = false;
        NSWindow* outer = nullptr;
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& shown, NSWindow& window) -> NSMenuItem*
            {
                if (&shown == menu)
                {
                    // The user opens the sub-menu; the wheel comes while it is open.
                    outer = &window;
                    return submenu->standInTrack(NSMakePoint(window.frame().origin.x + 100, screen.size.height), -1);
                }
                openBefore = NSMenu::standInIsOpen(&shown);
                const std::vector<std::uint32_t> before = Pixels(*outer);
                // Over a row of the menu, below the one whose sub-menu is open.
                const NSRect content = outer->contentRectForFrameRect(outer->frame());
                outer->sendEvent(
                    NSEvent::scrollEvent(NSMakePoint(20, content.size.height - 100), 0, outer, c.deltaY, c.deltaX));
                redrawn = Pixels(*outer) != before;
                openAfter = NSMenu::standInIsOpen(&shown);
                return nullptr;
            });
        EXPECT_EQ(menu->standInTrack(NSMakePoint(0, screen.size.height), -1), nullptr);
        NSMenu::standInSetTrackingHook(nullptr);

        EXPECT_TRUE(openBefore);
        EXPECT_EQ(openAfter, !c.moves) << "whether the sub-menu stays open";
        EXPECT_EQ(redrawn, c.moves) << "whether the menu scrolls (or its highlight moves)";
        EXPECT_FALSE(NSMenu::standInIsOpen(menu)) << "nothing is tracked once the menu is gone";
        menu->release();
        pool->drain();
    }
}

} // namespace
} // namespace MenuWheelTests
