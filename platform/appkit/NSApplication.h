#pragma once

// The application object of the AppKit stand-in: modal runs on the main thread's run loop in the
// modal-panel mode. A modal run lasts until it is stopped (a button, the window's close) or its
// window leaves the screen. When it finds nothing to do it asks the idle hook where a test set one
// (the test moves its clock or answers there; a hook that answers false ends the run as aborted);
// else, with a display, it waits without spinning for the display's events, work posted to the run
// loop and the run loop's next timer; headless and without a hook nothing can end it, so it ends at
// once as aborted rather than waiting for ever. With a display the X11 bridge feeds events in.
//
// What holds the user (a modal run, a menu being tracked, another program's panel) never outlasts
// the wish to end: while the modal runs are ended (the host ending its windows), each ends as
// cancelled and each one started ends at once, so that the main thread comes back to whoever runs
// the application. A close request of a window that such a run holds works the same way, for as
// long as it takes the runs to return; the window closes then.

#include <atomic>
#include <functional>
#include <vector>

#include "platform/appkit/AppKitTypes.h"
#include "platform/cocoa/NSApplication.h"

class NSEvent;
class NSWindow;

enum : NSInteger
{
    NSModalResponseStop = -1000,
    NSModalResponseAbort = -1001,
    NSRunStoppedResponse = -1000,
    NSRunAbortedResponse = -1001
};

class NSApplication : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSApplication* sharedApplication();

    NSInteger runModalForWindow(NSWindow* window);
    void stopModal();
    void stopModalWithCode(NSInteger code);
    void abortModal();
    NSWindow* modalWindow() const;
    // The number of modal runs in progress (nested runs count each).
    std::size_t standInModalDepth() const { return m_runs.size(); }
    NSWindow* keyWindow() const;
    // The application's windows on screen, back to front.
    std::vector<NSWindow*> windows() const;
    // Dispatches an event: to the hook when a test set one (it stands for whatever the host does
    // with the event), else to the key window.
    void sendEvent(NSEvent* event);
    // Whether the user's last input to a window was a key (not the pointer): what it opens then
    // goes where the keys are, not where the pointer is. Windows tell it as they dispatch.
    bool standInLastInputWasKey() const { return m_lastInputWasKey; }
    void standInNoteInput(bool key) { m_lastInputWasKey = key; }

    // Runs pending main-thread work once in the default mode (test hook for "the next turn of the
    // event loop").
    void standInRunPending();
    void standInSetModalIdleHook(std::function<bool()> hook) { m_idleHook = std::move(hook); }
    // Events of a display (the X11 bridge), polled while modal runs wait.
    void standInSetEventPump(std::function<bool()> pump) { m_pump = std::move(pump); }
    // Waits (the X11 bridge) until the display has events, work is posted to the main run loop or
    // the absolute time (CFAbsoluteTimeGetCurrent's; +infinity: no limit) comes; false when there
    // is nothing to wait on (no display).
    void standInSetEventWait(std::function<bool(double until)> wait) { m_wait = std::move(wait); }
    // The passes modal runs made through their loop (each handled something or waited once).
    std::size_t standInModalPasses() const { return m_modalPasses; }
    void standInSetSendEventHook(std::function<void(NSEvent*)> hook) { m_sendEventHook = std::move(hook); }

    // A panel of another program (a file chooser) holds the user, as an application-modal panel of
    // the Mac's does: until `done` answers true, the application's windows go on redrawing and the
    // modal-panel mode's timers fire, but no input reaches them. `done` is asked whenever the
    // descriptor `fd` (the other program's output) can be read, or has been closed.
    // When the modal runs are to end, `cancel` is called at every pass instead (the caller ends
    // the other program) until it answers true (the program is gone).
    void standInRunWhileOutsidePanel(int fd, const std::function<bool()>& done, const std::function<bool()>& cancel);
    // Whether such a panel holds the user now.
    bool standInOutsidePanel() const { return m_outsidePanel; }

    // Whether a modal run, a menu being tracked or another program's panel holds the user now.
    bool standInHoldsUser() const;
    // Told as each of those begins to hold the user (true) and as it ends (false), nested ones
    // included, so that whoever measures the main thread's work can leave the user's time out.
    void standInSetHoldObserver(std::function<void(bool begins)> observer) { m_holdObserver = std::move(observer); }
    // A hold begins or ends (the menus' tracking tells it here; modal runs and panels themselves).
    void standInNoteHold(bool begins)
    {
        if (m_holdObserver)
            m_holdObserver(begins);
    }
    // While ended (the host that runs the application ends its windows, or wants no one asked while
    // they open), every modal run, menu and panel in progress ends as cancelled, and every one
    // started ends at once. Any thread.
    void standInSetModalRunsEnded(bool ended);
    // A close request (the window manager's close box) of a window on the screen held behind what
    // holds the user: what holds the user ends as cancelled, and what the window stands for there
    // (NSWindow::standInShownFor) closes once it has all returned to the default run-loop mode;
    // until then every modal run started ends at once too.
    void standInCloseAfterModalRuns(NSWindow* window);
    // Whether modal runs end as soon as they start or look (either of the two above).
    bool standInEndsModalRuns() const
    {
        return m_modalRunsEnded.load(std::memory_order_acquire) || m_closesWaiting > 0;
    }

private:
    bool m_lastInputWasKey = false;
    NSApplication() = default;

    struct Run
    {
        NSWindow* window;
        bool stopped = false;
        NSInteger code = NSModalResponseStop;
    };
    std::vector<Run> m_runs;
    std::function<bool()> m_idleHook;
    std::function<bool()> m_pump;
    std::function<bool(double)> m_wait;
    std::function<void(NSEvent*)> m_sendEventHook;
    std::function<void(bool)> m_holdObserver;
    std::size_t m_modalPasses = 0;
    bool m_outsidePanel = false;
    // Set from any thread, read on the main thread.
    std::atomic<bool> m_modalRunsEnded{false};
    // Close requests waiting for the modal runs to return (main thread).
    int m_closesWaiting = 0;
};

#define NSApp (NSApplication::sharedApplication())
