#include "platform/appkit/X11Bridge.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <glib.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSThread.h"
#include "platform/appkit/NSToolTip.h"
#include "platform/appkit/NSWindow.h"
#include "platform/corefoundation/CFRunLoop.h"

namespace AppKitStandIn
{

namespace
{

// How our 0xAARRGGBB words become the display's pixels: a TrueColor visual of 16 or 32 bits per
// pixel, the channels where its masks say.
struct PixelFormat
{
    int depth = 0;
    int bitsPerPixel = 0;
    int shift[3] = {0, 0, 0}; // red, green, blue: lowest bit in the pixel
    int bits[3] = {0, 0, 0};
    bool direct = false; // 32 bits, 8 per channel where ours are: rows are copied as they are

    static bool Describe(unsigned long mask, int& shift, int& bits)
    {
        if (mask == 0)
            return false;
        shift = 0;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        bits = 0;
        while ((mask & 1) != 0)
        {
            mask >>= 1;
            ++bits;
        }
        return bits <= 8;
    }

    // Empty when the display's default visual can show our pixels, else why not.
    std::string Read(Display* display)
    {
        const int screen = DefaultScreen(display);
        Visual* visual = DefaultVisual(display, screen);
        depth = DefaultDepth(display, screen);
        int count = 0;
        if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count))
        {
            for (int i = 0; i < count; ++i)
            {
                if (formats[i].depth == depth)
                    bitsPerPixel = formats[i].bits_per_pixel;
            }
            XFree(formats);
        }
        const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
        bool described = visual->c_class == TrueColor;
        for (int c = 0; c < 3 && described; ++c)
            described = Describe(masks[c], shift[c], bits[c]);
        if (!described || (bitsPerPixel != 16 && bitsPerPixel != 32))
        {
            return "the display's visual (depth " + std::to_string(depth) + ", " + std::to_string(bitsPerPixel) +
                   " bits per pixel) cannot show our windows; use a TrueColor display of depth 16 or 24";
        }
        direct = bitsPerPixel == 32 && shift[0] == 16 && shift[1] == 8 && shift[2] == 0 && bits[0] == 8 &&
                 bits[1] == 8 && bits[2] == 8;
        return {};
    }

    std::uint32_t Convert(std::uint32_t argb) const
    {
        std::uint32_t pixel = 0;
        for (int c = 0; c < 3; ++c)
        {
            const std::uint32_t channel = (argb >> (16 - 8 * c)) & 0xFF;
            pixel |= (channel >> (8 - bits[c])) << shift[c];
        }
        return pixel;
    }

    // One row of our pixels into a row of the image (in this machine's byte order).
    void ConvertRow(const std::uint32_t* from, char* to, int count) const
    {
        if (direct)
        {
            std::memcpy(to, from, static_cast<std::size_t>(count) * 4);
        }
        else if (bitsPerPixel == 32)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(to);
            for (int x = 0; x < count; ++x)
                row[x] = Convert(from[x]);
        }
        else
        {
            auto* row = reinterpret_cast<std::uint16_t*>(to);
            for (int x = 0; x < count; ++x)
                row[x] = static_cast<std::uint16_t>(Convert(from[x]));
        }
    }
};

// Xlib's default handlers end the process; ours report and let the host go on.
int g_trappedError = 0;
bool g_trapping = false;
bool g_lost = false;

int OnXError(Display* display, XErrorEvent* error)
{
    if (g_trapping)
    {
        g_trappedError = error->error_code;
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X11 display: request %d failed: %s\n", static_cast<int>(error->request_code), text);
    return 0;
}

int OnIOError(Display*)
{
    std::fprintf(stderr, "X11 display: the connection is lost; windows go on off-screen\n");
    g_lost = true;
    return 0;
}

// Called where Xlib would exit: returning leaves the dead connection to us.
void OnIOErrorExit(Display*, void*)
{
    g_lost = true;
}

// A rectangle of a window's content, top-down as the display counts.
struct Area
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Shown
{
    Window xWindow = 0;
    int width = 0;
    int height = 0;
    int x = 0; // where the window is on the screen (top-down), as last known; in its parent's
    int y = 0; // content for a window that lies on its parent
    // The X11 window it lies in: the root, or its parent's for a borderless child window.
    Window parentX = 0;
    // The serial of our last move or resize: configure events older than it answer that, not a
    // change made on the display.
    unsigned long requestSerial = 0;
    // The window's pixels in the display's format, the window's size (shared with the server
    // when MIT-SHM works).
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    // What the window manager was last told (Describe), and whether the server shows the window.
    bool described = false;
    bool overrideRedirect = false;
    EStandInWindowRole role = EStandInWindowRole::kNormal;
    std::string title;
    Window transientFor = 0;
    bool fixedSize = false;
    int hintWidth = 0;
    int hintHeight = 0;
    bool viewable = false;
};

// Pop-ups belong to their owner, who puts them where they go: no window manager takes them.
bool IsPopUp(EStandInWindowRole role)
{
    return role == EStandInWindowRole::kPopUpMenu || role == EStandInWindowRole::kDropDownMenu ||
           role == EStandInWindowRole::kToolTip;
}

// The atoms the bridge tells a window manager with, in the order of kAtomNames.
enum EAtom
{
    kProtocols,
    kDeleteWindow,
    kUTF8String,
    kNetName,
    kNetType,
    kTypeNormal,
    kTypeDialog,
    kTypeUtility,
    kTypePopUpMenu,
    kTypeDropDownMenu,
    kTypeToolTip,
    kTypeMenu,
    kWorkArea,
    kCurrentDesktop,
    kFrameExtents,
    kWindowProcess,
    kAtomCount
};
const char* const kAtomNames[kAtomCount] = {"WM_PROTOCOLS",
                                            "WM_DELETE_WINDOW",
                                            "UTF8_STRING",
                                            "_NET_WM_NAME",
                                            "_NET_WM_WINDOW_TYPE",
                                            "_NET_WM_WINDOW_TYPE_NORMAL",
                                            "_NET_WM_WINDOW_TYPE_DIALOG",
                                            "_NET_WM_WINDOW_TYPE_UTILITY",
                                            "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                            "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                            "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                            "_NET_WM_WINDOW_TYPE_MENU",
                                            "_NET_WORKAREA",
                                            "_NET_CURRENT_DESKTOP",
                                            "_NET_FRAME_EXTENTS",
                                            "_NET_WM_PID"};

class CBridge final : public NSWindow::Observer
{
public:
    CBridge(Display* display, const PixelFormat& format) : m_display(display), m_format(format)
    {
        XInternAtoms(display, const_cast<char**>(kAtomNames), kAtomCount, False, m_atoms);
        int major = 0;
        int minor = 0;
        Bool pixmaps = False;
        // A server that says it shares memory but cannot attach ours (one on another machine) is
        // found out at the first image, which then goes in the requests.
        m_shm = ImageByteOrder(display) == LSBFirst && XShmQueryVersion(display, &major, &minor, &pixmaps);
        const int screen = DefaultScreen(display);
        const NSRect before = NSScreen::mainScreen()->frame();
        const NSRect now = NSMakeRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
        NSScreen::mainScreen()->standInSetFrame(now);
        // The work area follows the window manager (which may come and go).
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        ReadWorkArea();
        NSPoint unused;
        PointerMoved(unused);
        // Windows made before kept places on the screen assumed then: the same distance from the
        // top-left corner on this one, and on it.
        for (NSWindow* window : NSWindow::standInAllWindows())
        {
            const NSRect frame = window->frame();
            if (NSIsEmptyRect(frame) || window->parentWindow() != nullptr)
                continue;
            const double top = before.size.height - NSMaxY(frame);
            const double x = std::clamp<double>(frame.origin.x, 0, std::max<double>(0, now.size.width - frame.size.width));
            const double y = std::clamp<double>(top, 0, std::max<double>(0, now.size.height - frame.size.height));
            window->setFrameOrigin(NSMakePoint(x, now.size.height - y - frame.size.height));
        }
        for (NSWindow* window : NSWindow::standInOrderedWindows())
        {
            WindowChanged(*window);
        }
    }

    ~CBridge() override
    {
        if (!g_lost)
        {
            for (auto& [window, shown] : m_shown)
            {
                ReleaseImage(shown);
                // Windows lying on another go with it.
                if (shown.parentX == DefaultRootWindow(m_display))
                    XDestroyWindow(m_display, shown.xWindow);
            }
        }
        else
        {
            for (auto& [window, shown] : m_shown)
                ReleaseImage(shown);
        }
        XCloseDisplay(m_display);
    }

    Display* GetDisplay() const { return m_display; }

    // The server's pointer, when it went somewhere since the bridge last knew its place (from an
    // event of the pointer it passed on, or an earlier look): the windows hear nothing of a pointer
    // outside them. False when it stayed, so that where the events put it stands.
    bool PointerMoved(NSPoint& location)
    {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int inWindowX = 0;
        int inWindowY = 0;
        unsigned int state = 0;
        if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &inWindowX,
                           &inWindowY, &state))
        {
            return false; // on another screen of the display
        }
        if (m_pointerKnown && x == m_pointerX && y == m_pointerY)
        {
            return false;
        }
        PointerAt(x, y);
        location = NSMakePoint(x, NSScreen::mainScreen()->frame().size.height - 1 - y);
        return true;
    }
    unsigned long long SentPixels() const { return m_sentPixels; }
    bool SharesMemory() const { return m_shm; }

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
        if (g_lost)
            return 0;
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
        if (parent == 0)
            return 0;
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
        if (!g_lost && m_embeds.count(embed) != 0)
        {
            XMoveResizeWindow(m_display, embed, x, y, static_cast<unsigned>(std::max(1, width)),
                              static_cast<unsigned>(std::max(1, height)));
            XFlush(m_display);
        }
    }

    void DestroyEmbed(unsigned long embed)
    {
        if (m_embeds.erase(embed) != 0 && !g_lost)
        {
            XDestroyWindow(m_display, embed);
            XFlush(m_display);
        }
    }

    void WindowChanged(NSWindow& window) override
    {
        if (g_lost || &window == m_fromDisplay)
        {
            // A change the display made itself is on the display already.
            return;
        }
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        auto it = m_shown.find(&window);
        if (it != m_shown.end())
        {
            Describe(window, it->second);
        }
        if (!window.isVisible())
        {
            if (it != m_shown.end() && m_mapped[it->second.xWindow])
            {
                XUnmapWindow(m_display, it->second.xWindow);
                m_mapped[it->second.xWindow] = false;
                XFlush(m_display);
            }
            return;
        }
        // A desktop window is put inside the work area the first time it shows, and again each
        // time its size changes (a skin of another size), so that whatever it grew to, its title
        // bar stays within reach. The move shows it.
        const bool first = m_placed.insert(&window).second;
        const Shown* known = it != m_shown.end() ? &it->second : nullptr;
        if ((first || (known != nullptr && SizeChanged(window, *known))) && PlaceInWorkArea(window, known))
        {
            return;
        }
        Window parentX = 0;
        Geometry(window, parentX, x, y, width, height);
        bool whole = false;
        if (it == m_shown.end())
        {
            it = Create(window);
            whole = true;
        }
        Shown& shown = it->second;
        if (parentX != shown.parentX)
        {
            // It came to lie on a window, or left it.
            shown.parentX = parentX;
            shown.x = x;
            shown.y = y;
            shown.requestSerial = NextRequest(m_display);
            XReparentWindow(m_display, shown.xWindow, parentX, x, y);
        }
        if (width != shown.width || height != shown.height || x != shown.x || y != shown.y)
        {
            whole = whole || width != shown.width || height != shown.height;
            shown.width = width;
            shown.height = height;
            shown.x = x;
            shown.y = y;
            // The size limits of a window that keeps its size go first: a window manager
            // measures the request by them, and one that still holds the old size constrains
            // the new one to it, and moves it to suit.
            Describe(window, shown);
            shown.requestSerial = NextRequest(m_display);
            XMoveResizeWindow(m_display, shown.xWindow, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
        }
        bool raised = false;
        if (!m_mapped[shown.xWindow])
        {
            XMapRaised(m_display, shown.xWindow);
            m_mapped[shown.xWindow] = true;
            whole = true;
            raised = true;
        }
        else if (const std::vector<NSWindow*> ordered = NSWindow::standInOrderedWindows();
                 !ordered.empty() && ordered.back() == &window)
        {
            XRaiseWindow(m_display, shown.xWindow); // ordered front again
            raised = true;
        }
        if (raised)
            RaiseChildren(window);
        const Area all{0, 0, width, height};
        if (whole && !RedrawPending(window, all))
            Put(window, shown, &all, 1);
        XFlush(m_display);
    }

    // Child windows stay above their parent, as Cocoa keeps them: a window shown or ordered front
    // would otherwise cover a child that was shown first (a hosted editor's window is shown from
    // its parent's own show notification, before the parent reaches the display).
    void RaiseChildren(const NSWindow& window)
    {
        for (NSWindow* child : window.childWindows())
        {
            const auto found = m_shown.find(child);
            if (found == m_shown.end() || !child->isVisible() || !m_mapped[found->second.xWindow])
                continue;
            XRaiseWindow(m_display, found->second.xWindow);
            RaiseChildren(*child);
        }
    }

    void WindowPixelsChanged(NSWindow& window, const std::vector<NSRect>& baseRects) override
    {
        auto it = m_shown.find(&window);
        if (g_lost || it == m_shown.end())
            return;
        // Base coordinates are bottom-up; the display's top-down.
        int height = 0;
        window.standInPixels(nullptr, &height);
        std::vector<Area> areas;
        areas.reserve(baseRects.size());
        for (const NSRect& rect : baseRects)
        {
            const int x = static_cast<int>(std::floor(rect.origin.x));
            const int y = height - static_cast<int>(std::ceil(NSMaxY(rect)));
            areas.push_back(Area{x, y, static_cast<int>(std::ceil(NSMaxX(rect))) - x,
                                 height - static_cast<int>(std::floor(rect.origin.y)) - y});
        }
        Put(window, it->second, areas.data(), areas.size());
        XFlush(m_display);
    }

    void WindowGone(NSWindow& window) override
    {
        m_placed.erase(&window);
        // Windows lying on this one would go with its X11 window: they go back to the root, hidden.
        if (auto gone = m_shown.find(&window); gone != m_shown.end() && !g_lost)
        {
            for (auto& [other, shown] : m_shown)
            {
                if (shown.parentX == gone->second.xWindow)
                {
                    XUnmapWindow(m_display, shown.xWindow);
                    m_mapped[shown.xWindow] = false;
                    shown.parentX = DefaultRootWindow(m_display);
                    XReparentWindow(m_display, shown.xWindow, shown.parentX, shown.x, shown.y);
                }
            }
        }
        for (auto embed = m_embeds.begin(); embed != m_embeds.end();)
        {
            embed = embed->second == &window ? m_embeds.erase(embed) : std::next(embed);
        }
        auto it = m_shown.find(&window);
        if (it != m_shown.end())
        {
            ReleaseImage(it->second);
            m_mapped.erase(it->second.xWindow);
            if (!g_lost)
            {
                XDestroyWindow(m_display, it->second.xWindow);
                XFlush(m_display);
            }
            m_shown.erase(it);
        }
    }

    void WindowBecameKey(NSWindow& window) override
    {
        auto it = m_shown.find(&window);
        if (!g_lost && it != m_shown.end() && it->second.viewable)
            Focus(it->second.xWindow);
    }

    // Without a window manager nothing moves the focus to another program's window, and ours
    // holds it explicitly: while such a window runs, the keyboard goes where the pointer is.
    void KeyboardLent(bool lent) override
    {
        if (g_lost)
            return;
        if (lent)
        {
            Focus(PointerRoot);
            return;
        }
        if (NSApp == nullptr || NSApp->keyWindow() == nullptr)
            return;
        WindowBecameKey(*NSApp->keyWindow());
    }

    // Sleeps until the display has events, the main run loop is woken (work posted, a timer
    // added) or the time comes; the time of a tooltip waiting to show counts too.
    bool Wait(double until)
    {
        if (g_lost)
            return false;
        XFlush(m_display);
        if (XEventsQueued(m_display, QueuedAlready) > 0)
            return true;
        until = std::min(until, ToolTipDueTime());
        // At most a second at a time: a wake-up missed by anyone costs no more than that.
        int timeout = 1000;
        if (!CFStandIn::IsManualClock() && std::isfinite(until))
        {
            const double seconds = until - CFAbsoluteTimeGetCurrent();
            timeout = seconds <= 0 ? 0 : static_cast<int>(std::min(1000.0, std::ceil(seconds * 1000)));
        }
        CFRunLoopRef loop = CFRunLoopGetMain();
        const int wake = CFStandIn::RunLoopWakeDescriptor(loop);
        pollfd waited[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {wake, POLLIN, 0}};
        poll(waited, wake >= 0 ? 2 : 1, timeout);
        CFStandIn::RunLoopDrainWakeDescriptor(loop);
        return true;
    }

    bool Pump()
    {
        bool any = false;
        while (!g_lost && XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            Handle(event);
            any = true;
        }
        AdoptPanelWindows();
        if (any && !g_lost)
        {
            // What the input changed shows at once, as the Mac's run loop redraws after events.
            for (NSWindow* window : NSWindow::standInOrderedWindows())
            {
                window->displayIfNeeded();
            }
        }
        return any;
    }

    void FollowPanel(int process, unsigned long owner, int width, int height)
    {
        m_panel = Panel{process, static_cast<Window>(owner), width, height};
        m_panelSeen.clear();
    }

private:
    // Another program's panel that runs for one of our windows (a file chooser): its process, the
    // X11 window it is for, and the most it may cover.
    struct Panel
    {
        int process = 0;
        Window owner = 0;
        int width = 0;
        int height = 0;
    };

    // The windows of the panel's process as they come to show (as top-level windows, or framed
    // by a window manager): each is made the owner's, so that it stays over the window that asked,
    // and is fitted into the work area over it. Programs whose panels take no owner or size of
    // their own (a file chooser of zenity's) get them this way.
    void AdoptPanelWindows()
    {
        if (m_panel.process == 0 || g_lost)
            return;
        g_trapping = true;
        for (const Window top : ChildrenOf(DefaultRootWindow(m_display)))
        {
            std::vector<Window> candidates = ChildrenOf(top);
            candidates.push_back(top);
            for (const Window candidate : candidates)
            {
                XWindowAttributes attributes{};
                if (m_panelSeen.count(candidate) != 0 ||
                    !XGetWindowAttributes(m_display, candidate, &attributes) ||
                    attributes.map_state != IsViewable)
                    continue;
                // Looked at once when it shows: the panel's, or another's.
                m_panelSeen.insert(candidate);
                const std::vector<long> process = CardinalsOf(candidate, m_atoms[kWindowProcess], 1);
                if (!attributes.override_redirect && !process.empty() && process[0] == m_panel.process)
                    Adopt(candidate, attributes);
            }
        }
        XSync(m_display, False);
        g_trapping = false;
    }

    void Adopt(Window panel, const XWindowAttributes& attributes)
    {
        if (m_panel.owner != 0)
            XSetTransientForHint(m_display, panel, m_panel.owner);
        // What a window manager frames it with (left, right, top, bottom) lies inside too.
        long extents[4] = {0, 0, 0, 0};
        if (const std::vector<long> known = CardinalsOf(panel, m_atoms[kFrameExtents], 4); known.size() == 4)
            for (std::size_t side = 0; side < 4; ++side)
                extents[side] = std::clamp(known[side], 0L, 1000L);
        const int frameWidth = static_cast<int>(extents[0] + extents[1]);
        const int frameHeight = static_cast<int>(extents[2] + extents[3]);
        const NSRect visible = NSScreen::mainScreen()->visibleFrame();
        const int areaLeft = static_cast<int>(visible.origin.x);
        const int areaTop = static_cast<int>(NSScreen::mainScreen()->frame().size.height - NSMaxY(visible));
        const int areaWidth = static_cast<int>(visible.size.width);
        const int areaHeight = static_cast<int>(visible.size.height);
        XSizeHints hints{};
        long supplied = 0;
        const bool hinted = XGetWMNormalHints(m_display, panel, &hints, &supplied) != 0;
        const auto fit = [](int size, int most, int least) { return std::max(std::min(size, most), least); };
        const int width = fit(attributes.width, std::min(m_panel.width, areaWidth - frameWidth),
                              hinted && (hints.flags & PMinSize) != 0 ? hints.min_width : 1);
        const int height = fit(attributes.height, std::min(m_panel.height, areaHeight - frameHeight),
                               hinted && (hints.flags & PMinSize) != 0 ? hints.min_height : 1);
        // Centred over the window that asked, else over the area; then inside the area, its
        // top-left corner first.
        int centreX = 0;
        int centreY = 0;
        XWindowAttributes owner{};
        Window child = 0;
        if (m_panel.owner == 0 || !XGetWindowAttributes(m_display, m_panel.owner, &owner) ||
            !XTranslateCoordinates(m_display, m_panel.owner, DefaultRootWindow(m_display), owner.width / 2,
                                   owner.height / 2, &centreX, &centreY, &child))
        {
            centreX = areaLeft + areaWidth / 2;
            centreY = areaTop + areaHeight / 2;
        }
        const auto place = [](int centre, int size, int start, int room)
        { return std::max(start, std::min(centre - size / 2, start + room - size)); };
        int x = place(centreX, width + frameWidth, areaLeft, areaWidth);
        int y = place(centreY, height + frameHeight, areaTop, areaHeight);
        // The position names the frame's corner, unless the panel asked for its content's.
        if (hinted && (hints.flags & PWinGravity) != 0 && hints.win_gravity == StaticGravity)
        {
            x += static_cast<int>(extents[0]);
            y += static_cast<int>(extents[2]);
        }
        XMoveResizeWindow(m_display, panel, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    }

    std::vector<Window> ChildrenOf(Window window) const
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            found.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // A borderless child window of a window on the screen lies on it, as a part of it: an X11
    // window inside its parent's, which moves, stacks and hides with it (a window manager would
    // take a top-level one for a window of its own). Null for any other window.
    // One over a parent that is not on the screen stands for it instead (standInShownFor); one
    // that lies on its parent already stays there while the parent is hidden.
    NSWindow* LiesOn(NSWindow& window) const
    {
        NSWindow* parent = window.parentWindow();
        if (parent == nullptr || (window.styleMask() & NSTitledWindowMask) != 0 || IsPopUp(window.standInRole()))
            return nullptr;
        if (parent->isVisible())
            return parent;
        const auto shown = m_shown.find(&window);
        const auto under = m_shown.find(parent);
        return shown != m_shown.end() && under != m_shown.end() && shown->second.parentX == under->second.xWindow
                   ? parent
                   : nullptr;
    }

    // The X11 window the window lies in and its place there (top-down), and its size.
    void Geometry(NSWindow& window, Window& parentX, int& x, int& y, int& width, int& height)
    {
        ContentGeometry(window, x, y, width, height);
        parentX = DefaultRootWindow(m_display);
        if (NSWindow* parent = LiesOn(window))
        {
            int parentLeft = 0;
            int parentTop = 0;
            int parentWidth = 0;
            int parentHeight = 0;
            ContentGeometry(*parent, parentLeft, parentTop, parentWidth, parentHeight);
            parentX = Realize(*parent);
            x -= parentLeft;
            y -= parentTop;
        }
    }

    std::map<NSWindow*, Shown>::iterator Create(NSWindow& window)
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        Window parentX = 0;
        Geometry(window, parentX, x, y, width, height);
        Shown shown;
        shown.parentX = parentX;
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0xECECEC;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                                FocusChangeMask;
        attributes.override_redirect = IsPopUp(window.standInRole()) ? True : False;
        attributes.save_under = attributes.override_redirect;
        shown.overrideRedirect = attributes.override_redirect == True;
        shown.xWindow = XCreateWindow(m_display, parentX, x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attributes);
        Atom protocols[] = {m_atoms[kDeleteWindow]};
        XSetWMProtocols(m_display, shown.xWindow, protocols, 1);
        char name[] = "tessellar";
        char className[] = "Tessellar";
        XClassHint classHint{name, className};
        XSetClassHint(m_display, shown.xWindow, &classHint);
        shown.width = width;
        shown.height = height;
        shown.x = x;
        shown.y = y;
        m_mapped[shown.xWindow] = false;
        auto it = m_shown.emplace(&window, shown).first;
        Describe(window, it->second);
        return it;
    }

    // Tells the window manager what the window is: its type, title, owner and whether it keeps
    // its size. A pop-up is left to us; a window whose kind changes while shown is taken back and
    // shown again, as a manager reads the kind only when it takes a window.
    void Describe(NSWindow& window, Shown& shown)
    {
        const EStandInWindowRole role = window.standInRole();
        const bool popUp = IsPopUp(role);
        bool again = false;
        if (popUp != shown.overrideRedirect)
        {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = popUp ? True : False;
            attributes.save_under = attributes.override_redirect;
            XChangeWindowAttributes(m_display, shown.xWindow, CWOverrideRedirect | CWSaveUnder, &attributes);
            shown.overrideRedirect = popUp;
            again = true;
        }
        if (!shown.described || role != shown.role)
        {
            const Atom types[] = {m_atoms[kTypeNormal],      m_atoms[kTypeDialog],       m_atoms[kTypeUtility],
                                  m_atoms[kTypePopUpMenu],   m_atoms[kTypeDropDownMenu], m_atoms[kTypeToolTip]};
            // Managers that know no pop-up menu type take the general menu type second.
            Atom type[2] = {types[static_cast<int>(role)], m_atoms[kTypeMenu]};
            const int count = role == EStandInWindowRole::kPopUpMenu || role == EStandInWindowRole::kDropDownMenu ? 2 : 1;
            XChangeProperty(m_display, shown.xWindow, m_atoms[kNetType], XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(type), count);
            again = again || (shown.described && !popUp);
            shown.role = role;
        }
        const std::string title = window.standInShownTitle();
        if (!shown.described || title != shown.title)
        {
            // WM_NAME is Latin-1 text (type STRING) where the title is, as readers of it expect;
            // _NET_WM_NAME is UTF-8 always.
            std::string latin1;
            const bool inLatin1 = ToLatin1(title, latin1);
            XChangeProperty(m_display, shown.xWindow, XA_WM_NAME, inLatin1 ? XA_STRING : m_atoms[kUTF8String], 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(inLatin1 ? latin1.c_str() : title.c_str()),
                            static_cast<int>(inLatin1 ? latin1.size() : title.size()));
            XChangeProperty(m_display, shown.xWindow, m_atoms[kNetName], m_atoms[kUTF8String], 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.c_str()), static_cast<int>(title.size()));
            shown.title = title;
        }
        const Window owner = popUp ? 0 : OwnerOf(window);
        if (!shown.described || owner != shown.transientFor)
        {
            if (owner != 0)
                XSetTransientForHint(m_display, shown.xWindow, owner);
            else
                XDeleteProperty(m_display, shown.xWindow, XA_WM_TRANSIENT_FOR);
            shown.transientFor = owner;
        }
        // A window that cannot be resized keeps its size under a manager too.
        const bool fixed = !popUp && (window.styleMask() & NSResizableWindowMask) == 0;
        if (!shown.described || fixed != shown.fixedSize ||
            (fixed && (shown.width != shown.hintWidth || shown.height != shown.hintHeight)))
        {
            XSizeHints hints{};
            hints.flags = PPosition | PSize | PWinGravity;
            hints.x = shown.x;
            hints.y = shown.y;
            hints.width = shown.width;
            hints.height = shown.height;
            // Our positions are the content's, both those we ask for and those the manager's
            // events give: with the manager's frame placed round the content where it is asked
            // (rather than the frame's corner there), a window hidden and shown again where it
            // was does not move down by its title bar each time.
            hints.win_gravity = StaticGravity;
            if (fixed)
            {
                hints.flags |= PMinSize | PMaxSize;
                hints.min_width = hints.max_width = shown.width;
                hints.min_height = hints.max_height = shown.height;
            }
            XSetWMNormalHints(m_display, shown.xWindow, &hints);
            shown.fixedSize = fixed;
            shown.hintWidth = shown.width;
            shown.hintHeight = shown.height;
        }
        shown.described = true;
        if (again && m_mapped[shown.xWindow])
        {
            // Shown again by the caller.
            XWithdrawWindow(m_display, shown.xWindow, DefaultScreen(m_display));
            m_mapped[shown.xWindow] = false;
            shown.viewable = false;
        }
    }

    // UTF-8 text as Latin-1 bytes; false when a character lies beyond Latin-1 (or the text is no
    // valid UTF-8).
    static bool ToLatin1(const std::string& text, std::string& latin1)
    {
        latin1.clear();
        if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
            return false;
        for (const char* at = text.c_str(); *at != 0; at = g_utf8_next_char(at))
        {
            const gunichar code = g_utf8_get_char(at);
            if (code > 0xFF)
                return false;
            latin1 += static_cast<char>(code);
        }
        return true;
    }

    // The shown X11 window of the window's owner, for a window that is a dialog or panel of it.
    Window OwnerOf(NSWindow& window) const
    {
        NSWindow* owner = window.standInShownFor() == &window ? window.standInOwner() : nullptr;
        if (owner == nullptr)
            return 0;
        // The owner is seen on the desktop through whatever stands for it.
        for (const auto& [candidate, shown] : m_shown)
        {
            if (candidate->standInShownFor() == owner->standInShownFor() && candidate->isVisible() &&
                candidate != &window)
                return shown.xWindow;
        }
        return 0;
    }

    bool SizeChanged(NSWindow& window, const Shown& shown) const
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        ContentGeometry(window, x, y, width, height);
        return width != shown.width || height != shown.height;
    }

    // Moves a desktop window inside the work area as far as its size allows, its top-left corner
    // first (the one it stands for moves, with its children); true when it moved (the move showed
    // it). What a window manager frames it with counts: its title bar above all.
    bool PlaceInWorkArea(NSWindow& window, const Shown* shown)
    {
        NSWindow* top = window.standInShownFor();
        if (IsPopUp(window.standInRole()) || top->parentWindow() != nullptr)
            return false;
        const NSRect area = NSScreen::mainScreen()->visibleFrame();
        NSRect frame = window.frame();
        if (shown != nullptr)
        {
            // left, right, top, bottom; bottom-up here.
            if (const std::vector<long> extents = CardinalsOf(shown->xWindow, m_atoms[kFrameExtents], 4);
                extents.size() == 4)
            {
                const NSRect content = window.contentRectForFrameRect(frame);
                const auto extent = [&](std::size_t side)
                { return static_cast<double>(std::clamp(extents[side], 0L, 1000L)); };
                frame =
                    NSUnionRect(frame, NSMakeRect(content.origin.x - extent(0), content.origin.y - extent(3),
                                                  content.size.width + extent(0) + extent(1),
                                                  content.size.height + extent(2) + extent(3)));
            }
        }
        double dx = 0;
        double dy = 0;
        if (NSMaxX(frame) > NSMaxX(area))
            dx = NSMaxX(area) - NSMaxX(frame);
        if (frame.origin.x + dx < area.origin.x)
            dx = area.origin.x - frame.origin.x;
        // Bottom-up: a window taller than the area keeps its top (and title bar) inside.
        if (frame.origin.y < area.origin.y)
            dy = area.origin.y - frame.origin.y;
        if (NSMaxY(frame) + dy > NSMaxY(area))
            dy = NSMaxY(area) - NSMaxY(frame);
        if (dx == 0 && dy == 0)
            return false;
        const NSRect from = top->frame();
        top->setFrameOrigin(NSMakePoint(from.origin.x + dx, from.origin.y + dy));
        return m_shown.count(&window) != 0 && m_mapped[m_shown[&window].xWindow];
    }

    // The work area the window manager offers on the current desktop; the whole screen without one.
    void ReadWorkArea()
    {
        NSScreen* screen = NSScreen::mainScreen();
        const NSRect whole = screen->frame();
        const Window root = DefaultRootWindow(m_display);
        long desktop = 0;
        if (const std::vector<long> current = CardinalsOf(root, m_atoms[kCurrentDesktop], 1); !current.empty())
            desktop = std::clamp<long>(current[0], 0, 255);
        const std::vector<long> area = CardinalsOf(root, m_atoms[kWorkArea], 4 * 256);
        const std::size_t at = static_cast<std::size_t>(desktop) * 4;
        if (area.size() >= at + 4 && area[at + 2] > 0 && area[at + 3] > 0)
        {
            screen->standInSetVisibleFrame(NSMakeRect(static_cast<double>(area[at]),
                                                      whole.size.height - static_cast<double>(area[at + 1] + area[at + 3]),
                                                      static_cast<double>(area[at + 2]), static_cast<double>(area[at + 3])));
        }
        else
        {
            screen->standInSetFrame(whole);
        }
    }

    // A CARDINAL list property of a window (at most `most` values; empty when it has none).
    std::vector<long> CardinalsOf(Window window, Atom property, long most) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(m_display, window, property, 0, most, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && data != nullptr)
        {
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + count);
        }
        if (data != nullptr)
            XFree(data);
        return values;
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

    void ReleaseImage(Shown& shown)
    {
        if (shown.image == nullptr)
            return;
        if (shown.shared)
        {
            if (!g_lost)
                XShmDetach(m_display, &shown.segment);
            shmdt(shown.segment.shmaddr);
            shown.image->data = nullptr;
        }
        XDestroyImage(shown.image);
        shown.image = nullptr;
        shown.shared = false;
    }

    // The staging image of the window's size, shared with the server when it can be.
    XImage* ImageFor(Shown& shown, int width, int height)
    {
        if (shown.image != nullptr && shown.image->width == width && shown.image->height == height)
            return shown.image;
        Sync(); // the server may still read the old one
        ReleaseImage(shown);
        const int screen = DefaultScreen(m_display);
        Visual* visual = DefaultVisual(m_display, screen);
        if (m_shm)
        {
            shown.image =
                XShmCreateImage(m_display, visual, static_cast<unsigned>(m_format.depth), ZPixmap, nullptr,
                                &shown.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (shown.image != nullptr)
            {
                const std::size_t size = static_cast<std::size_t>(shown.image->bytes_per_line) * height;
                shown.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
                void* address = shown.segment.shmid >= 0 ? shmat(shown.segment.shmid, nullptr, 0) : nullptr;
                if (address != nullptr && address != reinterpret_cast<void*>(-1))
                {
                    shown.segment.shmaddr = shown.image->data = static_cast<char*>(address);
                    shown.segment.readOnly = True;
                    // A server on another machine cannot attach: then the pixels go in the requests.
                    g_trapping = true;
                    g_trappedError = 0;
                    XShmAttach(m_display, &shown.segment);
                    XSync(m_display, False);
                    g_trapping = false;
                    shown.shared = g_trappedError == 0;
                    if (!shown.shared)
                        shmdt(address);
                }
                if (shown.segment.shmid >= 0)
                    shmctl(shown.segment.shmid, IPC_RMID, nullptr); // goes once both sides let go
                if (!shown.shared)
                {
                    shown.image->data = nullptr;
                    XDestroyImage(shown.image);
                    shown.image = nullptr;
                    m_shm = false;
                }
            }
        }
        if (shown.image == nullptr)
        {
            const int bytesPerPixel = m_format.bitsPerPixel / 8;
            char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * bytesPerPixel));
            shown.image = XCreateImage(m_display, visual, static_cast<unsigned>(m_format.depth), ZPixmap, 0, data,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       m_format.bitsPerPixel, width * bytesPerPixel);
            if (shown.image == nullptr)
            {
                std::free(data);
                return nullptr;
            }
            // Our rows are in this machine's order; Xlib swaps them for a server of the other.
            shown.image->byte_order = LSBFirst;
        }
        return shown.image;
    }

    // Waits for the server to finish with shared images before they are written again.
    void Sync()
    {
        if (m_shmPending)
        {
            XSync(m_display, False);
            m_shmPending = false;
        }
    }

    // True when the whole area (top-down) is about to be drawn again: what the window holds there
    // now would be sent for nothing, as the next display of the window sends it anyway.
    static bool RedrawPending(NSWindow& window, const Area& area)
    {
        int height = 0;
        window.standInPixels(nullptr, &height);
        const NSRect base = NSMakeRect(area.x, height - area.y - area.height, area.width, area.height);
        const std::vector<NSRect>& dirty = window.standInDirtyRects();
        return std::any_of(dirty.begin(), dirty.end(),
                           [&](const NSRect& rect) { return NSEqualRects(NSUnionRect(rect, base), rect); });
    }

    // Rectangles of the window's pixels (top-down) to its X11 window. They come from one state of
    // the pixels: a shared image is waited for once, not between them (where two overlap, the
    // server reads the same values whichever it reads first).
    void Put(NSWindow& window, Shown& shown, const Area* areas, std::size_t count)
    {
        int pixelsWide = 0;
        int pixelsHigh = 0;
        const std::uint32_t* pixels = window.standInPixels(&pixelsWide, &pixelsHigh);
        if (pixels == nullptr || count == 0)
            return;
        XImage* image = ImageFor(shown, pixelsWide, pixelsHigh);
        if (image == nullptr)
            return;
        if (shown.shared)
            Sync();
        const int bytesPerPixel = m_format.bitsPerPixel / 8;
        const GC gc = DefaultGC(m_display, DefaultScreen(m_display));
        for (const Area& area : std::span<const Area>(areas, count))
        {
            const int right = std::min(pixelsWide, area.x + area.width);
            const int bottom = std::min(pixelsHigh, area.y + area.height);
            const int x = std::max(0, area.x);
            const int y = std::max(0, area.y);
            if (right <= x || bottom <= y)
                continue;
            for (int row = y; row < bottom; ++row)
            {
                m_format.ConvertRow(pixels + static_cast<std::size_t>(row) * pixelsWide + x,
                                    image->data + static_cast<std::size_t>(row) * image->bytes_per_line +
                                        x * bytesPerPixel,
                                    right - x);
            }
            const auto w = static_cast<unsigned>(right - x);
            const auto h = static_cast<unsigned>(bottom - y);
            if (shown.shared)
            {
                XShmPutImage(m_display, shown.xWindow, gc, image, x, y, x, y, w, h, False);
                m_shmPending = true;
            }
            else
            {
                XPutImage(m_display, shown.xWindow, gc, image, x, y, x, y, w, h);
            }
            m_sentPixels += static_cast<unsigned long long>(w) * h;
        }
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

    static std::string Utf8(std::uint32_t code)
    {
        char text[8] = {};
        return std::string(text, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(code), text)));
    }

    // The text a key types, as UTF-8 whatever the process locale.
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
        } special[] = {{XK_Up, "\xef\x9c\x80"},     {XK_Down, "\xef\x9c\x81"},      {XK_Left, "\xef\x9c\x82"},
                       {XK_Right, "\xef\x9c\x83"},  {XK_Page_Up, "\xef\x9c\xac"},   {XK_Page_Down, "\xef\x9c\xad"},
                       {XK_Home, "\xef\x9c\xa9"},   {XK_End, "\xef\x9c\xab"},       {XK_Delete, "\xef\x9c\xa8"},
                       {XK_BackSpace, "\x7f"},      {XK_Return, "\r"},              {XK_KP_Enter, "\r"},
                       {XK_Escape, "\x1b"},         {XK_Tab, "\t"},                 {XK_ISO_Left_Tab, "\x19"}};
        for (const auto& entry : special)
        {
            if (symbol == entry.symbol)
            {
                return entry.utf8;
            }
        }
        // Latin-1 keysyms are their code points, Unicode keysyms carry theirs above 0x1000000;
        // XLookupString would give Latin-1 bytes for the first and nothing for the second.
        if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF))
        {
            // Control turns letters into control characters: those come from XLookupString.
            if (length == 1 && static_cast<unsigned char>(text[0]) < 0x20)
                return std::string(text, 1);
            return Utf8(static_cast<std::uint32_t>(symbol));
        }
        if (symbol >= 0x1000100 && symbol <= 0x110FFFF)
            return Utf8(static_cast<std::uint32_t>(symbol - 0x1000000));
        if (symbol == XK_EuroSign)
            return Utf8(0x20AC);
        // Anything else: only plain ASCII from XLookupString passes as text.
        std::string ascii;
        for (int i = 0; i < std::max(0, length); ++i)
        {
            if (static_cast<unsigned char>(text[i]) < 0x80)
                ascii += text[i];
        }
        return ascii;
    }

    // Where the window is on the screen: a window manager's synthetic event says it; a real
    // one is relative to the parent, which a reparenting manager makes.
    void ScreenPosition(const XConfigureEvent& configure, int& x, int& y) const
    {
        x = configure.x;
        y = configure.y;
        if (!configure.send_event)
        {
            Window child = 0;
            XTranslateCoordinates(m_display, configure.window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        }
    }

    void Configured(NSWindow& window, Shown& shown, const XConfigureEvent& configure)
    {
        // A window lying on another moves only when we move it.
        if (configure.serial < shown.requestSerial || shown.parentX != DefaultRootWindow(m_display))
        {
            return; // the answer to a request older than our last one
        }
        int x = 0;
        int y = 0;
        ScreenPosition(configure, x, y);
        const bool resized = configure.width != shown.width || configure.height != shown.height;
        const bool moved = x != shown.x || y != shown.y;
        if (!resized && !moved)
        {
            return;
        }
        shown.width = configure.width;
        shown.height = configure.height;
        shown.x = x;
        shown.y = y;
        // The content takes the new place and size; its top edge is where the display says.
        const NSRect frame = window.frame();
        const NSRect wanted =
            NSWindow::frameRectForContentRect(NSMakeRect(0, 0, configure.width, configure.height), window.styleMask());
        const double screenHeight = NSScreen::mainScreen()->frame().size.height;
        const NSRect content = window.contentRectForFrameRect(frame);
        const double titleBar = frame.size.height - content.size.height;
        const double left = moved ? x : frame.origin.x;
        const double top = moved ? screenHeight - y + titleBar : NSMaxY(frame);
        m_fromDisplay = &window;
        window.setFrame(NSMakeRect(left, top - wanted.size.height, wanted.size.width, wanted.size.height), resized);
        m_fromDisplay = nullptr;
    }

    void Handle(XEvent& event)
    {
        if (event.type == MappingNotify)
        {
            // The keyboard's layout changed: keys are looked up in the new one from now on.
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(m_display))
        {
            if (event.xproperty.atom == m_atoms[kWorkArea] || event.xproperty.atom == m_atoms[kCurrentDesktop])
                ReadWorkArea();
            return;
        }
        NSWindow* window = WindowOf(event.xany.window);
        if (window == nullptr)
        {
            return;
        }
        if (BlockedByModalRun(*window, event))
        {
            return;
        }
        window->retain();
        switch (event.type)
        {
        case MapNotify:
        case UnmapNotify:
        {
            auto it = m_shown.find(window);
            if (it != m_shown.end())
            {
                it->second.viewable = event.type == MapNotify;
                if (it->second.viewable && window->isKeyWindow())
                    Focus(it->second.xWindow);
                // Taken off the screen while we keep it mapped: a window manager minimised it (or
                // showed another workspace); mapped again, it is back.
                if (m_mapped[it->second.xWindow] && !it->second.overrideRedirect)
                    window->standInSetMiniaturized(event.type == UnmapNotify);
            }
            break;
        }
        case FocusIn:
            // The desktop gave the window the keyboard (a window manager as it showed it, the
            // user choosing it): it is the key window, as on the Mac the window the keys go to is.
            if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyPointer &&
                !IsPopUp(window->standInRole()) && window->isVisible() && !window->isKeyWindow())
                window->makeKeyWindow();
            break;
        case LeaveNotify:
            // Out of the window (not a grab taking the pointer, as a menu's does): as on the Mac,
            // what the pointer was over knows it left, and a tooltip waiting for it goes.
            if (event.xcrossing.mode == NotifyNormal)
                window->standInPointerLeft();
            break;
        case Expose:
        {
            auto it = m_shown.find(window);
            if (it != m_shown.end())
            {
                const XExposeEvent& expose = event.xexpose;
                const Area area{expose.x, expose.y, expose.width, expose.height};
                // A part about to be drawn again goes when it is: this pump displays after its events.
                if (!RedrawPending(*window, area))
                    Put(*window, it->second, &area, 1);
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
            // Buttons 6 and 7 are a wheel tilted sideways (or a touchpad swiped sideways), left and
            // right: a sideways scroll on their press. 8 and up are a mouse's side buttons (back,
            // forward), which nothing here takes. None of them is a click, and no release of theirs
            // goes anywhere, so that one coming in the middle of a drag does not end it.
            if (button.button == 6 || button.button == 7)
            {
                if (event.type == ButtonPress)
                {
                    window->sendEvent(
                        NSEvent::scrollEvent(at, flags, window, 0, button.button == 6 ? 1.0 : -1.0));
                }
                break;
            }
            if (button.button > 7)
                break;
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
            }
            if (!button.send_event)
                PointerAt(button.x_root, button.y_root);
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
            if (!motion.send_event)
                PointerAt(motion.x_root, motion.y_root);
            window->sendEvent(
                NSEvent::mouseEvent(type, Base(*window, motion.x, motion.y), Modifiers(motion.state), window, 0));
            break;
        }
        case KeyPress:
        case KeyRelease:
        {
            // This keyboard has no Command key: on keys Control stands for it, so that Control-A,
            // -C, -V and -X edit text as their Command forms do on the Mac. The characters are
            // then those of the key alone, as the Mac's are under Command.
            XKeyEvent key = event.xkey;
            NSUInteger flags = Modifiers(key.state);
            if ((key.state & ControlMask) != 0)
            {
                flags = (flags & ~static_cast<NSUInteger>(NSControlKeyMask)) | NSCommandKeyMask;
                key.state &= ~static_cast<unsigned int>(ControlMask);
            }
            const std::string characters = Characters(key);
            window->sendEvent(NSEvent::keyEvent(event.type == KeyPress ? NSKeyDown : NSKeyUp, flags, window,
                                                characters.c_str(), static_cast<unsigned short>(key.keycode)));
            break;
        }
        case ConfigureNotify:
        {
            auto it = m_shown.find(window);
            if (it != m_shown.end())
            {
                Configured(*window, it->second, event.xconfigure);
            }
            break;
        }
        case ClientMessage:
            if (event.xclient.message_type == m_atoms[kProtocols] &&
                static_cast<Atom>(event.xclient.data.l[0]) == m_atoms[kDeleteWindow])
            {
                // The close box of what the desktop shows: the window it stands for closes.
                NSWindow* closing = window->standInShownFor();
                closing->retain();
                closing->performClose();
                closing->release();
            }
            break;
        default: break;
        }
        window->release();
    }

    // While a modal run goes on, the user works in its window (and what it opens) only: presses,
    // keys and pointer moves for other windows go nowhere, and a press brings the modal window
    // forward. The keyboard stays with it: a window manager gives it to the window clicked (its
    // title bar too), and it comes back. While another program's panel runs, input goes nowhere in
    // any window. A close request of a window held so is the user's wish to be rid of it, which
    // nothing should refuse: what holds it ends as cancelled, and it closes after.
    bool BlockedByModalRun(NSWindow& window, const XEvent& event)
    {
        if (IsCloseRequest(event) && HeldBehindModalRun(window))
        {
            NSApp->standInCloseAfterModalRuns(&window);
            return true;
        }
        switch (event.type)
        {
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case KeyPress:
        case KeyRelease:
        case ClientMessage: break;
        case FocusIn:
            if (event.xfocus.mode != NotifyNormal && event.xfocus.mode != NotifyWhileGrabbed)
                return false;
            break;
        default: return false;
        }
        // Another program's panel (a file chooser) holds the user: none of our windows takes input.
        if (NSApp->standInOutsidePanel())
            return true;
        NSWindow* modal = NSApp->modalWindow();
        if (modal == nullptr || IsPopUp(window.standInRole()))
            return false;
        int depth = 0;
        for (NSWindow* w = &window; w != nullptr && depth < 64; w = w->standInOwner(), ++depth)
        {
            if (w == modal)
                return false;
        }
        if (event.type == ButtonPress || event.type == FocusIn)
        {
            auto it = m_shown.find(modal);
            if (it != m_shown.end())
            {
                if (event.type == ButtonPress)
                    XRaiseWindow(m_display, it->second.xWindow);
                if (it->second.viewable)
                    Focus(it->second.xWindow);
            }
        }
        return true;
    }

    bool IsCloseRequest(const XEvent& event) const
    {
        return event.type == ClientMessage && event.xclient.message_type == m_atoms[kProtocols] &&
               static_cast<Atom>(event.xclient.data.l[0]) == m_atoms[kDeleteWindow];
    }

    // Whether a modal run, a menu or another program's panel holds the user away from the window:
    // it is not the modal window, nor one that window (or a menu) opened.
    bool HeldBehindModalRun(NSWindow& window) const
    {
        if (!NSApp->standInHoldsUser() || IsPopUp(window.standInRole()))
            return false;
        if (NSApp->standInOutsidePanel() || NSMenu::standInTrackedMenu() != nullptr)
            return true;
        NSWindow* modal = NSApp->modalWindow();
        int depth = 0;
        for (NSWindow* w = &window; w != nullptr && depth < 64; w = w->standInOwner(), ++depth)
        {
            if (w == modal)
                return false;
        }
        return true;
    }

    // The keyboard to a window of ours, or to PointerRoot (wherever the pointer is).
    void Focus(Window target)
    {
        // The window may have gone from the screen in between: a refusal is no fault.
        g_trapping = true;
        XSetInputFocus(m_display, target, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        g_trapping = false;
    }

    Display* m_display;
    PixelFormat m_format;
    Atom m_atoms[kAtomCount] = {};
    std::set<NSWindow*> m_placed;
    Panel m_panel;
    std::set<Window> m_panelSeen;
    bool m_shm = false;
    bool m_shmPending = false;
    unsigned long long m_sentPixels = 0;
    std::map<NSWindow*, Shown> m_shown;
    std::map<Window, bool> m_mapped;
    std::map<unsigned long, NSWindow*> m_embeds;
    NSWindow* m_fromDisplay = nullptr;
    unsigned int m_lastButton = 0;
    Time m_lastTime = 0;
    int m_lastX = 0;
    int m_lastY = 0;
    NSInteger m_clicks = 0;
    bool m_pointerKnown = false;
    int m_pointerX = 0;
    int m_pointerY = 0;

    void PointerAt(int x, int y)
    {
        m_pointerKnown = true;
        m_pointerX = x;
        m_pointerY = y;
    }
};

CBridge* g_bridge = nullptr;

// After the connection broke: the windows go on off-screen, nothing more is asked of the display.
void DetachIfLost()
{
    if (g_bridge != nullptr && g_lost)
    {
        CX11Bridge::Stop();
    }
}

} // namespace

bool CX11Bridge::Start(const char* displayName)
{
    // Starting asks the screen, which may try to open $DISPLAY: the display being opened wins.
    static bool starting = false;
    if (g_bridge != nullptr || starting)
    {
        return g_bridge != nullptr;
    }
    starting = true;
    const bool started = StartOn(displayName);
    starting = false;
    return started;
}

bool CX11Bridge::StartOn(const char* displayName)
{
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnIOError);
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
    {
        return false;
    }
    XSetIOErrorExitHandler(display, &OnIOErrorExit, nullptr);
    PixelFormat format;
    const std::string refused = format.Read(display);
    if (!refused.empty())
    {
        std::fprintf(stderr, "X11 display: %s\n", refused.c_str());
        XCloseDisplay(display);
        return false;
    }
    g_lost = false;
    g_bridge = new CBridge(display, format);
    NSWindow::standInSetObserver(g_bridge);
    NSApp->standInSetEventPump([] { return Pump(); });
    NSApp->standInSetEventWait([](double until) { return Wait(until); });
    return true;
}

void CX11Bridge::Stop()
{
    if (g_bridge == nullptr)
    {
        return;
    }
    NSWindow::standInSetObserver(nullptr);
    CBridge* bridge = g_bridge;
    g_bridge = nullptr;
    delete bridge;
    g_lost = false;
}

bool CX11Bridge::IsRunning()
{
    DetachIfLost();
    return g_bridge != nullptr;
}

bool CX11Bridge::HasDisplay()
{
    // The screen is what opens the display the first time anything asks.
    NSScreen::mainScreen();
    return IsRunning();
}

bool CX11Bridge::Pump()
{
    if (g_bridge == nullptr)
    {
        return false;
    }
    const bool any = g_bridge->Pump();
    DetachIfLost();
    // Tooltips show once the pointer rested, with or without events.
    ToolTipTick();
    return any;
}

bool CX11Bridge::Wait(double until)
{
    DetachIfLost();
    return g_bridge != nullptr && g_bridge->Wait(until);
}

void CX11Bridge::Sync()
{
    DetachIfLost();
    if (g_bridge != nullptr)
    {
        XSync(g_bridge->GetDisplay(), False);
        DetachIfLost();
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

void CX11Bridge::FollowPanel(int process, unsigned long owner, int width, int height)
{
    if (g_bridge != nullptr)
        g_bridge->FollowPanel(process, owner, width, height);
}

void* CX11Bridge::GetDisplay()
{
    return g_bridge != nullptr ? g_bridge->GetDisplay() : nullptr;
}

bool CX11Bridge::PointerMoved(NSPoint& location)
{
    if (g_bridge == nullptr || !NSThread::isMainThread())
    {
        return false;
    }
    const bool moved = g_bridge->PointerMoved(location);
    DetachIfLost();
    return moved && g_bridge != nullptr;
}

unsigned long long CX11Bridge::SentPixelCount()
{
    return g_bridge != nullptr ? g_bridge->SentPixels() : 0;
}

bool CX11Bridge::UsesSharedMemory()
{
    return g_bridge != nullptr && g_bridge->SharesMemory();
}

} // namespace AppKitStandIn
