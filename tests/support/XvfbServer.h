#pragma once

// An Xvfb server of our own on a free display number, for tests that check what really reaches a
// display. Start() fails with a reason when Xvfb is missing or does not come up; the server ends
// with the object. Header-only: link X11 and cairo.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace TessellarTest
{

class CXvfbServer
{
public:
    CXvfbServer() = default;
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;
    ~CXvfbServer() { Stop(); }

    // Empty when the server takes connections, else why not.
    std::string Start(const char* screen = "640x480x24")
    {
        static constexpr const char* kXvfb = "/usr/bin/Xvfb";
        if (access(kXvfb, X_OK) != 0)
            return "Xvfb is not installed";
        // Xvfb picks a free display number itself and tells it through a pipe: no race with other
        // servers started at the same time. Without -noreset the server resets when its last
        // client leaves, and a test that closes its one connection and opens another at once
        // (the bridge stopped and started again) is refused during the reset.
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        std::vector<std::string> arguments = {
            kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_server, kXvfb, nullptr, nullptr, argv.data(), environ) != 0)
            m_server = 0;
        close(fds[1]);
        std::string number;
        char c = 0;
        while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (m_server == 0 || number.empty())
            return "Xvfb did not start";
        m_name = ":" + number;
        // The server needs a moment to listen; a bounded wait, not a timing assumption.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Display* probe = nullptr;
        while ((probe = XOpenDisplay(m_name.c_str())) == nullptr)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return "Xvfb did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(probe);
        return {};
    }

    // SIGKILL ends the server under its clients' feet, as a display that goes away does.
    void Stop(int signal = SIGTERM)
    {
        if (m_server != 0)
        {
            kill(m_server, signal);
            int status = 0;
            waitpid(m_server, &status, 0);
            m_server = 0;
        }
    }

    // The display's name (":N"), for libraries that open their own connection.
    const std::string& GetName() const { return m_name; }

    // The top-level windows on the display (only those shown, when asked), in stacking order.
    static std::vector<Window> TopLevelWindows(Display* display, bool mappedOnly = false)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        std::vector<Window> windows;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (!mappedOnly ||
                (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable))
                windows.push_back(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return windows;
    }

    // A click of the button at (x, y) of the window, as the server would deliver it.
    static void Click(Display* display, Window window, int x, int y, unsigned button = Button1)
    {
        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = button;
            event.xbutton.same_screen = True;
            XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(display);
    }

    // The screen's pixels as 0xRRGGBB, rows top to bottom (none when the screen cannot be read).
    static std::vector<std::uint32_t> Screen(Display* display, int& width, int& height)
    {
        const int screen = DefaultScreen(display);
        width = DisplayWidth(display, screen);
        height = DisplayHeight(display, screen);
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            width = height = 0;
            return {};
        }
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y * width + x)] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
        XDestroyImage(image);
        return pixels;
    }

    static void SaveScreenshot(Display* display, const char* path)
    {
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> pixels = Screen(display, width, height);
        if (pixels.empty())
            return;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x)
                row[x] = pixels[static_cast<std::size_t>(y * width + x)];
        }
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path);
        cairo_surface_destroy(surface);
    }

private:
    std::string m_name;
    pid_t m_server = 0;
};

} // namespace TessellarTest
