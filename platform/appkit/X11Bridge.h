#pragma once

// Shows the stand-in's windows on an X11 display: every visible NSWindow gets a real X11 window
// showing its content pixels, and X11 input (buttons, wheel, motion, keys as UTF-8), moves,
// resizes and the close request come back as NSEvents, frame changes and performClose. Windows
// behave as a desktop expects: pop-ups (menus, drop-downs, tooltips) are override-redirect at the
// place asked; others carry their type, UTF-8 title, owner (WM_TRANSIENT_FOR), fixed size unless
// resizable, and WM_DELETE_WINDOW, open inside the work area, and the key window takes the
// keyboard focus. While a modal run goes on, input for other windows is dropped. Only the
// rectangles a window redraws are sent (through MIT-SHM when the server offers it); TrueColor
// visuals of 16 and 32 bits per pixel are converted to, others are refused with a message.
// Headless runs never start it.
//
// A lost display (the server ended, the connection broke) does not end the process: the bridge
// detaches, and the windows go on drawing off-screen as in a headless run.
//
// Main thread only. Start once; Stop closes the display.

#include <cstdint>

#include "platform/appkit/AppKitTypes.h"

class NSWindow;

namespace AppKitStandIn
{

class CX11Bridge
{
public:
    // Opens the display (null: $DISPLAY); false when there is none or its visual cannot show our
    // pixels. The main screen takes the display's size, and windows made before keep their place
    // from the top-left corner, moved onto the screen where they would lie off it.
    static bool Start(const char* displayName = nullptr);
    static void Stop();
    static bool IsRunning();
    // Whether windows show on a display: connects to $DISPLAY first when nothing has yet (and
    // TESSELLAR_HEADLESS is not set). Without one, nothing that needs a real window (a plug-in's
    // editor) should be attempted.
    static bool HasDisplay();
    // Handles every X11 event waiting; true when there was any.
    static bool Pump();
    // Sleeps (without spinning) until the display has events, work is posted to the main run loop
    // or the absolute time `until` (CFAbsoluteTimeGetCurrent's; +infinity: none) comes; false at
    // once when there is no display to wait on.
    static bool Wait(double until);
    // Waits until the display has processed every request sent so far.
    static void Sync();

    // The X11 window of a stand-in window, made at once (unmapped while the window is hidden) so
    // that another library can embed into it before it is shown; 0 without a display. It goes
    // with the window.
    static unsigned long RealizeXWindow(NSWindow* window);
    // A child X11 window inside a stand-in window's X11 window (realized when needed), at a place
    // of its content (top-down), for a library that embeds into a part of a window; 0 without a
    // display. Destroyed by the caller, or with the window.
    static unsigned long CreateEmbedWindow(NSWindow* window, int x, int y, int width, int height);
    static void MoveResizeEmbedWindow(unsigned long embed, int x, int y, int width, int height);
    static void DestroyEmbedWindow(unsigned long embed);
    // Where the display's pointer is (screen coordinates, bottom-up) when it moved since the
    // bridge last knew: outside our windows no event tells. False when it stayed, without a
    // display, or off the main thread.
    static bool PointerMoved(NSPoint& location);
    // Another program's panel (a file chooser of the process) runs for the X11 window `owner` (0:
    // none): as its windows show, each becomes the owner's (WM_TRANSIENT_FOR) and is fitted into
    // the work area over it, at most width x height (never below the size it says it needs).
    // Process 0: none runs.
    static void FollowPanel(int process, unsigned long owner, int width, int height);
    // The X11 window of a stand-in window (0 when none); for tests, the display itself.
    static unsigned long GetXWindow(NSWindow* window);
    static void* GetDisplay();
    // Pixels sent to the display since the bridge started (only changed rectangles go), and
    // whether they go through shared memory.
    static unsigned long long SentPixelCount();
    static bool UsesSharedMemory();

private:
    static bool StartOn(const char* displayName);
};

} // namespace AppKitStandIn
