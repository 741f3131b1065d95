#include "platform/appkit/X11Bridge.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSWindow.h"

namespace AppKitStandIn
{

namespace
{

struct Shown
{
    Window xWindow = 0;
    int width = 0;
    int height = 0;
};

class CBridge final : public NSWindow::Observer
{
public:
    explicit CBridge(Display* display) : m_display(display)
    {
        m_deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        const int screen = DefaultScreen(display);
        NSScreen::mainScreen()->standInSetFrame(
            NSMakeRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)));
        for (NSWindow* window : NSWindow::standInOrderedWindows())
        {
            WindowChanged(*window);
        }
    }

    ~CBridge() override
    {
        for (auto& [window, shown] : m_shown)
        {
            XDestroyWindow(m_display, shown.xWindow);
        }
        XCloseDisplay(m_display);
    }

    Display* GetDisplay() const { return m_display; }

    unsigned long XWindowOf(NSWindow* window) const
    {
        auto it = m_shown.find(window);
        return it == m_shown.end() ? 0 : it->second.xWindow;
    }

    // The content rectangle in X11 screen coordinates (top-down).
    void ContentGeometry(NSWindow& window, int& x, int& y, int& width, int& height) const
    {
        const NSRect content = window.contentRectForFrameRect(window.frame());
        const double screenHeight = NSScreen::mainScreen()->frame().size.height;
        x = static_cast<int>(content.origin.x);
        y = static_cast<int>(screenHeight - NSMaxY(content));
        width = std::max(1, static_cast<int>(std::lround(content.size.width)));
        height = std::max(1, static_cast<int>(std::lround(content.size.height)));
    }

    // The X11 window of a stand-in window, made now (and left unmapped) when it has none yet.
    unsigned long Realize(NSWindow& window)
    {
        auto it = m_shown.find(&window);
        if (it == m_shown.end())
        {
            it = Create(window);
            XFlush(m_display);
        }
        return it->second.xWindow;
    }

    unsigned long CreateEmbed(NSWindow& window, int x, int y, int width, int height)
    {
        const Window parent = Realize(window);
        const Window embed = XCreateSimpleWindow(m_display, parent, x, y, static_cast<unsigned>(std::max(1, width)),
                                                 static_cast<unsigned>(std::max(1, height)), 0, 0, 0);
        XMapWindow(m_display, embed);
        XFlush(m_display);
        m_embeds[embed] = &window;
        return embed;
    }

    // Embedded windows went with their window already when it is gone: only known ones are touched.
    void MoveResizeEmbed(unsigned long embed, int x, int y, int width, int height)
    {
        if (m_embeds.count(embed) != 0)
        {
            XMoveResizeWindow(m_display, embed, x, y, static_cast<unsigned>(std::max(1, width)),
                              static_cast<unsigned>(std::max(1, height)));
            XFlush(m_display);
        }
    }

    void DestroyEmbed(unsigned long embed)
    {
        if (m_embeds.erase(embed) != 0)
        {
            XDestroyWindow(m_display, embed);
            XFlush(m_display);
        }
    }

    void WindowChanged(NSWindow& window) override
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        ContentGeometry(window, x, y, width, height);
        auto it = m_shown.find(&window);
        if (!window.isVisible())
        {
            if (it != m_shown.end())
            {
                XUnmapWindow(m_display, it->second.xWindow);
            }
            return;
        }
        if (it == m_shown.end())
        {
            it = Create(window);
        }
        else if (width != it->second.width || height != it->second.height)
        {
            it->second.width = width;
            it->second.height = height;
            XMoveResizeWindow(m_display, it->second.xWindow, x, y, width, height);
        }
        else
        {
            XMoveWindow(m_display, it->second.xWindow, x, y);
        }
        XMapRaised(m_display, it->second.xWindow);
        Put(window, it->second);
        XFlush(m_display);
    }

    void WindowPixelsChanged(NSWindow& window, NSRect) override
    {
        auto it = m_shown.find(&window);
        if (it != m_shown.end())
        {
            Put(window, it->second);
            XFlush(m_display);
        }
    }

    void WindowGone(NSWindow& window) override
    {
        for (auto embed = m_embeds.begin(); embed != m_embeds.end();)
        {
            embed = embed->second == &window ? m_embeds.erase(embed) : std::next(embed);
        }
        auto it = m_shown.find(&window);
        if (it != m_shown.end())
        {
            XDestroyWindow(m_display, it->second.xWindow);
            m_shown.erase(it);
            XFlush(m_display);
        }
    }

    bool Pump()
    {
        bool any = false;
        while (XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            Handle(event);
            any = true;
        }
        if (any)
        {
            // What the input changed shows at once, as the Mac's run loop redraws after events.
            for (NSWindow* window : NSWindow::standInOrderedWindows())
            {
                window->displayIfNeeded();
            }
        }
        return any;
    }

private:
    std::map<NSWindow*, Shown>::iterator Create(NSWindow& window)
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        ContentGeometry(window, x, y, width, height);
        Shown shown;
        shown.xWindow =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0, 0, 0xECECEC);
        XSelectInput(m_display, shown.xWindow,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                         KeyReleaseMask | StructureNotifyMask);
        XSetWMProtocols(m_display, shown.xWindow, &m_deleteAtom, 1);
        XStoreName(m_display, shown.xWindow, window.title().c_str());
        shown.width = width;
        shown.height = height;
        return m_shown.emplace(&window, shown).first;
    }

    NSWindow* WindowOf(Window xWindow) const
    {
        for (const auto& [window, shown] : m_shown)
        {
            if (shown.xWindow == xWindow)
            {
                return window;
            }
        }
        return nullptr;
    }

    // The pixels are 0xAARRGGBB words: the layout of a 24-bit TrueColor visual on this byte order.
    void Put(NSWindow& window, const Shown& shown)
    {
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.standInPixels(&width, &height);
        if (pixels == nullptr)
        {
            return;
        }
        const int screen = DefaultScreen(m_display);
        XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                     ZPixmap, 0, reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)), width,
                                     height, 32, width * 4);
        if (image == nullptr)
        {
            return;
        }
        XPutImage(m_display, shown.xWindow, DefaultGC(m_display, screen), image, 0, 0, 0, 0, width, height);
        image->data = nullptr; // the window owns the pixels
        XDestroyImage(image);
    }

    static NSUInteger Modifiers(unsigned int state)
    {
        NSUInteger flags = 0;
        flags |= (state & ShiftMask) != 0 ? static_cast<NSUInteger>(NSShiftKeyMask) : 0;
        flags |= (state & ControlMask) != 0 ? static_cast<NSUInteger>(NSControlKeyMask) : 0;
        flags |= (state & Mod1Mask) != 0 ? static_cast<NSUInteger>(NSAlternateKeyMask) : 0;
        return flags;
    }

    NSPoint Base(NSWindow& window, int x, int y) const
    {
        const NSRect content = window.contentRectForFrameRect(window.frame());
        return NSMakePoint(x, content.size.height - 1 - y);
    }

    static std::string Characters(XKeyEvent& key)
    {
        char text[16] = {};
        KeySym symbol = 0;
        const int length = XLookupString(&key, text, sizeof text - 1, &symbol, nullptr);
        // Keys without text use the Mac's private-use characters.
        const struct
        {
            KeySym symbol;
            const char* utf8;
        } special[] = {{XK_Up, "\xef\x9c\x80"},        {XK_Down, "\xef\x9c\x81"},     {XK_Left, "\xef\x9c\x82"},
                       {XK_Right, "\xef\x9c\x83"},     {XK_Page_Up, "\xef\x9c\xac"},  {XK_Page_Down, "\xef\x9c\xad"},
                       {XK_Delete, "\xef\x9c\xa8"},    {XK_BackSpace, "\x7f"},        {XK_Return, "\r"},
                       {XK_Escape, "\x1b"},            {XK_Tab, "\t"}};
        for (const auto& entry : special)
        {
            if (symbol == entry.symbol)
            {
                return entry.utf8;
            }
        }
        return std::string(text, static_cast<std::size_t>(std::max(0, length)));
    }

    void Handle(XEvent& event)
    {
        NSWindow* window = WindowOf(event.xany.window);
        if (window == nullptr)
        {
            return;
        }
        window->retain();
        switch (event.type)
        {
        case Expose:
        {
            auto it = m_shown.find(window);
            if (it != m_shown.end())
            {
                Put(*window, it->second);
            }
            break;
        }
        case ButtonPress:
        case ButtonRelease:
        {
            const XButtonEvent& button = event.xbutton;
            const NSPoint at = Base(*window, button.x, button.y);
            const NSUInteger flags = Modifiers(button.state);
            if (button.button == 4 || button.button == 5)
            {
                if (event.type == ButtonPress)
                {
                    window->sendEvent(NSEvent::scrollEvent(at, flags, window, button.button == 4 ? 1.0 : -1.0));
                }
                break;
            }
            const bool press = event.type == ButtonPress;
            NSEventType type = press ? NSLeftMouseDown : NSLeftMouseUp;
            if (button.button == 3)
            {
                type = press ? NSRightMouseDown : NSRightMouseUp;
            }
            else if (button.button == 2)
            {
                type = press ? NSOtherMouseDown : NSOtherMouseUp;
            }
            if (press)
            {
                // Presses close in time and place count up, as the Mac counts clicks.
                const bool again = button.button == m_lastButton && button.time - m_lastTime < 400 &&
                                   std::abs(button.x - m_lastX) < 4 && std::abs(button.y - m_lastY) < 4;
                m_clicks = again ? m_clicks + 1 : 1;
                m_lastButton = button.button;
                m_lastTime = button.time;
                m_lastX = button.x;
                m_lastY = button.y;
                m_buttonsDown |= 1u << button.button;
            }
            else
            {
                m_buttonsDown &= ~(1u << button.button);
            }
            window->sendEvent(NSEvent::mouseEvent(type, at, flags, window, m_clicks));
            break;
        }
        case MotionNotify:
        {
            const XMotionEvent& motion = event.xmotion;
            NSEventType type = NSMouseMoved;
            if ((motion.state & Button1Mask) != 0)
            {
                type = NSLeftMouseDragged;
            }
            else if ((motion.state & Button3Mask) != 0)
            {
                type = NSRightMouseDragged;
            }
            window->sendEvent(
                NSEvent::mouseEvent(type, Base(*window, motion.x, motion.y), Modifiers(motion.state), window, 0));
            break;
        }
        case KeyPress:
        case KeyRelease:
        {
            const std::string characters = Characters(event.xkey);
            window->sendEvent(NSEvent::keyEvent(event.type == KeyPress ? NSKeyDown : NSKeyUp,
                                                Modifiers(event.xkey.state), window, characters.c_str(),
                                                static_cast<unsigned short>(event.xkey.keycode)));
            break;
        }
        case ConfigureNotify:
        {
            auto it = m_shown.find(window);
            const XConfigureEvent& configure = event.xconfigure;
            if (it != m_shown.end() && (configure.width != it->second.width || configure.height != it->second.height))
            {
                // A resize from the display: the content takes the new size, the top edge stays.
                it->second.width = configure.width;
                it->second.height = configure.height;
                const NSRect frame = window->frame();
                const NSRect wanted = NSWindow::frameRectForContentRect(
                    NSMakeRect(0, 0, configure.width, configure.height), window->styleMask());
                window->setFrame(NSMakeRect(frame.origin.x, NSMaxY(frame) - wanted.size.height, wanted.size.width,
                                            wanted.size.height),
                                 true);
            }
            break;
        }
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == m_deleteAtom)
            {
                window->performClose();
            }
            break;
        default: break;
        }
        window->release();
    }

    Display* m_display;
    Atom m_deleteAtom;
    std::map<NSWindow*, Shown> m_shown;
    std::map<unsigned long, NSWindow*> m_embeds;
    unsigned int m_lastButton = 0;
    Time m_lastTime = 0;
    int m_lastX = 0;
    int m_lastY = 0;
    NSInteger m_clicks = 0;
    unsigned int m_buttonsDown = 0;
};

CBridge* g_bridge = nullptr;

} // namespace

bool CX11Bridge::Start(const char* displayName)
{
    if (g_bridge != nullptr)
    {
        return true;
    }
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
    {
        return false;
    }
    g_bridge = new CBridge(display);
    NSWindow::standInSetObserver(g_bridge);
    NSApp->standInSetEventPump([] { return Pump(); });
    return true;
}

void CX11Bridge::Stop()
{
    if (g_bridge == nullptr)
    {
        return;
    }
    NSApp->standInSetEventPump(nullptr);
    NSWindow::standInSetObserver(nullptr);
    delete g_bridge;
    g_bridge = nullptr;
}

bool CX11Bridge::IsRunning()
{
    return g_bridge != nullptr;
}

bool CX11Bridge::Pump()
{
    return g_bridge != nullptr && g_bridge->Pump();
}

void CX11Bridge::Sync()
{
    if (g_bridge != nullptr)
    {
        XSync(g_bridge->GetDisplay(), False);
    }
}

unsigned long CX11Bridge::RealizeXWindow(NSWindow* window)
{
    return g_bridge != nullptr && window != nullptr ? g_bridge->Realize(*window) : 0;
}

unsigned long CX11Bridge::CreateEmbedWindow(NSWindow* window, int x, int y, int width, int height)
{
    return g_bridge != nullptr && window != nullptr ? g_bridge->CreateEmbed(*window, x, y, width, height) : 0;
}

void CX11Bridge::MoveResizeEmbedWindow(unsigned long embed, int x, int y, int width, int height)
{
    if (g_bridge != nullptr)
    {
        g_bridge->MoveResizeEmbed(embed, x, y, width, height);
    }
}

void CX11Bridge::DestroyEmbedWindow(unsigned long embed)
{
    if (g_bridge != nullptr)
    {
        g_bridge->DestroyEmbed(embed);
    }
}

unsigned long CX11Bridge::GetXWindow(NSWindow* window)
{
    return g_bridge != nullptr ? g_bridge->XWindowOf(window) : 0;
}

void* CX11Bridge::GetDisplay()
{
    return g_bridge != nullptr ? g_bridge->GetDisplay() : nullptr;
}

} // namespace AppKitStandIn
