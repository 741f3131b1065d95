#include "platform/appkit/NSApplication.h"

#include <poll.h>

#include <limits>

#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSThread.h"
#include "platform/appkit/NSWindow.h"
#include "platform/corefoundation/CFRunLoop.h"

namespace
{

objc_class g_applicationClass{"NSApplication", NSObject::classObject()};

void RunModalMessage(id self, SEL, id window)
{
    static_cast<NSApplication*>(self)->runModalForWindow(static_cast<NSWindow*>(window));
}

void StopModalMessage(id self, SEL)
{
    static_cast<NSApplication*>(self)->stopModal();
}

// Every window on the screen draws what changed.
void DisplayWindows()
{
    for (NSWindow* shown : NSWindow::standInOrderedWindows())
    {
        shown->displayIfNeeded();
    }
}

} // namespace

Class NSApplication::classObject()
{
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_applicationClass, nullptr);
        class_addMethod(&g_applicationClass, sel_registerName("runModalForWindow:"), objc_imp(&RunModalMessage),
                        "v@:@");
        class_addMethod(&g_applicationClass, sel_registerName("stopModal"), objc_imp(&StopModalMessage), "v@:");
        return true;
    }();
    (void)registered;
    return &g_applicationClass;
}

Class NSApplication::objectClass() const
{
    return classObject();
}

NSApplication* NSApplication::sharedApplication()
{
    static NSApplication* application = []
    {
        classObject();
        return new NSApplication();
    }();
    return application;
}

NSInteger NSApplication::runModalForWindow(NSWindow* window)
{
    // Nothing may hold the user once the application's windows are ending.
    if (window == nullptr || standInEndsModalRuns())
    {
        return NSModalResponseAbort;
    }
    window->retain();
    // A window run modally is a dialog of the window the user was in.
    if (window->standInRole() == EStandInWindowRole::kNormal || window->standInRole() == EStandInWindowRole::kUtility)
    {
        window->standInSetRole(EStandInWindowRole::kDialog);
    }
    if (window->standInOwner() == nullptr)
    {
        NSWindow* key = keyWindow();
        window->standInSetOwner(key != nullptr ? key->standInShownFor() : nullptr);
    }
    window->makeKeyAndOrderFront();
    m_runs.push_back(Run{window});
    standInNoteHold(true);
    const std::size_t depth = m_runs.size();
    const auto end = [&](NSInteger code)
    {
        m_runs[depth - 1].stopped = true;
        m_runs[depth - 1].code = code;
    };
    while (!m_runs[depth - 1].stopped)
    {
        if (standInEndsModalRuns())
        {
            end(NSModalResponseAbort);
            break;
        }
        ++m_modalPasses;
        const std::int32_t result = CFRunLoopRunInMode(NSModalPanelRunLoopMode, 0, true);
        if (result == kCFRunLoopRunHandledSource)
        {
            continue;
        }
        if (m_pump && m_pump())
        {
            continue;
        }
        if (m_runs[depth - 1].stopped)
        {
            break;
        }
        // What timers and posted work changed shows before the loop sleeps.
        DisplayWindows();
        if (m_idleHook)
        {
            if (!m_idleHook())
            {
                end(NSModalResponseAbort);
            }
            continue;
        }
        // Closed or hidden without being stopped: nothing is left to answer.
        if (!window->isVisible())
        {
            end(NSModalResponseAbort);
            continue;
        }
        // A manual clock moves only when a test says: no timer comes due by waiting.
        const double until = CFStandIn::IsManualClock()
                                 ? std::numeric_limits<double>::infinity()
                                 : CFStandIn::RunLoopNextTimerDate(CFRunLoopGetMain(), NSModalPanelRunLoopMode);
        if (!m_wait || !m_wait(until))
        {
            end(NSModalResponseAbort);
        }
    }
    const NSInteger code = m_runs[depth - 1].code;
    m_runs.pop_back();
    standInNoteHold(false);
    window->release();
    return code;
}

void NSApplication::standInRunWhileOutsidePanel(int fd, const std::function<bool()>& done,
                                                const std::function<bool()>& cancel)
{
    const bool outer = m_outsidePanel;
    m_outsidePanel = true;
    standInNoteHold(true);
    for (;;)
    {
        if (standInEndsModalRuns() && cancel())
        {
            break;
        }
        // With a display the windows are looked after every few hundredths of a second; without
        // one there is nothing to look after, and only the other program is waited for.
        pollfd waited{fd, POLLIN, 0};
        if (poll(&waited, 1, m_pump ? 20 : 1000) > 0 && done())
        {
            break;
        }
        if (m_pump)
        {
            // Every timer due and all the work posted, each once: one of them a pass left the
            // others waiting behind a timer that is due at every pass, and the windows stood still.
            CFStandIn::RunLoopRunPending(CFRunLoopGetMain(), NSModalPanelRunLoopMode);
            m_pump();
            DisplayWindows();
        }
    }
    standInNoteHold(false);
    m_outsidePanel = outer;
}

bool NSApplication::standInHoldsUser() const
{
    return !m_runs.empty() || m_outsidePanel || NSMenu::standInTrackedMenu() != nullptr;
}

void NSApplication::standInSetModalRunsEnded(bool ended)
{
    m_modalRunsEnded.store(ended, std::memory_order_release);
    // A modal run waiting on the display or the run loop looks again.
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

void NSApplication::standInCloseAfterModalRuns(NSWindow* window)
{
    if (window == nullptr)
    {
        return;
    }
    window->retain();
    ++m_closesWaiting;
    // Work of the default mode runs only once no modal run, menu or panel is left on the stack: the
    // window goes when nothing that runs for it can still be using it.
    CFStandIn::RunLoopPerform(CFRunLoopGetMain(), kCFRunLoopDefaultMode,
                              [this, window]
                              {
                                  --m_closesWaiting;
                                  // Still on the screen: what it stands for there closes, as its
                                  // close box closes it when nothing holds the user.
                                  if (window->isVisible())
                                  {
                                      NSWindow* closing = window->standInShownFor();
                                      closing->retain();
                                      closing->performClose();
                                      closing->release();
                                  }
                                  window->release();
                              });
}

void NSApplication::stopModal()
{
    stopModalWithCode(NSModalResponseStop);
}

void NSApplication::stopModalWithCode(NSInteger code)
{
    if (!m_runs.empty() && !m_runs.back().stopped)
    {
        m_runs.back().stopped = true;
        m_runs.back().code = code;
    }
}

void NSApplication::abortModal()
{
    stopModalWithCode(NSModalResponseAbort);
}

NSWindow* NSApplication::modalWindow() const
{
    return m_runs.empty() ? nullptr : m_runs.back().window;
}

NSWindow* NSApplication::keyWindow() const
{
    for (NSWindow* window : NSWindow::standInOrderedWindows())
    {
        if (window->isKeyWindow())
        {
            return window;
        }
    }
    return nullptr;
}

std::vector<NSWindow*> NSApplication::windows() const
{
    return NSWindow::standInOrderedWindows();
}

void NSApplication::sendEvent(NSEvent* event)
{
    if (event == nullptr)
    {
        return;
    }
    if (m_sendEventHook)
    {
        m_sendEventHook(event);
        return;
    }
    if (NSWindow* window = keyWindow())
    {
        window->sendEvent(event);
    }
}

void NSApplication::standInRunPending()
{
    CFStandIn::RunLoopRunPending(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}
