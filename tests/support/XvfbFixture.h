#pragma once

// A gtest fixture over CXvfbDisplay for the tests that need a real X11 display: each test gets a
// private Xvfb server with the X11 bridge on it, and the helpers those tests share (waiting for
// the server and the bridge to settle, screen pixels, screenshots, sent button and key events).
// The test is skipped where Xvfb is not installed.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/XvfbDisplay.h"

namespace TessellarTest
{

class CXvfbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = m_display.Start();
        if (why == "Xvfb is not installed")
        {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(why.empty()) << why;
        m_name = m_display.GetName();
    }

    void TearDown() override { m_display.Stop(); }

    static Display* GetDisplay() { return CXvfbDisplay::GetDisplay(); }
    static bool Settle(const std::function<bool()>& done) { return CXvfbDisplay::Settle(done); }
    static void SaveScreenshot(const char* path) { CXvfbDisplay::SaveScreenshot(path); }

    // The colour of a screen pixel, read from the root window, as 0xRRGGBB.
    static std::uint32_t ScreenPixel(int x, int y)
    {
        Display* display = GetDisplay();
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    static void SendButton(Window window, int type, unsigned int button, int x, int y)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = GetDisplay();
        event.xbutton.window = window;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent(GetDisplay(), window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                   &event);
    }

    static void SendKey(Window window, int type, KeySym symbol, unsigned int state = 0)
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = GetDisplay();
        event.xkey.window = window;
        event.xkey.keycode = XKeysymToKeycode(GetDisplay(), symbol);
        event.xkey.state = state;
        event.xkey.same_screen = True;
        XSendEvent(GetDisplay(), window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    CXvfbDisplay m_display;
    std::string m_name;
};

} // namespace TessellarTest
