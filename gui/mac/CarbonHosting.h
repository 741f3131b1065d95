#pragma once

// Bridges between the Carbon host and Cocoa: making Cocoa usable in the host, Carbon child windows
// for hosted plug-in editors that need one, a watcher of a window's visibility, and a few process
// and string services. Main thread only.

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "platform/carbon/CarbonWindows.h"
#include "platform/corefoundation/CFString.h"

class NSApplication;
class NSObject;
class NSView;
class NSWindow;

namespace Velto::GUI
{

// Tells when a window is shown or hidden.
class CShowHideNotifier
{
public:
    CShowHideNotifier() = default;
    ~CShowHideNotifier();
    CShowHideNotifier(const CShowHideNotifier&) = delete;
    CShowHideNotifier& operator=(const CShowHideNotifier&) = delete;

    // Watches the window (null: none); the previous one is let go.
    void SetWindow(NSWindow* window);
    NSWindow* GetWindow() const { return m_window; }
    Core::CEventProvider& GetEventProvider() { return m_event; }
    // Looks at the visibility again; notifies when it changed.
    void Update();
    // Ends the watch (the window is closing).
    void StopWatching();

private:
    NSObject* m_tracker = nullptr;
    NSWindow* m_window = nullptr;
    Core::CEventProvider m_event;
    bool m_lastVisible = false;
};

WindowRef GetCarbonWindowRef(NSWindow* window);
// A borderless Carbon window of the view's window's class wrapped in a Cocoa window, made a child
// of the view's window and hidden; null for a null view.
NSWindow* CreateCarbonChildWindow(NSView* view, const Core::C2DSize& size);
// Sizes the Carbon window to the widget view and moves it over the view's top-left corner.
void FitCarbonWindowToWidget(NSWindow* window, NSView* widgetView);

bool LoadCocoa();
NSApplication* GetApplication();
// False for a null string (the text is left alone) or a failed conversion (the text is emptied).
bool CFStringToCharString(CFStringRef string, Core::CCharString& text);
// How many AppKit generations the running AppKit has reached (0 to 8).
int GetAppKitGeneration();
// 1 Carbon host, 2 Cocoa host, 0 unknown; read once.
int GetHostProcessKind();
// The same reading from a version number (for tests).
int GetAppKitGenerationOf(double version);

} // namespace Velto::GUI
