#pragma once

// Free functions for code that holds only native handles: a hosted editor's view, the host's
// window, a window made by another library. When a framework widget or window stands behind the
// handle the function goes through it, so that the object's state, caches and events stay right;
// otherwise it works on the handle itself. Handles of the wrong kind (or null) do nothing and
// answer zero, false or null. Coordinates are the toolkit's: integers, y down, screen points from
// the top-left corner of the first screen. GUI thread only.

#include "core/CharString.h"
#include "core/Geometry.h"
#include "graphics/Color.h"

class NSCursor;
class NSObject;
class NSView;
class NSWindow;

namespace Velto::GUI
{

struct CMessageBoxParams;

// Views.
void MoveWidget(NSObject* view, const Core::C2DPoint& delta);
void ShowWidget(NSObject* view, bool visible);
void EnableWidget(NSObject* view, bool enabled);
void SetWidgetSize(NSObject* view, const Core::C2DSize& size);
void DestroyWidget(NSObject* view);
void BringWidgetToFront(NSObject* view);
void PlaceWidgetAbove(NSObject* view, NSObject* other);
void FocusWidget(NSObject* view);
void ScreenToView(NSObject* view, Core::C2DPoint& point);
void ViewToScreen(NSObject* view, Core::C2DPoint& point);
// Through the widgets only when both handles have one.
void SetWidgetParent(NSObject* view, NSObject* parent);
bool IsWidgetShown(NSObject* view);
bool IsWidgetOpaque(NSObject* view);
Core::C2DPoint GetWidgetPositionInParent(NSObject* view);
Core::C2DPoint GetWidgetPosition(NSObject* view);
Core::C2DPoint GetWidgetScreenPosition(NSObject* view);
Core::C2DSize GetWidgetSize(NSObject* view);
Core::C2DSize GetWidgetClientSize(NSObject* view);
Core::C2DRectangle GetWidgetClientRect(NSObject* view);
// Null for a window's content view.
NSView* GetParentWidgetHandle(NSObject* view);
NSWindow* GetWidgetWindow(NSObject* view);
bool WidgetHasFocus(NSObject* view);
bool WidgetHitTest(NSObject* view, const Core::C2DPoint& point);

// Windows.
void SetWindowPosition(NSObject* window, const Core::C2DPoint& position);
void OffsetWindow(NSObject* window, const Core::C2DPoint& delta);
void SetWindowSize(NSObject* window, const Core::C2DSize& size);
void SetWindowClientSize(NSObject* window, const Core::C2DSize& size);
void SetWindowVisible(NSObject* window, bool visible);
void DestroyWindow(NSObject* window);
void SetWindowOpacity(NSObject* window, float opacity);
bool IsWindowVisible(NSObject* window);
bool IsWindowOpaque(NSObject* window);
Core::C2DSize GetWindowSize(NSObject* window);
// The frame's top-left corner, title bar included.
Core::C2DPoint GetWindowScreenPosition(NSObject* window);
NSWindow* GetParentWindow(NSObject* window);
// Shows the Carbon window of a child window made by CreateCarbonChildWindow while its parent
// window is shown, and hides it otherwise.
void ShowCarbonChildWithParent(NSWindow* window);
void SetWindowParent(NSObject* window, NSObject* parent);
void GetWindowTitle(NSObject* window, Core::CCharString& title);

// Others.
NSWindow* GetKeyWindow();
Core::C2DPoint GetRectanglePosition(const Core::C2DRectangle& rectangle);
// Modal alerts: the title is the message, the text goes below it. The owner is not used.
void ShowInfoMessage(NSObject* owner, const char* text, const char* title);
void ShowWarningMessage(NSObject* owner, const char* text, const char* title);
void ShowErrorMessage(NSObject* owner, const char* text, const char* title);
// The index of the chosen button (0 to 3), -1 when none was chosen.
int ShowMessageBox(const CMessageBoxParams& params);
NSCursor* GetCurrentCursor();
void SetCurrentCursor(NSObject* cursor);
Core::C2DPoint GetMouseScreenPosition();
// Named cursor files are not supported here: always null.
NSCursor* LoadCursor(const char* name);
// Retained (the caller releases it): 1 pointing hand, 2 crosshair, 4 resize up, 5 and 6 resize
// left-right, 7 resize up-down, 10 not allowed, 12 I-beam, 13 open hand; anything else the arrow.
NSCursor* GetStandardCursor(int kind);
// 0 text, 1 text background, 2 window background, 3 control background.
Graphics::CColor GetSystemColor(int kind);
inline constexpr int kSystemTextColor = 0;
inline constexpr int kSystemControlBackgroundColor = 3;

} // namespace Velto::GUI
