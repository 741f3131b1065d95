#pragma once

// What acts on a test's X11 display from outside the bridge: a user on a connection of their own
// (the windows they see, moves, clicks, keys and pixels, sent as the server delivers them or
// through XTest as real input), the properties a window manager reads, and a window manager
// itself (openbox) started on the display. Header-only: link X11 (and Xtst for the real input).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/XvfbServer.h"

namespace TessellarTest
{

class CX11User
{
public:
    explicit CX11User(const std::string& name) : m_display(XOpenDisplay(name.c_str())) {}
    ~CX11User()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    CX11User(const CX11User&) = delete;
    CX11User& operator=(const CX11User&) = delete;
    Display* Get() const { return m_display; }

    static std::vector<Window> MappedTopLevels(Display* display) { return CXvfbServer::TopLevelWindows(display, true); }

    // The first mapped top-level window not in `before`, waited for (0 after 20 s).
    Window NewWindow(const std::vector<Window>& before)
    {
        Window found = 0;
        Within(
            [&]
            {
                for (Window window : MappedTopLevels(m_display))
                {
                    if (std::find(before.begin(), before.end(), window) == before.end())
                        return (found = window) != 0;
                }
                return false;
            });
        return found;
    }
    void Motion(Window window, int x, int y)
    {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = m_display;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.same_screen = True;
        XSendEvent(m_display, window, False, PointerMotionMask, &event);
        XFlush(m_display);
    }
    void Click(Window window, int x, int y)
    {
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = m_display;
            event.xbutton.window = window;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent(m_display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(m_display);
    }
    // Real input through the server (XTest): the pointer moves there and the button goes down and
    // up, as a user's hand does; wherever the pointer is grabbed or the focus lies, it goes there.
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
        XFlush(m_display);
    }
    void ClickAt(int x, int y, unsigned int button = Button1)
    {
        MoveTo(x, y);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }
    void Type(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }
    // A key pressed and released, sent to the window itself (as the server delivers it there).
    void Key(Window window, KeySym symbol)
    {
        for (int type : {KeyPress, KeyRelease})
        {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = m_display;
            event.xkey.window = window;
            event.xkey.keycode = XKeysymToKeycode(m_display, symbol);
            event.xkey.same_screen = True;
            XSendEvent(m_display, window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(m_display);
    }
    // What a window manager does for its close button: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
    void AskToClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }
    // What a window manager's minimise button does: asks the manager to iconify the window.
    void Minimise(Window window)
    {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XFlush(m_display);
    }
    std::uint32_t Pixel(Window window, int x, int y)
    {
        XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    bool IsMapped(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    // Where the window lies on the screen (its top-left corner) and its size.
    void Geometry(Window window, int& x, int& y, int& width, int& height)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        width = attributes.width;
        height = attributes.height;
    }
    // The window's parent: the root, or the frame a window manager put it in.
    Window Parent(Window window)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            XFree(children);
        return parent;
    }
    // A text property of a window as UTF-8 (UTF8_STRING as it is, STRING from Latin-1); empty when
    // none. `type` receives the property's type name.
    std::string Text(Window window, const char* property, std::string* type = nullptr)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 4096, False,
                               AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8)
        {
            if (actual == XA_STRING)
            {
                for (unsigned long i = 0; i < count; ++i)
                {
                    const unsigned char c = data[i];
                    if (c < 0x80)
                    {
                        text += static_cast<char>(c);
                    }
                    else
                    {
                        text += static_cast<char>(0xC0 | (c >> 6));
                        text += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
            }
            else
            {
                text.assign(reinterpret_cast<const char*>(data), count);
            }
        }
        if (type != nullptr)
        {
            char* name = actual != 0 ? XGetAtomName(m_display, actual) : nullptr;
            *type = name != nullptr ? name : "";
            if (name != nullptr)
                XFree(name);
        }
        if (data != nullptr)
            XFree(data);
        return text;
    }
    // The names of the atoms an ATOM list property holds (the window types, the protocols).
    std::vector<std::string> AtomNames(Window window, const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<std::string> names;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32)
        {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
            {
                char* name = XGetAtomName(m_display, atoms[i]);
                names.emplace_back(name != nullptr ? name : "");
                if (name != nullptr)
                    XFree(name);
            }
        }
        if (data != nullptr)
            XFree(data);
        return names;
    }
    Window TransientFor(Window window)
    {
        Window owner = 0;
        return XGetTransientForHint(m_display, window, &owner) != 0 ? owner : 0;
    }
    bool OverrideRedirect(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) != 0 && attributes.override_redirect == True;
    }
    // The size limits a window manager reads: min and max as the window asks (0 when not asked).
    void SizeLimits(Window window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
    {
        XSizeHints hints{};
        long supplied = 0;
        minWidth = minHeight = maxWidth = maxHeight = 0;
        if (XGetWMNormalHints(m_display, window, &hints, &supplied) == 0)
            return;
        if ((hints.flags & PMinSize) != 0)
        {
            minWidth = hints.min_width;
            minHeight = hints.min_height;
        }
        if ((hints.flags & PMaxSize) != 0)
        {
            maxWidth = hints.max_width;
            maxHeight = hints.max_height;
        }
    }
    // Waits (bounded, 10 s) until the condition holds.
    static bool Within(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    Display* m_display;
};

// A window manager (openbox, with its own default settings and a home of its own) on a display,
// ended with the object. Start() fails with a reason; "openbox is not installed" lets a test skip.
class CWindowManager
{
public:
    CWindowManager() = default;
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;
    ~CWindowManager() { Stop(); }

    static constexpr const char* kProgram = "/usr/bin/openbox";

    std::string Start(const std::string& display)
    {
        if (access(kProgram, X_OK) != 0)
            return "openbox is not installed";
        m_home = std::filesystem::temp_directory_path() / ("tessellar-wm-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_home);
        std::vector<std::string> arguments = {kProgram, "--sm-disable"};
        const std::string config = "/etc/xdg/openbox/rc.xml";
        if (access(config.c_str(), R_OK) == 0)
        {
            arguments.push_back("--config-file");
            arguments.push_back(config);
        }
        std::vector<std::string> environment = {"DISPLAY=" + display, "HOME=" + m_home.string(),
                                                "XDG_CONFIG_HOME=" + (m_home / "config").string(),
                                                "XDG_CACHE_HOME=" + (m_home / "cache").string(),
                                                "PATH=/usr/bin:/bin"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its complaints about menus it does not find are no test's business.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_process, kProgram, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            m_process = 0;
            return "openbox did not start";
        }
        // It manages the screen once a window mapped now is mapped by it: a window mapped while it
        // starts may be left alone, so the probe is mapped again until it is.
        Display* probe = XOpenDisplay(display.c_str());
        if (probe == nullptr)
            return "no connection to the display";
        const Window window = XCreateSimpleWindow(probe, DefaultRootWindow(probe), 0, 0, 10, 10, 0, 0, 0);
        int rounds = 0;
        const bool up = CX11User::Within(
            [&]
            {
                if (rounds++ % 100 == 0)
                {
                    XMapWindow(probe, window);
                    XFlush(probe);
                }
                XWindowAttributes attributes{};
                XGetWindowAttributes(probe, window, &attributes);
                Window root = 0;
                Window parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                XQueryTree(probe, window, &root, &parent, &children, &count);
                if (children != nullptr)
                    XFree(children);
                return attributes.map_state == IsViewable && parent != root;
            });
        XDestroyWindow(probe, window);
        XCloseDisplay(probe);
        return up ? std::string() : "openbox did not take the screen";
    }

    void Stop()
    {
        if (m_process != 0)
        {
            kill(m_process, SIGTERM);
            int status = 0;
            waitpid(m_process, &status, 0);
            m_process = 0;
        }
        if (!m_home.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
            m_home.clear();
        }
    }

private:
    pid_t m_process = 0;
    std::filesystem::path m_home;
};

} // namespace TessellarTest
