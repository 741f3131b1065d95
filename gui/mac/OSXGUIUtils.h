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

// Windows.
void ShowWindow(NSObject* handle, bool show);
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

// Screens.
NSScreen* GetMainScreen();
NSRect GetMainScreenFrame();

// Message boxes: the index of the chosen button, -1 when none was chosen (time-out).
int ShowMessageBox(const CMessageBoxParams& params);

// Cursors and colours.
NSCursor* GetSystemCursor(int kind);
void SetCursor(NSObject* handle);
Graphics::CColor ColorToRGB(NSColor* color);
Graphics::CColor GetSystemColor(int kind);

// Keys.
int TranslateKey(NSEvent* event);
bool IsModifierDown(int modifier, NSEvent* event);

} // namespace OSXGUIUtils

} // namespace Velto::GUI
