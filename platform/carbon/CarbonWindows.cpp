/*
 * Keeps window records in one list ordered front to back, which serves both as the stacking order
 * and as the test of whether a reference is still live. CreateNewWindow puts a hidden record at
 * the front, and the last ReleaseWindow takes it out and deletes it. Sizing, moving, showing and
 * hiding change the record and then tell the follower set by SetWindowChangedCallback.
 */
#include "platform/carbon/CarbonWindows.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/carbon/HIView.h"

// The creator holds the first reference. The port is only borrowed: deleting the record does not
// free it.
struct OpaqueWindowPtr
{
    WindowClass windowClass;
    WindowAttributes attributes;
    CarbonWindowBounds bounds;
    bool shown;
    CarbonStandIn::WindowChangedCallback changed = nullptr;
    void* context = nullptr;
    int references = 1;
    bool active = false;
    std::string title;
    GrafPort* port = nullptr;
};

namespace
{
constexpr OSStatus kParamErr = -50;

// Called after the record is updated, so the follower reads the new state. The window must not be
// null.
void Changed(WindowRef window)
{
    if (window->changed != nullptr)
    {
        window->changed(window, window->context);
    }
}

constexpr OSStatus kErrInvalidWindowRef = -5600;

// Live windows, front to back. GUI thread only.
std::vector<WindowRef>& WindowList()
{
    static std::vector<WindowRef> list;
    return list;
}

// Compares pointers without reading through them, so a reference to a deleted window can be asked
// about.
bool IsLive(WindowRef window)
{
    const auto& list = WindowList();
    return window != nullptr && std::find(list.begin(), list.end(), window) != list.end();
}

} // namespace

extern "C"
{

    OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const CarbonWindowBounds* bounds,
                             WindowRef* window)
    {
        if (bounds == nullptr || window == nullptr)
        {
            return kParamErr;
        }
        auto* made = new OpaqueWindowPtr;
        made->windowClass = windowClass;
        made->attributes = attributes;
        made->bounds = *bounds;
        made->shown = false;
        *window = made;
        // The new window goes in front of the others but stays hidden, so FrontNonFloatingWindow
        // passes over it until ShowWindow.
        WindowList().insert(WindowList().begin(), *window);
        return 0;
    }

    OSStatus GetWindowClass(WindowRef window, WindowClass* windowClass)
    {
        if (window == nullptr || windowClass == nullptr)
        {
            return kParamErr;
        }
        *windowClass = window->windowClass;
        return 0;
    }

    void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean)
    {
        if (window != nullptr)
        {
            // The top left corner stays; only right and bottom move.
            window->bounds.right = static_cast<SInt16>(window->bounds.left + width);
            window->bounds.bottom = static_cast<SInt16>(window->bounds.top + height);
            Changed(window);
        }
    }

    void MoveWindow(WindowRef window, SInt16 left, SInt16 top, Boolean)
    {
        if (window != nullptr)
        {
            // The size is taken before the bounds are replaced. A window at top 10, left 20,
            // bottom 110, right 220 moved to left 5, top 7 ends at bottom 107, right 205.
            const SInt16 width = static_cast<SInt16>(window->bounds.right - window->bounds.left);
            const SInt16 height = static_cast<SInt16>(window->bounds.bottom - window->bounds.top);
            window->bounds = CarbonWindowBounds{top, left, static_cast<SInt16>(top + height),
                                                static_cast<SInt16>(left + width)};
            Changed(window);
        }
    }

    void ShowWindow(WindowRef window)
    {
        if (window != nullptr)
        {
            window->shown = true;
            Changed(window);
        }
    }

    void HideWindow(WindowRef window)
    {
        if (window != nullptr)
        {
            window->shown = false;
            Changed(window);
        }
    }

    void DisposeWindow(WindowRef window)
    {
        // A window that is not live is ignored, as the error has no way out of a void call.
        ReleaseWindow(window);
    }

    OSStatus RetainWindow(WindowRef window)
    {
        if (!IsLive(window))
        {
            return kErrInvalidWindowRef;
        }
        ++window->references;
        return 0;
    }

    OSStatus ReleaseWindow(WindowRef window)
    {
        if (!IsLive(window))
        {
            return kErrInvalidWindowRef;
        }
        // The window leaves the list first, so it no longer counts as live while its views are
        // disposed of. The record is deleted last because that step is still given its pointer.
        if (--window->references == 0)
        {
            auto& list = WindowList();
            list.erase(std::remove(list.begin(), list.end(), window), list.end());
            CarbonStandIn::DisposeViewsOf(window);
            delete window;
        }
        return 0;
    }

    Boolean IsValidWindowPtr(WindowRef window)
    {
        return IsLive(window);
    }

    WindowRef FrontNonFloatingWindow(void)
    {
        // The list runs front to back, so the first match is the front-most.
        for (WindowRef window : WindowList())
        {
            if (window->shown && window->windowClass != kFloatingWindowClass &&
                window->windowClass != kUtilityWindowClass)
            {
                return window;
            }
        }
        return nullptr;
    }

    WindowRef GetNextWindowOfClass(WindowRef window, WindowClass windowClass, Boolean mustBeVisible)
    {
        const auto& list = WindowList();
        // A null or dead window is not in the list and gives null; it does not start a search from
        // the front.
        auto it = std::find(list.begin(), list.end(), window);
        if (it == list.end())
        {
            return nullptr;
        }
        for (++it; it != list.end(); ++it)
        {
            if ((*it)->windowClass == windowClass && (!mustBeVisible || (*it)->shown))
            {
                return *it;
            }
        }
        return nullptr;
    }

    OSStatus ActivateWindow(WindowRef window, Boolean activate)
    {
        if (!IsLive(window))
        {
            return kErrInvalidWindowRef;
        }
        // Only this window's flag changes: the others keep theirs, the order stays and the
        // follower is not called.
        window->active = activate;
        return 0;
    }

    OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title)
    {
        if (!IsLive(window) || title == nullptr)
        {
            return kErrInvalidWindowRef;
        }
        *title = CFStringCreateWithCString(nullptr, window->title.c_str(), kCFStringEncodingUTF8);
        return *title != nullptr ? 0 : kParamErr;
    }

    OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title)
    {
        if (!IsLive(window) || title == nullptr)
        {
            return kErrInvalidWindowRef;
        }
        // Room for 1023 bytes of UTF-8 and the terminator. A longer title fails the conversion,
        // and the old one is kept.
        char text[1024] = {};
        if (!CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8))
        {
            return kParamErr;
        }
        window->title = text;
        return 0;
    }

    WindowRef GetWindowOfQuickDrawPort(GrafPort* port)
    {
        // Windows without a port hold null, so a null port would otherwise match the first of
        // them.
        if (port == nullptr)
        {
            return nullptr;
        }
        for (WindowRef window : WindowList())
        {
            if (window->port == port)
            {
                return window;
            }
        }
        return nullptr;
    }

} // extern "C"

namespace CarbonStandIn
{

CarbonWindowBounds GetWindowBounds(WindowRef window)
{
    return window != nullptr ? window->bounds : CarbonWindowBounds{0, 0, 0, 0};
}

void FollowWindowBounds(WindowRef window, const CarbonWindowBounds& bounds)
{
    if (window != nullptr)
    {
        // Calling Changed here would send the follower its own move back.
        window->bounds = bounds;
    }
}

WindowAttributes GetWindowAttributes(WindowRef window)
{
    return window != nullptr ? window->attributes : 0;
}

bool IsWindowShown(WindowRef window)
{
    return window != nullptr && window->shown;
}

const char* GetWindowTitle(WindowRef window)
{
    // The pointer belongs to the record: it lasts until the title is next set or the window is
    // deleted.
    return window != nullptr ? window->title.c_str() : "";
}

void SetWindowChangedCallback(WindowRef window, WindowChangedCallback callback, void* context)
{
    if (window != nullptr)
    {
        // A window has one follower, so a new callback replaces the last. The context is handed
        // back to it untouched.
        window->changed = callback;
        window->context = context;
    }
}

bool IsWindowActive(WindowRef window)
{
    // The list is checked first, so a window already deleted answers false without its record
    // being read.
    return IsLive(window) && window->active;
}

void BringWindowToFront(WindowRef window)
{
    auto& list = WindowList();
    auto it = std::find(list.begin(), list.end(), window);
    // A window not in the list is left out, so a dead reference cannot get back in. The follower
    // is not told of the new order.
    if (it != list.end())
    {
        list.erase(it);
        list.insert(list.begin(), window);
    }
}

void SetWindowPort(WindowRef window, GrafPort* port)
{
    // Setting a port on a dead window does nothing. GetWindowOfQuickDrawPort later finds the
    // window by this pointer.
    if (IsLive(window))
    {
        window->port = port;
    }
}

} // namespace CarbonStandIn
