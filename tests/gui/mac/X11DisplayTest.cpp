#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WidgetTestSupport.h"
#include "platform/appkit/NSToolTip.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/NSString.h"
#include "support/X11User.h"
#include "support/XvfbFixture.h"

using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;

// Each test runs with a private Xvfb server (640 x 480) and the X11 bridge on it.
class X11Display : public CXvfbFixture
{
};

namespace
{

NSWindow* PlainWindow(NSRect content)
{
    NSWindow* window =
        NSWindow::alloc()->initWithContentRect(content, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    NSView* view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
    window->setContentView(view);
    view->release();
    return window;
}

// Where an X11 window's top-left corner is on the screen.
void XPlace(Display* display, Window window, int& x, int& y)
{
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

std::vector<Window> MappedTopLevels(Display* display)
{
    return CX11User::MappedTopLevels(display);
}

// Acts on the display from a connection of its own, as a user (or a window manager) does.
using CUser = CX11User;

// Lets the bridge take in what the server has sent so far.
void PumpAWhile()
{
    for (int i = 0; i < 10; ++i)
    {
        CX11Bridge::Sync();
        CX11Bridge::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

NSString* ToolTipText(id, SEL, NSView*, NSInteger, NSPoint, void*)
{
    return NSString::stringWithUTF8String("Output gain, in dB");
}

} // namespace

TEST_F(X11Display, WindowsMadeBeforeTheDisplayOpenedTakeTheirPlaceOnTheRealScreen)
{
    CPoolScope pool;
    CX11Bridge::Stop();
    NSScreen::mainScreen()->standInSetFrame(NSMakeRect(0, 0, 1920, 1080)); // what a run without display assumes
    // One placed from the top-left corner, one centred on the screen assumed then.
    NSWindow* placed = PlainWindow(NSMakeRect(100, 1080 - 60 - 120, 200, 120));
    NSWindow* centred = PlainWindow(NSMakeRect(0, 0, 300, 200));
    centred->center();
    ASSERT_TRUE(CX11Bridge::Start(m_name.c_str()));
    EXPECT_EQ(NSScreen::mainScreen()->frame().size.width, 640);
    EXPECT_EQ(NSScreen::mainScreen()->frame().size.height, 480);
    placed->orderFront();
    centred->orderFront();
    CX11Bridge::Sync();
    int x = 0;
    int y = 0;
    XPlace(GetDisplay(), CX11Bridge::GetXWindow(placed), x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);
    XPlace(GetDisplay(), CX11Bridge::GetXWindow(centred), x, y);
    EXPECT_TRUE(x >= 0 && x + 300 <= 640 && y >= 0 && y + 200 <= 480) << x << "," << y;

    // A menu asked to open beyond the screen's corner opens on it, where the pointer can reach.
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    menu->addItemWithTitle("Stereo", nullptr, "");
    NSRect shownAt = NSMakeRect(0, 0, 0, 0);
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown)
        {
            shownAt = shown.frame();
            return nullptr;
        });
    menu->standInTrack(NSMakePoint(1700, -40), 0);
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_TRUE(shownAt.origin.x >= 0 && NSMaxX(shownAt) <= 640 && shownAt.origin.y >= 0 && NSMaxY(shownAt) <= 480)
        << shownAt.origin.x << "," << shownAt.origin.y;
    menu->release();
    placed->release();
    centred->release();
}

TEST_F(X11Display, AWindowMovedOnTheDisplayKnowsItsPlaceAndItsChildWindowsFollow)
{
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(100, 480 - 100 - 150, 200, 150));
    NSWindow* child = PlainWindow(NSMakeRect(120, 480 - 140 - 40, 60, 40));
    window->orderFront();
    child->orderFront();
    window->addChildWindow(child, NSWindowAbove);
    CX11Bridge::Sync();
    CUser user(m_name);
    XMoveWindow(user.Get(), CX11Bridge::GetXWindow(window), 300, 200);
    XFlush(user.Get());
    ASSERT_TRUE(Settle([&] { return window->frame().origin.x == 300; })) << "the move came back";
    EXPECT_EQ(NSMaxY(window->frame()), 480 - 200);
    // A pop-up opened now opens where the window is.
    const NSPoint corner = window->convertBaseToScreen(NSMakePoint(0, 150));
    EXPECT_EQ(corner.x, 300);
    EXPECT_EQ(corner.y, 480 - 200);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(Settle(
        [&]
        {
            XPlace(GetDisplay(), CX11Bridge::GetXWindow(child), x, y);
            return x == 320 && y == 240;
        }))
        << "the child window is at " << x << "," << y;
    window->removeChildWindow(child);
    child->release();
    window->release();
}

TEST_F(X11Display, TypedTextIsUtf8AndHomeEndAndTabWorkInTextFields)
{
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(50, 480 - 50 - 100, 300, 100));
    NSTextField* first = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(10, 60, 200, 24)));
    NSTextField* second = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(10, 20, 200, 24)));
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(second);
    first->release();
    second->release();
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(first);
    const Window xWindow = CX11Bridge::GetXWindow(window);
    // Keys that type letters outside ASCII: a Latin-1 keysym, a legacy one and a Unicode one.
    Display* display = GetDisplay();
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym symbols[] = {XK_adiaeresis, XK_EuroSign, 0x1000416 /* U+0416 */};
    XChangeKeyboardMapping(display, high - 2, 1, symbols, 3);
    XSync(display, False);
    PumpAWhile(); // takes the new mapping in
    for (int code = high - 2; code <= high; ++code)
    {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = xWindow;
        event.xkey.keycode = static_cast<unsigned>(code);
        event.xkey.same_screen = True;
        XSendEvent(display, xWindow, False, KeyPressMask, &event);
    }
    ASSERT_TRUE(Settle([&] { return std::string(first->stringValue()) == "\xC3\xA4\xE2\x82\xAC\xD0\x96"; }))
        << first->stringValue();
    // Home and End move the caret to the ends.
    SendKey(xWindow, KeyPress, XK_Home);
    SendKey(xWindow, KeyPress, XK_a);
    SendKey(xWindow, KeyPress, XK_End);
    SendKey(xWindow, KeyPress, XK_b);
    ASSERT_TRUE(Settle([&] { return std::string(first->stringValue()) == "a\xC3\xA4\xE2\x82\xAC\xD0\x96" "b"; }))
        << first->stringValue();
    // Tab ends the editing and moves the focus to the next field, which takes what is typed.
    SendKey(xWindow, KeyPress, XK_Tab);
    SendKey(xWindow, KeyPress, XK_c);
    ASSERT_TRUE(Settle([&] { return std::string(second->stringValue()) == "c"; }));
    EXPECT_EQ(window->firstResponder(), second);
    EXPECT_FALSE(first->standInIsEditing());
    window->release();
}

TEST_F(X11Display, OnlyTheRectanglesThatChangedAreSent)
{
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(40, 480 - 40 - 300, 400, 300));
    NSButton* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(20, 20, 90, 25)));
    button->setTitle("OK");
    NSButton* mute = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(280, 250, 90, 25)));
    mute->setTitle("Mute");
    mute->setButtonType(NSPushOnPushOffButton);
    window->contentView()->addSubview(button);
    window->contentView()->addSubview(mute);
    button->release();
    mute->release();
    window->orderFront();
    window->displayIfNeeded();
    PumpAWhile(); // the display's first exposure sends the whole window once
    EXPECT_TRUE(CX11Bridge::UsesSharedMemory()) << "Xvfb offers MIT-SHM";
    const unsigned long long before = CX11Bridge::SentPixelCount();
    const Window xWindow = CX11Bridge::GetXWindow(window);
    // Clicking OK then Mute: each is drawn and sent as itself (pressed, then released).
    for (const auto& [x, y] : {std::pair{65, 300 - 32}, std::pair{325, 300 - 262}})
    {
        SendButton(xWindow, ButtonPress, Button1, x, y);
        SendButton(xWindow, ButtonRelease, Button1, x, y);
    }
    ASSERT_TRUE(Settle([&] { return mute->state() == 1; }));
    const unsigned long long sent = CX11Bridge::SentPixelCount() - before;
    EXPECT_GT(sent, 0u);
    // Press, release and the focus moving redraw the buttons alone: a small part of the window.
    EXPECT_LE(sent, 8u * 90 * 25) << "pixels sent for two clicks";
    // And the screen shows the window's pixels, the rest of it untouched.
    ASSERT_TRUE(Settle(
        [&]
        {
            for (int y = 0; y < 300; y += 7)
            {
                for (int x = 0; x < 400; x += 7)
                {
                    if (ScreenPixel(40 + x, 40 + y) != PixelAt(window, x, y))
                        return false;
                }
            }
            return true;
        }));
    SaveScreenshot(BuildOutputPath("x11_changed_rectangles.png").c_str());
    window->release();
}

// A window shown or resized holds nothing worth sending until it is drawn: only the drawn pixels go
// (and what the server asks for again), not the blank ones first.
TEST_F(X11Display, AShownOrResizedWindowIsSentOnlyAsDrawn)
{
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(40, 480 - 40 - 200, 300, 200));
    window->standInSetBackground(0xFF3C8CDC);
    struct SStep
    {
        const char* what;
        std::function<void()> change;
        int width;
        int height;
    };
    const SStep steps[] = {
        {"shown", [&] { window->orderFront(); }, 300, 200},
        {"resized", [&] { window->setContentSize(NSMakeSize(360, 240)); }, 360, 240},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        const unsigned long long before = CX11Bridge::SentPixelCount();
        step.change();
        window->displayIfNeeded();
        PumpAWhile();
        const unsigned long long area = static_cast<unsigned long long>(step.width) * step.height;
        // Once drawn, and at most once more where the display exposes the window.
        EXPECT_LE(CX11Bridge::SentPixelCount() - before, 2 * area);
        EXPECT_TRUE(Settle([&] { return ScreenPixel(40 + step.width / 2, 40 + step.height / 2) == 0x3C8CDC; }));
    }
    window->release();
}

TEST_F(X11Display, TooltipsShowOnTheDisplayOnceThePointerRests)
{
    CPoolScope pool;
    Class ownerClass = objc_allocateClassPair(NSObject::classObject(), "X11DisplayToolTipOwner", 0);
    class_addMethod(ownerClass, sel_registerName("view:stringForToolTip:point:userData:"), objc_imp(&ToolTipText),
                    "@@:@q{CGPoint=dd}^v");
    objc_registerClassPair(ownerClass);
    id owner = class_createInstance(ownerClass, 0);
    NSWindow* window = PlainWindow(NSMakeRect(60, 480 - 60 - 120, 240, 120));
    NSButton* gain = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(20, 40, 100, 25)));
    gain->setTitle("Gain");
    gain->addToolTipRect(gain->bounds(), owner, nullptr);
    window->contentView()->addSubview(gain);
    gain->release();
    window->orderFront();
    CFStandIn::SetManualClock(true, 1000);
    const Window xWindow = CX11Bridge::GetXWindow(window);
    CUser user(m_name);
    user.Motion(xWindow, 70, 120 - 52);
    // Nothing while the pointer has only just arrived; the text once it has rested.
    PumpAWhile();
    EXPECT_EQ(AppKitStandIn::ShownToolTip(), nullptr);
    ASSERT_TRUE(CXvfbDisplay::Settle([] { return AppKitStandIn::ShownToolTip() != nullptr; },
                                     [] { CFStandIn::AdvanceManualClock(0.1); }));
    NSWindow* tip = AppKitStandIn::ShownToolTip();
    const Window tipWindow = CX11Bridge::GetXWindow(tip);
    ASSERT_NE(tipWindow, 0u);
    EXPECT_TRUE(Settle([&] { return user.Pixel(tipWindow, 2, 2) == 0xFFFFD1u; })) << "the tooltip's face";
    SaveScreenshot(BuildOutputPath("x11_tooltip.png").c_str());
    // A click ends it.
    SendButton(xWindow, ButtonPress, Button1, 70, 120 - 52);
    SendButton(xWindow, ButtonRelease, Button1, 70, 120 - 52);
    EXPECT_TRUE(Settle([] { return AppKitStandIn::ShownToolTip() == nullptr; }));
    // And it stays away while the pointer rests where it clicked.
    CFStandIn::AdvanceManualClock(5);
    PumpAWhile();
    EXPECT_EQ(AppKitStandIn::ShownToolTip(), nullptr);
    CFStandIn::SetManualClock(false);
    window->release();
    NSObject* ownerObject = static_cast<NSObject*>(owner);
    ownerObject->release();
    objc_disposeClassPair(ownerClass);
}

TEST_F(X11Display, MenuHighlightFollowsThePointerAndSubmenusOpenOnHover)
{
    CPoolScope pool;
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    menu->addItemWithTitle("One", nullptr, "");
    menu->addItemWithTitle("Two", nullptr, "");
    NSMenuItem* more = menu->addItemWithTitle("More", nullptr, "");
    NSMenu* submenu = NSMenu::alloc()->initWithTitle("");
    submenu->addItemWithTitle("Alpha", nullptr, "");
    submenu->addItemWithTitle("Beta", nullptr, "");
    menu->setSubmenu(submenu, more);
    submenu->release();
    std::atomic<bool> lit{false};
    std::atomic<bool> opened{false};
    const std::vector<Window> before = MappedTopLevels(GetDisplay());
    std::thread user(
        [&, name = m_name]
        {
            CUser hand(name);
            const Window shown = hand.NewWindow(before);
            if (shown == 0)
                return;
            // Items are 20 pixels high below a 2-pixel edge; the highlight is blue.
            hand.Motion(shown, 40, 2 + 20 + 10);
            lit = CUser::Within([&] { return hand.Pixel(shown, 6, 2 + 20 + 3) == 0x4073D9u; });
            std::vector<Window> now = MappedTopLevels(hand.Get());
            hand.Motion(shown, 40, 2 + 40 + 10);
            const Window sub = hand.NewWindow(now);
            opened = sub != 0;
            if (sub != 0)
                hand.Click(sub, 30, 2 + 20 + 10);
            else
                hand.Click(shown, 500, 500); // away: the menu closes
        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(100, 400), -1);
    user.join();
    EXPECT_TRUE(lit) << "the item under the pointer lights";
    EXPECT_TRUE(opened) << "the sub-menu opens on hover";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), "Beta");
    menu->release();
}

TEST_F(X11Display, ALostDisplayLeavesTheHostRunningWithItsWindowsOffScreen)
{
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(40, 300, 120, 80));
    NSButton* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(10, 10, 90, 25)));
    button->setTitle("Still here");
    window->contentView()->addSubview(button);
    button->release();
    window->orderFront();
    CX11Bridge::Sync();
    ASSERT_NE(CX11Bridge::GetXWindow(window), 0u);
    m_display.KillServer();
    for (int i = 0; i < 200 && CX11Bridge::IsRunning(); ++i)
    {
        CX11Bridge::Pump();
        button->setNeedsDisplay(true);
        window->displayIfNeeded();
        CX11Bridge::Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(CX11Bridge::IsRunning()) << "the bridge let go of the display";
    // The windows go on as headless ones.
    button->setState(1);
    button->setTitle("Drawn");
    window->displayIfNeeded();
    EXPECT_TRUE(window->standInDirtyRects().empty());
    NSWindow* later = PlainWindow(NSMakeRect(0, 0, 50, 50));
    later->orderFront();
    EXPECT_EQ(CX11Bridge::GetXWindow(later), 0u);
    later->release();
    window->release();
}

TEST_F(X11Display, ASixteenBitDisplayShowsTheWindowsColours)
{
    m_display.Stop();
    const std::string why = m_display.Start("640x480x16");
    ASSERT_TRUE(why.empty()) << why;
    CPoolScope pool;
    NSWindow* window = PlainWindow(NSMakeRect(20, 480 - 20 - 60, 90, 60));
    window->standInSetBackground(0xFF3C8CDC);
    window->orderFront();
    window->display();
    CX11Bridge::Sync();
    // 5, 6 and 5 bits of the colour (60, 140, 220).
    const std::uint32_t expected = ((60u >> 3) << 11) | ((140u >> 2) << 5) | (220u >> 3);
    EXPECT_TRUE(Settle([&] { return ScreenPixel(20 + 30, 20 + 30) == expected; }))
        << std::hex << ScreenPixel(20 + 30, 20 + 30) << " for " << expected;
    window->release();
}
