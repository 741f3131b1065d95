#pragma once

// The functions through which the toolkit touches Cocoa views, windows, screens, cursors, colours,
// message boxes and keys. Handles are untyped Cocoa objects: each function first checks the class
// it needs and does nothing (or answers zero, false or null) for any other.
//
// Coordinates: the toolkit's are integers, top-down; Cocoa's are floats, bottom-up. A y flips
// against a reference height H as y' = max(0, H - 1) - y; sizes read from Cocoa are rounded
// (trunc(v + 0.5)), positions truncated.
//
// Main thread only.

#include <cstdint>

#include "core/CharString.h"
#include "core/Geometry.h"
#include "graphics/Color.h"
#include "platform/appkit/AppKitTypes.h"

class NSCursor;
class NSEvent;
class NSScreen;
class NSView;
class NSWindow;
class NSColor;
class NSString;
struct objc_class;

class NSMenu;

namespace Velto::Core
{
class ICommand;
template <class Arg> class TIArgCommand;
}

namespace Velto::GUI
{

struct CMessageBoxParams
{
    const void* reserved = nullptr;
    const char* text = nullptr;
    const char* title = nullptr;
    const char* buttons[4] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t buttonCount = 0;
    std::int32_t timeoutSeconds = 0; // below 1: none
    std::int32_t style = 0;          // 0 none, 1 information, 2 error, 3 warning
};

namespace OSXGUIUtils
{

NSView* AsView(NSObject* handle);
NSWindow* AsWindow(NSObject* handle);
NSEvent* AsEvent(NSObject* handle);
NSCursor* AsCursor(NSObject* handle);

Core::C2DPoint FlipPointFromNative(double height, NSPoint point);
Core::C2DRectangle FlipRectFromNative(double height, NSRect rect);
NSPoint FlipPointToNative(double height, const Core::C2DPoint& point);
NSRect FlipRectToNative(double height, const Core::C2DRectangle& rect);

// Against the view's frame height; no flip for a null or flipped view.
Core::C2DPoint PointFromView(NSObject* view, NSPoint point);
NSPoint PointToView(NSObject* view, const Core::C2DPoint& point);
Core::C2DRectangle RectFromView(NSObject* view, NSRect rect);
NSRect RectToView(NSObject* view, const Core::C2DRectangle& rect);
// Where a mouse or wheel event happened, in the view's coordinates, top-down; (0, 0) for a null
// event or view.
Core::C2DPoint EventLocationInView(NSObject* view, NSEvent* event);
// Against a window's or screen's frame height; no flip for null.
Core::C2DPoint PointFromFrame(NSObject* windowOrScreen, NSPoint point);
NSPoint PointToFrame(NSObject* windowOrScreen, const Core::C2DPoint& point);
NSRect RectToFrame(NSObject* windowOrScreen, const Core::C2DRectangle& rect);

int Nearest(double value);

// Views.
void InvalidateViewRect(NSObject* handle, const Core::C2DRectangle& rect);
void InvalidateView(NSObject* handle);
void SetViewPosition(NSObject* handle, const Core::C2DPoint& position);
Core::C2DPoint GetViewPosition(NSObject* handle);
void SetViewSize(NSObject* handle, const Core::C2DSize& size);
Core::C2DSize GetViewSize(NSObject* handle);
void SetViewVisible(NSObject* handle, bool visible);
bool IsViewVisible(NSObject* handle);
void SetViewEnabled(NSObject* handle, bool enabled);
void RemoveViewFromParent(NSObject* handle);
void FocusView(NSObject* handle);
bool HasKeyboardFocus(NSObject* handle);
// Nothing for (0, 0); else the frame moves by the vector (top-down) and the view redraws.
void OffsetView(NSObject* handle, const Core::C2DVector& offset);
void BringViewToFront(NSObject* handle);
void PlaceViewAbove(NSObject* handle, NSObject* other);
// Moves the view to another parent at the same top-down position; nothing for the same parent.
void SetViewParent(NSObject* handle, NSObject* parent);
NSView* GetParentView(NSObject* handle);
NSWindow* GetViewWindow(NSObject* handle);
bool IsPointInView(NSObject* handle, const Core::C2DPoint& point);
// Top-down view points to top-down screen points (measured from the first screen's top) and back.
void ViewToScreenPoint(NSObject* handle, Core::C2DPoint& point);
void ScreenToViewPoint(NSObject* handle, Core::C2DPoint& point);

// Strings: a new string the caller releases; a null text gives an empty one, text that is not
// UTF-8 gives null.
NSString* MakeNSString(const char* text);

// Windows.
void ShowWindow(NSObject* handle, bool show);
// Raises the window above every other (the screen-saver level) and makes it key.
void ShowWindowOnTop(NSObject* handle);
// Asks a host window that offers it to keep its place while it is resized.
void SetShouldNotMoveWhileResize(NSObject* handle);
void CloseWindow(NSObject* handle);
void SetWindowAlpha(NSObject* handle, float alpha);
void SetWindowTitle(NSObject* handle, const char* title);
void GetWindowTitle(NSObject* handle, Core::CCharString& title);
bool IsWindowVisible(NSObject* handle);
Core::C2DSize GetWindowSize(NSObject* handle);
Core::C2DSize GetWindowContentSize(NSObject* handle);
// Top-down: the content area's top-left corner in screen coordinates measured from the top of
// the first screen, and its size.
Core::C2DRectangle GetWindowContentRect(NSObject* handle);
void SetWindowSize(NSObject* handle, const Core::C2DSize& size);
void SetWindowContentSize(NSObject* handle, const Core::C2DSize& size);
void SetWindowPosition(NSObject* handle, const Core::C2DPoint& position);
Core::C2DPoint GetWindowPosition(NSObject* handle);
void MoveWindowBy(NSObject* handle, const Core::C2DVector& offset);
void ActivateWindow(NSObject* handle);
void MakeKeyWindow(NSObject* handle);
bool IsKeyWindow(NSObject* handle);
NSWindow* GetKeyWindow();
bool IsWindowOpaque(NSObject* handle);
// The owner a framework window names, else the parent window.
NSWindow* GetOwningWindow(NSObject* handle);
void SetOwningWindow(NSObject* handle, NSObject* owner);
Core::C2DPoint GetWindowPositionInOwner(NSObject* handle);
Core::C2DPoint GetMouseScreenPosition();

// Screens.
NSScreen* GetMainScreen();
NSRect GetMainScreenFrame();

// Message boxes: the index of the chosen button, -1 when none was chosen (time-out).
int ShowMessageBox(const CMessageBoxParams& params);
// A modal alert with the text as its informative text, the title as its message and one button.
void ShowInfoMessage(NSObject* parent, const char* text, const char* title);
void ShowWarningMessage(NSObject* parent, const char* text, const char* title);
void ShowErrorMessage(NSObject* parent, const char* text, const char* title);

// Cursors and colours.
NSCursor* GetSystemCursor(int kind);
// Retained: the caller releases it.
NSCursor* CreateSystemCursor(int kind);
// Custom cursors from files are not supported here: always null (callers use their default).
NSCursor* LoadCustomCursor(const char* name);
void SetCursor(NSObject* handle);
// Retained: the caller releases it.
NSColor* MakeColor(const Graphics::CColor& color);
Graphics::CColor ColorToRGB(NSColor* color);
Graphics::CColor GetSystemColor(int kind);

// A subclass of the class whose views are flipped (top-down), made on first use.
objc_class* GetFlippedSubclass(objc_class* cls);
// A new target (the caller releases it) whose "onAction:" runs the command (borrowed).
NSObject* CreateActionTarget(Core::ICommand* command);
// A new target (the caller releases it) whose "menuItemSelected:" runs the command (borrowed)
// with the sender's index in the target's menu (borrowed; null until set).
NSObject* CreateMenuItemTarget(Core::TIArgCommand<int>* command, NSMenu* menu);
void SetMenuItemTargetMenu(NSObject* target, NSMenu* menu);

// Keys.
int TranslateKey(NSEvent* event);
bool IsModifierDown(int modifier, NSEvent* event);

} // namespace OSXGUIUtils

} // namespace Velto::GUI
