// The factory skin in the product's window on a real display (an Xvfb server of the test's own):
// the slots' faces as the screen shows them, and a slot's menu opened and used by clicks that
// arrive as X11 events. The menu itself is answered through the stand-in's hook, which tracking
// also takes on a display. The screenshot is written into the build folder.

#include "FactorySkinSupport.h"

#include "support/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <utility>
#include <vector>

namespace FactorySkinTest
{
namespace
{

using TessellarTest::CXvfbDisplay;

class FactorySkinOnDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("TESSELLAR_HEADLESS");
        const std::string why = display.Start("1400x800x24");
        if (why == "Xvfb is not installed")
            GTEST_SKIP() << why;
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override { display.Stop(); }

    // The product's window on the screen: the shown top-level window of its size.
    static Window FindWindow(int width, int height)
    {
        for (const Window window : CXvfbDisplay::TopLevelWindows(CXvfbDisplay::GetDisplay(), true))
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(CXvfbDisplay::GetDisplay(), window, &a) && a.width == width && a.height == height)
                return window;
        }
        return 0;
    }

    // The screen's pixel (x, y).
    static std::uint32_t ScreenPixel(int x, int y)
    {
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> screen = CXvfbDisplay::Screen(width, height);
        return x >= 0 && y >= 0 && x < width && y < height ? screen[static_cast<std::size_t>(y * width + x)] : 0;
    }

    // A click of `button` at (x, y) of the window, as the server delivers it.
    static void ClickOn(Window window, unsigned int button, int x, int y)
    {
        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = CXvfbDisplay::GetDisplay();
            event.xbutton.window = window;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = button;
            event.xbutton.same_screen = True;
            XSendEvent(CXvfbDisplay::GetDisplay(), window, False,
                       type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(CXvfbDisplay::GetDisplay());
    }

    CXvfbDisplay display;
};

TEST_F(FactorySkinOnDisplay, TheScreenShowsEachSlotsStateAndAClickOnASlotOpensItsMenu)
{
    CProductWindow product;
    ASSERT_TRUE(product.Open());
    const std::string fixture = FixtureEffectPath();
    ASSERT_TRUE(product.LoadPreset(Preset("p1=\"3\" p2=\"2\" p8=\"1\"",
                                          FixtureRecord(0, fixture, 0.5) + FixtureRecord(1, fixture, 0.5, true) +
                                              FixtureRecord(2, fixture, 0.5) + FixtureRecord(9, "/nonexistent/Gone", 0.5))));
    const Core::C2DSize size = product.GUI().GetSize();
    Window window = 0;
    ASSERT_TRUE(CXvfbDisplay::Settle([&] { return (window = FindWindow(size.GetWidth(), size.GetHeight())) != 0; },
                                     [&] { product.Idle(1); }))
        << "the product's window on the screen";
    XWindowAttributes where;
    ASSERT_TRUE(XGetWindowAttributes(CXvfbDisplay::GetDisplay(), window, &where));
    // Without a window manager the server's window is the content; its frame is not drawn.
    const int left = where.x;
    const int top = where.y;
    const auto lamp = [&](int slot) { return ScreenPixel(left + FaceX(slot) + kLampOffsetX, top + FaceY(slot)); };

    struct SFace
    {
        int slot;
        std::uint32_t lamp; // 0: not lit
    };
    const SFace faces[] = {{0, 0x40C060}, {1, 0xE0A83A}, {9, 0xE04848}};
    for (const SFace& face : faces)
        EXPECT_TRUE(CXvfbDisplay::Settle([&] { return lamp(face.slot) == face.lamp; }, [&] { product.Idle(1); }))
            << "slot " << face.slot << ": " << std::hex << lamp(face.slot);
    for (const int slot : {2, 3})
        EXPECT_LT(lamp(slot) >> 16 & 0xFF, 0x90u) << "slot " << slot << " is not lit";
    CXvfbDisplay::SaveScreenshot(TessellarTest::BuildOutputPath("factory_skin_x11.png").c_str());

    // A click on slot 0's face, as the user makes it: its menu bypasses the plug-in, and the screen
    // shows it.
    product.ArmMenu("Bypass");
    ClickOn(window, Button1, FaceX(0), FaceY(0));
    EXPECT_TRUE(CXvfbDisplay::Settle([&] { return product.menus == 1; }, [&] { product.Idle(1); }))
        << "the slot's menu";
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_NE(FindShown(product.shown, "Rename..."), nullptr);
    EXPECT_NE(FindShown(product.shown, "MIDI Input"), nullptr);
    EXPECT_TRUE(CXvfbDisplay::Settle([&] { return lamp(0) == 0xE0A83Au; }, [&] { product.Idle(1); }))
        << std::hex << lamp(0);
    EXPECT_EQ(product.SlotState(0), 2);
    product.Close();
}

// Return on the focused "Menu" button opens the main menu under the button, where the keys are,
// also when the pointer left the window since the click (the window hears nothing of a pointer
// outside it). The pointer is warped, as a hand moves it; no window manager is needed for the
// window to miss it.
TEST_F(FactorySkinOnDisplay, AMenuThatAKeyOpensComesUnderTheControlTheKeysAreOn)
{
    CProductWindow product;
    ASSERT_TRUE(product.Open());
    const Core::C2DSize size = product.GUI().GetSize();
    Window window = 0;
    ASSERT_TRUE(
        CXvfbDisplay::Settle([&] { return (window = FindWindow(size.GetWidth(), size.GetHeight())) != 0; },
                             [&] { product.Idle(1); }))
        << "the product's window on the screen";
    Display* display = CXvfbDisplay::GetDisplay();
    XWindowAttributes where;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &where));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));

    // Where each menu's top-left corner came, on the screen (top-down).
    std::vector<std::pair<int, int>> corners;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown) -> NSMenuItem*
        {
            const NSRect frame = shown.frame();
            corners.emplace_back(static_cast<int>(frame.origin.x),
                                 screenHeight - static_cast<int>(frame.origin.y + frame.size.height));
            return nullptr;
        });
    const auto pointerTo = [&](int x, int y)
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
    };
    const int buttonX = where.x + kMenuButtonX;
    const int buttonY = where.y + kMenuButtonY;
    pointerTo(buttonX, buttonY);
    ClickOn(window, Button1, kMenuButtonX, kMenuButtonY);
    ASSERT_TRUE(CXvfbDisplay::Settle([&] { return corners.size() == 1; }, [&] { product.Idle(1); }))
        << "the click opened the main menu";

    // Left of the window, near its top, where the menu has room on the screen.
    const int outsideX = where.x / 2;
    const int outsideY = where.y + 20;
    ASSERT_GE(where.x, 10) << "room left of the window";
    pointerTo(outsideX, outsideY);
    for (const int type : {KeyPress, KeyRelease})
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.keycode = XKeysymToKeycode(display, XK_Return);
        event.xkey.same_screen = True;
        XSendEvent(display, window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
    ASSERT_TRUE(CXvfbDisplay::Settle([&] { return corners.size() == 2; }, [&] { product.Idle(1); }))
        << "Return on the focused button opened the main menu";
    NSMenu::standInSetTrackingHook(nullptr);
    // Its top-left corner at the button's bottom-left one, far from the pointer.
    const Core::C2DPoint under = FocusedLightWidgetBottomLeft(product.Native());
    EXPECT_EQ(corners[1].first, under.GetX()) << "menu at x " << corners[1].first;
    EXPECT_EQ(corners[1].second, under.GetY()) << "menu at y " << corners[1].second;
    EXPECT_GT(corners[1].first, outsideX + 50) << "not beside the pointer";
    product.Close();
}

} // namespace
} // namespace FactorySkinTest
