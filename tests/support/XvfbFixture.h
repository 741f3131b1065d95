#pragma once

// An Xvfb server of our own on a free display number for the tests that need a real X11 display,
// with the X11 bridge started on it, and the helpers those tests share: waiting for the server and
// the bridge to settle, reading screen pixels, screenshots, and sending button and key events.
// The test is skipped where Xvfb is not installed.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/appkit/X11Bridge.h"

extern char** environ;

namespace TessellarTest
{

inline constexpr const char* kXvfbProgram = "/usr/bin/Xvfb";

class CXvfbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kXvfbProgram, X_OK) != 0)
        {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // Xvfb picks a free display number itself and tells it through a pipe: no race with
        // other servers started at the same time.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::vector<std::string> arguments = {kXvfbProgram, "-displayfd", std::to_string(fds[1]),
                                              "-screen",    "0",          "640x480x24",
                                              "-nolisten",  "tcp"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_server, kXvfbProgram, nullptr, nullptr, argv.data(), environ) != 0)
        {
            m_server = 0;
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        {
            number += c;
        }
        close(fds[0]);
        ASSERT_NE(m_server, 0) << "Xvfb did not start";
        ASSERT_FALSE(number.empty()) << "Xvfb found no display";
        m_name = ":" + number;
        // The server needs a moment to listen; a bounded wait, not a timing assumption.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        AppKitStandIn::CX11Bridge::Stop();
        while (!AppKitStandIn::CX11Bridge::Start(m_name.c_str()))
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Xvfb did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void TearDown() override
    {
        AppKitStandIn::CX11Bridge::Stop();
        if (m_server != 0)
        {
            kill(m_server, SIGTERM);
            int status = 0;
            waitpid(m_server, &status, 0);
        }
    }

    static Display* GetDisplay() { return static_cast<Display*>(AppKitStandIn::CX11Bridge::GetDisplay()); }

    // Lets the server and the bridge exchange events until the condition holds (bounded).
    static bool Settle(const std::function<bool()>& done)
    {
        for (int round = 0; round < 400; ++round)
        {
            AppKitStandIn::CX11Bridge::Sync();
            AppKitStandIn::CX11Bridge::Pump();
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The colour of a screen pixel, read from the root window, as 0xRRGGBB.
    static std::uint32_t ScreenPixel(int x, int y)
    {
        Display* display = GetDisplay();
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    static void SaveScreenshot(const char* path)
    {
        Display* display = GetDisplay();
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen);
        const int height = DisplayHeight(display, screen);
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x)
            {
                row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path);
        cairo_surface_destroy(surface);
        XDestroyImage(image);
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

    static void SendKey(Window window, int type, KeySym symbol)
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = GetDisplay();
        event.xkey.window = window;
        event.xkey.keycode = XKeysymToKeycode(GetDisplay(), symbol);
        event.xkey.same_screen = True;
        XSendEvent(GetDisplay(), window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    std::string m_name;
    pid_t m_server = 0;
};

} // namespace TessellarTest
