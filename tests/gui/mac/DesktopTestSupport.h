#pragma once

// What the desktop tests share: work on the main run loop while a modal run or a menu holds it
// (the user's side of the test, from inside the loop), and where a view is on the screen.

#include <functional>
#include <string>

#include "platform/appkit/AppKit.h"
#include "platform/corefoundation/CFRunLoop.h"

namespace TessellarTest
{

// Work on the main run loop in the given mode, every `interval` seconds of the real clock while
// `step` answers true (it gets the seconds since the script began).
class CTimerScript
{
public:
    CTimerScript(CFRunLoopMode mode, double interval, std::function<bool(double)> step)
        : m_step(std::move(step)), m_start(CFAbsoluteTimeGetCurrent())
    {
        CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
        m_timer = CFRunLoopTimerCreate(nullptr, m_start + interval, interval, 0, 0, &Fire, &context);
        CFRunLoopAddTimer(CFRunLoopGetMain(), m_timer, mode);
    }
    ~CTimerScript()
    {
        CFRunLoopTimerInvalidate(m_timer);
        CFRelease(m_timer);
    }
    CTimerScript(const CTimerScript&) = delete;
    CTimerScript& operator=(const CTimerScript&) = delete;

private:
    static void Fire(CFRunLoopTimerRef timer, void* info)
    {
        auto* script = static_cast<CTimerScript*>(info);
        if (!script->m_step(CFAbsoluteTimeGetCurrent() - script->m_start))
            CFRunLoopTimerInvalidate(timer);
    }

    std::function<bool(double)> m_step;
    double m_start;
    CFRunLoopTimerRef m_timer = nullptr;
};

// The first view of that class in the view or below it, depth first, that `wanted` accepts; null
// when none.
template <class View, class Wanted> View* FindView(NSView* view, const Wanted& wanted)
{
    if (view == nullptr)
        return nullptr;
    if (auto* found = dynamic_cast<View*>(view); found != nullptr && wanted(*found))
        return found;
    for (NSView* sub : view->subviews())
    {
        if (View* found = FindView<View>(sub, wanted))
            return found;
    }
    return nullptr;
}

// The first button with the title in the view or below it; null when none.
inline NSButton* FindButton(NSView* view, const std::string& title)
{
    return FindView<NSButton>(view, [&](NSButton& button) { return button.title() == title; });
}

// A point of a window's content (top-down) on the screen, top-down as the display counts.
inline void ContentOnScreen(NSWindow* window, double x, double y, int& screenX, int& screenY)
{
    const NSRect content = window->contentRectForFrameRect(window->frame());
    screenX = static_cast<int>(content.origin.x + x);
    screenY = static_cast<int>(NSScreen::mainScreen()->frame().size.height - NSMaxY(content) + y);
}

// The centre of a view on the screen, top-down.
inline void ScreenCentre(NSView* view, int& x, int& y)
{
    const NSRect inBase = view->convertRectToView(view->bounds(), nullptr);
    const double height = view->window()->contentRectForFrameRect(view->window()->frame()).size.height;
    ContentOnScreen(view->window(), inBase.origin.x + inBase.size.width / 2,
                    height - (inBase.origin.y + inBase.size.height / 2), x, y);
}

} // namespace TessellarTest
