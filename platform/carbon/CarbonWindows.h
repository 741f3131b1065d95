#pragma once

// Stand-in for the few Carbon window calls that host a plug-in's Carbon editor: windows made with
// a class, attributes and bounds, sized, moved, shown and hidden. Headless: a window is a record
// that tests read back.

#include "platform/carbon/MacTypes.h"
#include "platform/corefoundation/CFString.h"

// QuickDraw's ports (platform/carbon/QuickDraw.h, which cannot be included beside this header: it
// treats a port as its own window).
struct GrafPort;

extern "C"
{

    typedef struct OpaqueWindowPtr* WindowRef;
    typedef UInt32 WindowClass;
    typedef UInt32 WindowAttributes;

    enum : WindowClass
    {
        kAlertWindowClass = 1,
        kFloatingWindowClass = 5,
        kDocumentWindowClass = 6,
        kUtilityWindowClass = 8,
        kPlainWindowClass = 13
    };

    // Global bounds of a window's content: top, left, bottom, right.
    struct CarbonWindowBounds
    {
        SInt16 top;
        SInt16 left;
        SInt16 bottom;
        SInt16 right;
    };

    OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const CarbonWindowBounds* bounds,
                             WindowRef* window);
    OSStatus GetWindowClass(WindowRef window, WindowClass* windowClass);
    void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean update);
    void MoveWindow(WindowRef window, SInt16 left, SInt16 top, Boolean front);
    void ShowWindow(WindowRef window);
    void HideWindow(WindowRef window);
    // Windows are counted references: DisposeWindow drops one like ReleaseWindow, and the record
    // goes with the last.
    void DisposeWindow(WindowRef window);
    OSStatus RetainWindow(WindowRef window);
    OSStatus ReleaseWindow(WindowRef window);
    // Whether the reference names a live window.
    Boolean IsValidWindowPtr(WindowRef window);
    // The front-most visible window that is not a floating or utility window; null when none.
    WindowRef FrontNonFloatingWindow(void);
    // The next window behind this one in the window list of that class (visible ones only when
    // asked); null when none.
    WindowRef GetNextWindowOfClass(WindowRef window, WindowClass windowClass, Boolean mustBeVisible);
    OSStatus ActivateWindow(WindowRef window, Boolean activate);
    // Retained by the caller.
    OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title);
    OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
    // The window whose content a QuickDraw port draws (a host gives a plug-in that port); null when
    // the port belongs to no window.
    WindowRef GetWindowOfQuickDrawPort(GrafPort* port);

} // extern "C"

namespace CarbonStandIn
{

// Test hooks: what a window record holds.
CarbonWindowBounds GetWindowBounds(WindowRef window);
WindowAttributes GetWindowAttributes(WindowRef window);
bool IsWindowShown(WindowRef window);
// The window's title as UTF-8 (empty for null).
const char* GetWindowTitle(WindowRef window);
// The Cocoa window made over a Carbon window follows it: called after every size, move, show and
// hide (null: nobody follows).
using WindowChangedCallback = void (*)(WindowRef window, void* context);
void SetWindowChangedCallback(WindowRef window, WindowChangedCallback callback, void* context);
// The Cocoa window over a Carbon window moved or sized itself (a child window following its parent):
// the record takes those bounds without calling the Cocoa window back.
void FollowWindowBounds(WindowRef window, const CarbonWindowBounds& bounds);
bool IsWindowActive(WindowRef window);
// Puts the window in front of every other one in the window list.
void BringWindowToFront(WindowRef window);
// Gives the window the port its content is drawn in (null: none).
void SetWindowPort(WindowRef window, GrafPort* port);

} // namespace CarbonStandIn
