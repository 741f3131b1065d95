#pragma once

// Stand-in for the few Carbon window calls that host a plug-in's Carbon editor: windows made with
// a class, attributes and bounds, sized, moved, shown and hidden. Headless: a window is a record
// that tests read back.

#include "platform/carbon/MacTypes.h"

extern "C"
{

    typedef struct OpaqueWindowPtr* WindowRef;
    typedef UInt32 WindowClass;
    typedef UInt32 WindowAttributes;

    enum : WindowClass
    {
        kAlertWindowClass = 1,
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
    void DisposeWindow(WindowRef window);

} // extern "C"

namespace CarbonStandIn
{

// Test hooks: what a window record holds.
CarbonWindowBounds GetWindowBounds(WindowRef window);
WindowAttributes GetWindowAttributes(WindowRef window);
bool IsWindowShown(WindowRef window);
// The Cocoa window made over a Carbon window follows it: called after every size, move, show and
// hide (null: nobody follows).
using WindowChangedCallback = void (*)(WindowRef window, void* context);
void SetWindowChangedCallback(WindowRef window, WindowChangedCallback callback, void* context);

} // namespace CarbonStandIn
