/*
 * Wraps AppKit views, windows, screens, alerts, cursors, colours and key events in free functions
 * that take plain NSObject handles. A handle is first narrowed by AsView, AsWindow, AsEvent or
 * AsCursor, and a null result makes a function do nothing or return a neutral value. Positions
 * outside are whole pixels counted down from the top left, while AppKit counts up from the bottom
 * left, so coordinates pass through the Flip functions on the way in and out. The last part builds
 * Objective-C classes at run time whose instances forward control actions and menu choices to C++
 * command objects.
 */
#include "gui/mac/OSXGUIUtils.h"

#include "platform/appkit/NSMenu.h"

#include <algorithm>
#include <cmath>

#include "core/AutoreleasePool.h"
#include "core/ObjectOfClass.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "core/Command.h"
#include "platform/appkit/AppKit.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/foundation/NSString.h"

namespace Velto::GUI::OSXGUIUtils
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

namespace
{

// Gives the index of the last pixel row in an area, so a height of 100 yields 99. Heights of 0 and
// 1 both yield 0, which keeps an empty area from producing row -1.
double Top(double height)
{
    return std::max(0.0, height - 1);
}

// Rounds towards zero, so 7.9 gives 7 and -7.9 gives -7. Positions go through this, sizes through
// Nearest.
int Trunc(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Returns -1 when the object is neither a window nor a screen. Zero could not serve as that mark,
// because it is a possible height; callers test for a negative value and then leave the
// coordinates unflipped.
double FrameHeight(NSObject* object)
{
    if (NSWindow* window = AsWindow(object))
    {
        return window->frame().size.height;
    }
    if (object != nullptr && object->isKindOfClass(NSScreen::classObject()))
    {
        return static_cast<NSScreen*>(object)->frame().size.height;
    }
    return -1;
}

// The window itself places and sizes its content view. The position functions therefore leave such
// a view alone, and SetViewSize resizes the window along with it.
bool IsContentView(NSView* view)
{
    return view != nullptr && view->window() != nullptr && view->window()->contentView() == view;
}

// Runs on the timer that ShowMessageBox sets up. The code -1 lies below NSAlertFirstButtonReturn,
// so ShowMessageBox reports it as -1, the same as no choice.
void FireTimeout(CFRunLoopTimerRef, void*)
{
    // Ends the alert's modal run with "no button"; ending a sheet would leave a plain modal run
    // going for ever.
    NSApp->stopModalWithCode(-1);
}

} // namespace

// The functions below test this result for null, not the handle they were given, so the narrowing
// has to come before any use of the handle as a view.
NSView* AsView(NSObject* handle)
{
    return static_cast<NSView*>(ObjectOfClass(handle, NSView::classObject()));
}

NSWindow* AsWindow(NSObject* handle)
{
    return static_cast<NSWindow*>(ObjectOfClass(handle, NSWindow::classObject()));
}

NSEvent* AsEvent(NSObject* handle)
{
    return static_cast<NSEvent*>(ObjectOfClass(handle, NSEvent::classObject()));
}

NSCursor* AsCursor(NSObject* handle)
{
    return static_cast<NSCursor*>(ObjectOfClass(handle, NSCursor::classObject()));
}

// Used here for widths and heights: 19.5 becomes 20 and 19.4 becomes 19. Truncating sizes instead
// would lose a pixel whenever AppKit reports a fractional extent just under a whole one.
int Nearest(double value)
{
    return Trunc(value + 0.5);
}

// Maps pixel rows, not edges: in an area 100 high, native row 0 becomes 99 and row 99 becomes 0.
// Subtracting from the full height would give 100 for row 0, one past the last row.
C2DPoint FlipPointFromNative(double height, NSPoint point)
{
    return C2DPoint(Trunc(point.x), Trunc(Top(height) - point.y));
}

C2DRectangle FlipRectFromNative(double height, NSRect rect)
{
    const C2DSize size(Nearest(rect.size.width), Nearest(rect.size.height));
    // The native origin is the bottom row of the rectangle, so its own last row is added first to
    // reach the top one. With an area 100 high and a rectangle at y 10 with height 20, this is 99
    // - (19 + 10) = 70.
    const C2DPoint origin(Trunc(rect.origin.x), Trunc(Top(height) - (Top(rect.size.height) + rect.origin.y)));
    return C2DRectangle(origin, size);
}

// For whole numbers inside the area this undoes FlipPointFromNative, since subtracting twice from
// the same last row gives the first value back.
NSPoint FlipPointToNative(double height, const C2DPoint& point)
{
    return NSMakePoint(point.GetX(), Trunc(Top(height) - point.GetY()));
}

NSRect FlipRectToNative(double height, const C2DRectangle& rect)
{
    const double h = rect.GetHeight();
    // Flips the top row, then steps down by the rectangle's last row to reach its bottom. Undoing
    // the example in FlipRectFromNative: 99 - 70 = 29, and 29 - 19 = 10.
    return NSMakeRect(rect.GetX(), Trunc(Top(height) - rect.GetY()) - Top(h), rect.GetWidth(), h);
}

C2DPoint PointFromView(NSObject* handle, NSPoint point)
{
    NSView* view = AsView(handle);
    // A flipped view already counts down from its top, so flipping again would mirror the point.
    // Without a view there is no height to flip by, and the point is only truncated.
    if (view == nullptr || view->isFlipped())
    {
        return C2DPoint(Trunc(point.x), Trunc(point.y));
    }
    return FlipPointFromNative(view->frame().size.height, point);
}

C2DPoint EventLocationInView(NSObject* handle, NSEvent* event)
{
    NSView* view = AsView(handle);
    if (event == nullptr || view == nullptr)
    {
        return C2DPoint();
    }
    // The event gives its place in the window's base coordinates, which AppKit denotes by a null
    // view. The point must be in the view's own coordinates before it is flipped by the view's
    // height.
    return PointFromView(view, view->convertPointFromView(event->locationInWindow(), nullptr));
}

NSPoint PointToView(NSObject* handle, const C2DPoint& point)
{
    NSView* view = AsView(handle);
    if (view == nullptr || view->isFlipped())
    {
        return NSMakePoint(point.GetX(), point.GetY());
    }
    return FlipPointToNative(view->frame().size.height, point);
}

C2DRectangle RectFromView(NSObject* handle, NSRect rect)
{
    NSView* view = AsView(handle);
    if (view == nullptr || view->isFlipped())
    {
        return C2DRectangle(C2DPoint(Trunc(rect.origin.x), Trunc(rect.origin.y)),
                            C2DSize(Nearest(rect.size.width), Nearest(rect.size.height)));
    }
    return FlipRectFromNative(view->frame().size.height, rect);
}

// The handle names the view whose coordinate system the rectangle is in. To place a child, pass
// its superview, because a frame is expressed in the superview's coordinates.
NSRect RectToView(NSObject* handle, const C2DRectangle& rect)
{
    NSView* view = AsView(handle);
    if (view == nullptr || view->isFlipped())
    {
        return NSMakeRect(rect.GetX(), rect.GetY(), rect.GetWidth(), rect.GetHeight());
    }
    return FlipRectToNative(view->frame().size.height, rect);
}

C2DPoint PointFromFrame(NSObject* object, NSPoint point)
{
    const double height = FrameHeight(object);
    // Frames of windows and screens have no flipped variant, so the height alone decides: a
    // negative one means the object is neither, and the point keeps its y.
    return height < 0 ? C2DPoint(Trunc(point.x), Trunc(point.y)) : FlipPointFromNative(height, point);
}

NSPoint PointToFrame(NSObject* object, const C2DPoint& point)
{
    const double height = FrameHeight(object);
    return height < 0 ? NSMakePoint(point.GetX(), point.GetY()) : FlipPointToNative(height, point);
}

NSRect RectToFrame(NSObject* object, const C2DRectangle& rect)
{
    const double height = FrameHeight(object);
    return height < 0 ? NSMakeRect(rect.GetX(), rect.GetY(), rect.GetWidth(), rect.GetHeight())
                      : FlipRectToNative(height, rect);
}

void InvalidateViewRect(NSObject* handle, const C2DRectangle& rect)
{
    if (NSView* view = AsView(handle))
    {
        view->setNeedsDisplayInRect(RectToView(view, rect));
    }
}

void InvalidateView(NSObject* handle)
{
    if (NSView* view = AsView(handle))
    {
        view->setNeedsDisplay(true);
    }
}

// Keeps the size and moves the top left corner within the superview. A content view is skipped
// because its place follows from its window; use SetWindowPosition for that.
void SetViewPosition(NSObject* handle, const C2DPoint& position)
{
    NSView* view = AsView(handle);
    if (view == nullptr || IsContentView(view))
    {
        return;
    }
    // The size is needed even for a pure move: in a bottom-up superview the native origin is the
    // bottom edge, which depends on the height. In a parent 100 high, a child 20 high at y 70 gets
    // native y 10.
    const C2DSize size = GetViewSize(view);
    view->setFrame(RectToView(view->superview(), C2DRectangle(position, size)));
    view->setNeedsDisplay(true);
}

C2DPoint GetViewPosition(NSObject* handle)
{
    NSView* view = AsView(handle);
    if (view == nullptr || IsContentView(view))
    {
        return C2DPoint();
    }
    const C2DRectangle rect = RectFromView(view->superview(), view->frame());
    return C2DPoint(rect.GetX(), rect.GetY());
}

// The top left corner stays where it is. In a bottom-up superview this means the native origin has
// to move: with a parent 100 high and a view at y 70, growing the height from 20 to 30 takes the
// native y from 10 to 0.
void SetViewSize(NSObject* handle, const C2DSize& size)
{
    NSView* view = AsView(handle);
    if (view == nullptr)
    {
        return;
    }
    // Read before the frame changes, since the flipped position is computed from the old frame's
    // height. For a content view it is the default point.
    const C2DPoint position = GetViewPosition(view);
    const NSRect frame = RectToView(view->superview(), C2DRectangle(position, size));
    if (IsContentView(view))
    {
        // Only the size is applied here, because the origin belongs to the window. The window is
        // then resized so that its content area matches the view.
        view->setFrameSize(frame.size);
        SetWindowContentSize(view->window(), size);
    }
    else
    {
        view->setFrame(frame);
    }
    view->setNeedsDisplay(true);
}

C2DSize GetViewSize(NSObject* handle)
{
    NSView* view = AsView(handle);
    if (view == nullptr)
    {
        return C2DSize();
    }
    return C2DSize(Nearest(view->frame().size.width), Nearest(view->frame().size.height));
}

void SetViewVisible(NSObject* handle, bool visible)
{
    if (NSView* view = AsView(handle))
    {
        // As on the Mac, a view hidden while it (or a view inside it) has the keyboard gives it
        // up: keys typed afterwards must not reach a control nobody sees.
        NSWindow* window = view->window();
        if (!visible && window != nullptr)
        {
            const NSView* responder = AsView(window->firstResponder());
            if (responder != nullptr && (responder == view || responder->isDescendantOf(view)))
            {
                window->makeFirstResponder(nullptr);
            }
        }
        view->setHidden(!visible);
    }
}

bool IsViewVisible(NSObject* handle)
{
    NSView* view = AsView(handle);
    // A missing view counts as visible. A view whose own flag is clear still counts as hidden when
    // one of its ancestors is hidden.
    return view == nullptr || !view->isHiddenOrHasHiddenAncestor();
}

void SetViewEnabled(NSObject* handle, bool enabled)
{
    NSView* view = AsView(handle);
    // A plain NSView has no setEnabled:, which comes with controls and some other subclasses.
    // Sending an unknown selector raises an exception, so the class is asked first.
    if (view != nullptr && class_respondsToSelector(object_getClass(view), sel_registerName("setEnabled:")))
    {
        objc_send<void, BOOL>(view, "setEnabled:", enabled);
    }
}

void RemoveViewFromParent(NSObject* handle)
{
    if (NSView* view = AsView(handle))
    {
        CAutoreleasePool pool;
        // The superview drops its reference here. If that was the last one the view is destroyed,
        // so a caller who wants to keep using it must hold its own; SetViewParent does so.
        view->removeFromSuperview();
    }
}

void FocusView(NSObject* handle)
{
    NSView* view = AsView(handle);
    // A view outside a window has no responder chain to join, so the request is dropped and not
    // remembered for later.
    if (view != nullptr && view->window() != nullptr)
    {
        view->window()->makeFirstResponder(view);
        view->window()->makeKeyWindow();
    }
}

bool HasKeyboardFocus(NSObject* handle)
{
    // Compares with the first responder itself, so focus in a subview does not count. The window
    // must be the key window too, because each window keeps a first responder even while keys go
    // elsewhere.
    NSView* view = AsView(handle);
    return view != nullptr && view->window() != nullptr && view->window()->firstResponder() == view &&
           view->window()->isKeyWindow();
}

void OffsetView(NSObject* handle, const C2DVector& offset)
{
    NSView* view = AsView(handle);
    // A zero offset returns early and so does not ask for a redraw.
    if (view == nullptr || (offset.GetX() == 0 && offset.GetY() == 0))
    {
        return;
    }
    const NSRect frame = view->frame();
    view->setFrameOrigin(NSMakePoint(frame.origin.x + offset.GetX(), frame.origin.y - offset.GetY()));
    view->setNeedsDisplay(true);
}

void BringViewToFront(NSObject* handle)
{
    NSView* view = AsView(handle);
    if (view != nullptr && view->superview() != nullptr)
    {
        // Adding a view again first takes it out of its superview, which releases it. The extra
        // reference keeps it alive through the move when the superview held the only one.
        view->retain();
        // With a null reference view, NSWindowAbove means above every sibling.
        view->superview()->addSubview(view, NSWindowAbove, nullptr);
        view->release();
    }
}

void PlaceViewAbove(NSObject* handle, NSObject* other)
{
    NSView* view = AsView(handle);
    NSView* below = AsView(other);
    // A view cannot be ordered against itself, so that case is left out. If the other handle is no
    // view, below is null and the view goes to the front, as in BringViewToFront.
    if (view != nullptr && view->superview() != nullptr && view != below)
    {
        view->retain();
        view->superview()->addSubview(view, NSWindowAbove, below);
        view->release();
    }
}

// Moves a view to another parent and keeps its top left position relative to the parent. A null
// parent only detaches it, and naming the present parent changes nothing, not even the order among
// siblings.
void SetViewParent(NSObject* handle, NSObject* parentHandle)
{
    NSView* view = AsView(handle);
    if (view == nullptr)
    {
        return;
    }
    // Has to be read while the view is still in its old superview, whose height the flip uses.
    const C2DPoint position = GetViewPosition(view);
    NSView* parent = AsView(parentHandle);
    if (view->superview() == parent && parent != nullptr)
    {
        return;
    }
    // Covers the gap between leaving the old parent and joining the new one, when nobody else may
    // hold the view.
    view->retain();
    view->removeFromSuperview();
    if (parent != nullptr)
    {
        parent->addSubview(view);
        // Set only after the view has joined its new parent, because SetViewPosition flips by the
        // height of the current superview. The same y of 70 gives different native origins in
        // parents of different heights.
        SetViewPosition(view, position);
        view->setNeedsDisplay(true);
        parent->setNeedsDisplay(true);
    }
    view->release();
}

NSView* GetParentView(NSObject* handle)
{
    NSView* view = AsView(handle);
    // The superview of a content view is AppKit's own frame view. It is reported as no parent, so
    // a walk upwards ends at the content view.
    return view == nullptr || IsContentView(view) ? nullptr : view->superview();
}

NSWindow* GetViewWindow(NSObject* handle)
{
    NSView* view = AsView(handle);
    return view != nullptr ? view->window() : nullptr;
}

// Also true when the point lands on a subview, since hitTest: returns the deepest view hit and
// only null means a miss.
bool IsPointInView(NSObject* handle, const C2DPoint& point)
{
    NSView* view = AsView(handle);
    if (view == nullptr)
    {
        return false;
    }
    // hitTest: takes the superview's coordinates.
    const NSPoint local = PointToView(view, point);
    const NSPoint inSuper = view->superview() != nullptr ? view->convertPointToView(local, view->superview())
                                                         : view->convertPointToView(local, nullptr);
    return view->hitTest(inSuper) != nullptr;
}

// Converts in place, from view to window base to screen, and then flips by the height of the first
// screen. Without a view or a window the point is left unchanged, so callers cannot tell failure
// from the value.
void ViewToScreenPoint(NSObject* handle, C2DPoint& point)
{
    NSView* view = AsView(handle);
    if (view == nullptr || view->window() == nullptr)
    {
        return;
    }
    const NSPoint base = view->convertPointToView(PointToView(view, point), nullptr);
    const NSPoint screen = view->window()->convertBaseToScreen(base);
    point = PointFromFrame(GetMainScreen(), screen);
}

void ScreenToViewPoint(NSObject* handle, C2DPoint& point)
{
    NSView* view = AsView(handle);
    if (view == nullptr || view->window() == nullptr)
    {
        return;
    }
    // The steps of ViewToScreenPoint in reverse. The flip uses the same screen both ways, or the
    // two would not cancel out.
    const NSPoint base = view->window()->convertScreenToBase(PointToFrame(GetMainScreen(), point));
    point = PointFromView(view, view->convertPointFromView(base, nullptr));
}

void MoveWindowBy(NSObject* handle, const C2DVector& offset)
{
    if (NSWindow* window = AsWindow(handle))
    {
        const NSRect frame = window->frame();
        // The screen counts upwards while the offset counts downwards, hence the minus: an offset
        // of 5 takes a window from native y 300 to 295.
        window->setFrameOrigin(NSMakePoint(frame.origin.x + offset.GetX(), frame.origin.y - offset.GetY()));
    }
}

void ActivateWindow(NSObject* handle)
{
    if (NSWindow* window = AsWindow(handle))
    {
        window->makeKeyAndOrderFront();
    }
}

void MakeKeyWindow(NSObject* handle)
{
    if (NSWindow* window = AsWindow(handle))
    {
        window->makeKeyWindow();
    }
}

bool IsKeyWindow(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    return window != nullptr && window->isKeyWindow();
}

NSWindow* GetKeyWindow()
{
    return NSApp->keyWindow();
}

bool IsWindowOpaque(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    // Tests the alpha value and not the window's opaque flag. The comparison is exact, so 0.99
    // already counts as see-through.
    return window != nullptr && window->alphaValue() == 1.0;
}

NSWindow* GetOwningWindow(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return nullptr;
    }
    static const SEL owning = sel_registerName("CWindowBase_GetOwningWindow");
    // A window class may supply its own answer through this selector, and that takes precedence
    // even when it is null. Other windows fall back to the AppKit parent.
    if (class_respondsToSelector(object_getClass(window), owning))
    {
        return AsWindow(objc_msgSendTyped<id>(window, owning));
    }
    return window->parentWindow();
}

// Replaces the present parent, if there is one. With a null or non-window owner the window is only
// detached.
void SetOwningWindow(NSObject* handle, NSObject* ownerHandle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return;
    }
    if (window->parentWindow() != nullptr)
    {
        window->parentWindow()->removeChildWindow(window);
    }
    if (NSWindow* owner = AsWindow(ownerHandle))
    {
        owner->addChildWindow(window, NSWindowAbove);
        // A child on a lower level would be ordered behind its owner in spite of NSWindowAbove.
        // The level is only raised here, and it is not put back when the owner changes.
        if (window->level() < owner->level())
        {
            window->setLevel(owner->level());
        }
    }
}

// Measures between the bottom left corners of the two windows, with y growing downwards: an owner
// at native y 300 and a window at 120 give 180. With no owner, the native screen origin takes the
// owner's place.
C2DPoint GetWindowPositionInOwner(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return C2DPoint();
    }
    NSWindow* owner = GetOwningWindow(window);
    const NSPoint ownerOrigin = owner != nullptr ? owner->frame().origin : NSMakePoint(0, 0);
    const NSPoint own = window->frame().origin;
    return C2DPoint(Trunc(own.x - ownerOrigin.x), Trunc(ownerOrigin.y - own.y));
}

namespace
{

// Just below what the keys work on, bottom-up on the screen (at its left edge): the part of the
// first responder that has the keyboard, else the first responder itself. False when the keys are
// on no view.
bool KeyboardFocusOnScreen(NSWindow* window, NSPoint& point)
{
    if (window == nullptr || window->firstResponder() == nullptr ||
        !window->firstResponder()->isKindOfClass(NSView::classObject()))
    {
        return false;
    }
    auto* view = static_cast<NSView*>(window->firstResponder());
    NSRect rect = view->bounds();
    NSKeyStops stops;
    if (objc_send<BOOL, NSKeyStops*>(view, "standInKeyStops:", &stops))
    {
        // The index is checked against both ends before use. If it points at no part, a non-empty
        // focusedAt is used, and failing that the whole bounds set above remain.
        if (stops.focused >= 0 && static_cast<std::size_t>(stops.focused) < stops.parts.size())
            rect = stops.parts[static_cast<std::size_t>(stops.focused)];
        else if (!NSIsEmptyRect(stops.focusedAt))
            rect = stops.focusedAt;
    }
    // The whole rectangle is converted, not one corner. Window base coordinates count upwards, so
    // the result's origin is the bottom left even if the view itself is flipped.
    const NSRect base = view->convertRectToView(rect, nullptr);
    // The screen's points are pixels here, as the pointer's are: the first row below the control.
    point = window->convertBaseToScreen(NSMakePoint(base.origin.x, base.origin.y - 1));
    return true;
}

} // namespace

C2DPoint GetMouseScreenPosition()
{
    // What a key opens (a menu by Return on a slot) goes under the control the keys are on: the
    // pointer may be anywhere, or nowhere we know of.
    NSPoint focus{0, 0};
    if (NSApp->standInLastInputWasKey() && KeyboardFocusOnScreen(NSApp->keyWindow(), focus))
    {
        return PointFromFrame(GetMainScreen(), focus);
    }
    return PointFromFrame(GetMainScreen(), NSEvent::mouseLocation());
}

void ShowWindow(NSObject* handle, bool show)
{
    if (NSWindow* window = AsWindow(handle))
    {
        if (show)
        {
            // Brings the window up without making it the key window, so the keyboard stays where
            // it was. ActivateWindow does both.
            window->orderFront();
        }
        else
        {
            window->orderOut();
        }
    }
}

void ShowWindowOnTop(NSObject* handle)
{
    if (NSWindow* window = AsWindow(handle))
    {
        // The level is set before ordering, so the window comes to the front within its new level.
        // It keeps that level afterwards, also when hidden and shown again by ShowWindow.
        window->setLevel(CGWindowLevelForKey(kCGScreenSaverWindowLevelKey));
        window->makeKeyAndOrderFront();
    }
}

void SetShouldNotMoveWhileResize(NSObject* handle)
{
    if (handle == nullptr)
        return;
    SEL selector = sel_registerName("twaExtSetShouldNotMoveWhileResize:");
    // Takes any object and asks its class first, so an object without this method is left alone
    // instead of raising an exception.
    if (class_respondsToSelector(object_getClass(handle), selector))
        objc_msgSendTyped<void, BOOL>(handle, selector, YES);
}

// The caller owns one reference to the result and must release it. Null text gives an empty
// string, and the result can be null, as Foundation returns nil for bytes that are not valid
// UTF-8.
NSString* MakeNSString(const char* text)
{
    CAutoreleasePool pool;
    NSString* string = NSString::stringWithUTF8String(text != nullptr ? text : "");
    if (string != nullptr)
        string->retain();
    return string;
}

void CloseWindow(NSObject* handle)
{
    if (NSWindow* window = AsWindow(handle))
    {
        CAutoreleasePool pool;
        if (window->parentWindow() != nullptr)
        {
            // The parent lists its child windows, so the window is taken off that list before it
            // closes.
            window->parentWindow()->removeChildWindow(window);
        }
        window->close();
    }
}

void SetWindowAlpha(NSObject* handle, float alpha)
{
    if (NSWindow* window = AsWindow(handle))
    {
        window->setAlphaValue(alpha);
    }
}

void SetWindowTitle(NSObject* handle, const char* title)
{
    if (NSWindow* window = AsWindow(handle))
    {
        window->setTitle(title != nullptr ? title : "");
    }
}

// Leaves the title as it was when the handle is no window, so callers should set a default
// beforehand.
void GetWindowTitle(NSObject* handle, Core::CCharString& title)
{
    if (NSWindow* window = AsWindow(handle))
    {
        title = window->title().c_str();
    }
}

bool IsWindowVisible(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    return window != nullptr && window->isVisible();
}

// Measures the whole frame, title bar included; GetWindowContentSize leaves out the decorations.
C2DSize GetWindowSize(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return C2DSize();
    }
    return C2DSize(Nearest(window->frame().size.width), Nearest(window->frame().size.height));
}

C2DSize GetWindowContentSize(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return C2DSize();
    }
    const NSRect content = window->contentRectForFrameRect(window->frame());
    return C2DSize(Nearest(content.size.width), Nearest(content.size.height));
}

C2DRectangle GetWindowContentRect(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return C2DRectangle();
    }
    const NSRect content = window->contentRectForFrameRect(window->frame());
    // The top edge of the content, measured from the top of the first screen.
    const double screenHeight = GetMainScreenFrame().size.height;
    // Names the top pixel row, as the flip expects. On a screen 800 high, content at native y 100
    // with height 200 has its top row at 299, which becomes 799 - 299 = 500.
    const NSPoint topLeft = NSMakePoint(content.origin.x, content.origin.y + Top(content.size.height));
    return C2DRectangle(FlipPointFromNative(screenHeight, topLeft),
                        C2DSize(Nearest(content.size.width), Nearest(content.size.height)));
}

void SetWindowSize(NSObject* handle, const C2DSize& size)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return;
    }
    NSRect frame = window->frame();
    // The top edge stays: measured as origin plus height, so that an empty height (whose top row
    // does not exist) moves nothing either.
    frame.origin.y = frame.origin.y + frame.size.height - size.GetHeight();
    frame.size = NSMakeSize(size.GetWidth(), size.GetHeight());
    window->setFrame(frame, true);
}

void SetWindowContentSize(NSObject* handle, const C2DSize& size)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return;
    }
    // Works out how large the frame must be for this content under the window's style. Going on
    // through SetWindowSize keeps the top edge in place here too.
    const NSRect wanted =
        NSWindow::frameRectForContentRect(NSMakeRect(0, 0, size.GetWidth(), size.GetHeight()), window->styleMask());
    SetWindowSize(window, C2DSize(Nearest(wanted.size.width), Nearest(wanted.size.height)));
}

void SetWindowPosition(NSObject* handle, const C2DPoint& position)
{
    if (NSWindow* window = AsWindow(handle))
    {
        // The flipped point names the window's top pixel row; the frame's top edge lies one above
        // it. Without the step a position read back (GetWindowPosition) drifts by a pixel.
        NSPoint topLeft = PointToFrame(GetMainScreen(), position);
        topLeft.y += 1;
        window->setFrameTopLeftPoint(topLeft);
    }
}

C2DPoint GetWindowPosition(NSObject* handle)
{
    NSWindow* window = AsWindow(handle);
    if (window == nullptr)
    {
        return C2DPoint();
    }
    const NSRect frame = window->frame();
    // The counterpart of SetWindowPosition. On a screen 800 high, position 500 becomes row 299 and
    // top edge 300; read back with height 200 and origin 100, the row is 100 + 199 = 299, which
    // gives 500 again.
    const NSPoint topLeft = NSMakePoint(frame.origin.x, frame.origin.y + Top(frame.size.height));
    return PointFromFrame(GetMainScreen(), topLeft);
}

NSScreen* GetMainScreen()
{
    // The first screen is the one whose corner is the origin of global coordinates. AppKit's
    // mainScreen follows the keyboard focus instead, and flipping by its height would shift
    // positions as focus moves between displays.
    return NSScreen::screens().empty() ? nullptr : NSScreen::screens().front();
}

NSRect GetMainScreenFrame()
{
    NSScreen* screen = GetMainScreen();
    return screen != nullptr ? screen->frame() : NSMakeRect(0, 0, 0, 0);
}

// Shows the alert and blocks until it ends. Returns the zero-based index of the button pressed, or
// -1 when the time ran out or the response matches no button.
int ShowMessageBox(const CMessageBoxParams& params)
{
    CAutoreleasePool pool;
    NSUInteger style = NSInformationalAlertStyle;
    if (params.style == 3)
    {
        style = NSWarningAlertStyle;
    }
    else if (params.style == 2)
    {
        style = NSCriticalAlertStyle;
    }
    NSAlert* alert = NSAlert::alloc();
    alert->setInformativeText(params.text);
    alert->setMessageText(params.title != nullptr ? params.title : "");
    alert->setAlertStyle(style);
    // Limits the loop to between 0 and 4 buttons, which agrees with the range of responses turned
    // into an index below.
    const int count = std::clamp(params.buttonCount, 0, 4);
    for (int i = 0; i < count; ++i)
    {
        alert->addButtonWithTitle(params.buttons[i] != nullptr ? params.buttons[i] : "");
    }
    CFRunLoopTimerRef timer = nullptr;
    // A timer fires only in the modes it was added to. The alert runs in the modal panel mode, so
    // adding the timer to the default mode alone would leave the timeout without effect.
    const CFRunLoopMode modes[] = {kCFRunLoopDefaultMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode};
    // Values below 1 mean no time limit, and the alert then waits for the user.
    if (params.timeoutSeconds >= 1)
    {
        CFRunLoopTimerContext context{0, alert, nullptr, nullptr, nullptr};
        // The interval of 0 makes the timer fire once. The context has no retain callback, so the
        // timer does not keep the alert alive; it is taken down before the alert is released.
        timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + params.timeoutSeconds, 0, 0, 0,
                                     &FireTimeout, &context);
        for (CFRunLoopMode mode : modes)
        {
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, mode);
        }
    }
    const NSInteger response = alert->runModal();
    if (timer != nullptr)
    {
        for (CFRunLoopMode mode : modes)
        {
            // When a button ends the alert early the timer is still pending. Left in the run loop,
            // it would later stop whatever modal run was then active. The release further down
            // balances the create call.
            CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), timer, mode);
        }
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
    alert->release();
    // Button responses count up from NSAlertFirstButtonReturn in the order the buttons were added,
    // so the second button's response is that value plus 1 and yields 1.
    if (response >= NSAlertFirstButtonReturn && response < NSAlertFirstButtonReturn + 4)
    {
        return static_cast<int>(response - NSAlertFirstButtonReturn);
    }
    // A response of 0 means the first button only if the caller asked for no buttons; otherwise it
    // falls through to -1.
    if (response == 0 && count == 0)
    {
        return 0;
    }
    return -1;
}

namespace
{

void ShowAlert(const char* text, const char* title, NSUInteger style)
{
    CAutoreleasePool pool;
    NSAlert* alert = NSAlert::alloc();
    alert->setInformativeText(text);
    alert->setMessageText(title != nullptr ? title : "");
    alert->setAlertStyle(style);
    alert->runModal();
    alert->release();
}

} // namespace

// The handle is ignored here and in the two functions below: the alert is modal to the
// application, not a sheet on a window. It gets no buttons from this code, and the response is
// dropped.
void ShowInfoMessage(NSObject*, const char* text, const char* title)
{
    ShowAlert(text, title, NSInformationalAlertStyle);
}

void ShowWarningMessage(NSObject*, const char* text, const char* title)
{
    ShowAlert(text, title, NSWarningAlertStyle);
}

void ShowErrorMessage(NSObject*, const char* text, const char* title)
{
    ShowAlert(text, title, NSCriticalAlertStyle);
}

// Numbers without a case, such as 0 or 3, give the arrow, so the result is still a usable cursor.
// The caller gets a borrowed object; CreateSystemCursor returns one with a reference to release.
NSCursor* GetSystemCursor(int kind)
{
    switch (kind)
    {
    case 1: return NSCursor::pointingHandCursor();
    case 2: return NSCursor::crosshairCursor();
    case 4: return NSCursor::resizeUpCursor();
    case 5:
    case 6: return NSCursor::resizeLeftRightCursor();
    case 7: return NSCursor::resizeUpDownCursor();
    case 10: return NSCursor::operationNotAllowedCursor();
    case 12: return NSCursor::IBeamCursor();
    case 13: return NSCursor::openHandCursor();
    default: return NSCursor::arrowCursor();
    }
}

NSCursor* CreateSystemCursor(int kind)
{
    NSCursor* cursor = GetSystemCursor(kind);
    cursor->retain();
    return cursor;
}

NSCursor* LoadCustomCursor(const char*)
{
    return nullptr;
}

// Scales each channel from 0..255 to 0..1, so 255 becomes 1. Alpha is fixed at opaque, whatever
// the colour given. The caller owns the result, which is retained before the pool takes back its
// own reference.
NSColor* MakeColor(const Graphics::CColor& color)
{
    CAutoreleasePool pool;
    const float scale = 1.0f / 255;
    NSColor* made = NSColor::colorWithCalibratedRed(color.GetRed() * scale, color.GetGreen() * scale,
                                                    color.GetBlue() * scale, 1.0);
    made->retain();
    return made;
}

void SetCursor(NSObject* handle)
{
    NSCursor* cursor = AsCursor(handle);
    // Setting the cursor that is already current is skipped, which makes this cheap to call on
    // every mouse move.
    if (cursor != nullptr && cursor != NSCursor::currentCursor())
    {
        cursor->set();
    }
}

Graphics::CColor ColorToRGB(NSColor* color)
{
    if (color == nullptr)
    {
        return Graphics::CColor();
    }
    // Components can lie outside 0..1, and converting an out-of-range double to unsigned char is
    // undefined, so the clamp comes first. The product is truncated: 0.5 gives 127.
    auto byte = [](double component) { return static_cast<unsigned char>(std::clamp(component, 0.0, 1.0) * 255); };
    return Graphics::CColor(byte(color->redComponent()), byte(color->greenComponent()), byte(color->blueComponent()));
}

Graphics::CColor GetSystemColor(int kind)
{
    CAutoreleasePool pool;
    switch (kind)
    {
    case 0: return ColorToRGB(NSColor::textColor());
    case 1: return ColorToRGB(NSColor::textBackgroundColor());
    case 2: return ColorToRGB(NSColor::windowBackgroundColor());
    case 3: return ColorToRGB(NSColor::controlBackgroundColor());
    default: return ColorToRGB(nullptr);
    }
}

namespace
{

// The method body that GetFlippedSubclass installs as isFlipped.
BOOL AnswerYes(id, SEL)
{
    return YES;
}

constexpr const char* kActionCommandIvar = "m_callbackMember";

void OnAction(id self, SEL, id)
{
    void* command = nullptr;
    object_getInstanceVariable(self, kActionCommandIvar, &command);
    if (command != nullptr)
    {
        // The pointer was stored as a Core::ICommand pointer and has to be cast back to exactly
        // that type. Storing a derived pointer without converting it first could give a wrong
        // address under multiple inheritance.
        static_cast<Core::ICommand*>(command)->Execute();
    }
}

// The same name as kActionCommandIvar, which is no clash because the two variables live in
// different classes. The stored types differ too, so the handlers cannot be exchanged.
constexpr const char* kMenuCommandIvar = "m_callbackMember";
constexpr const char* kMenuIvar = "m_menuMember";

void OnMenuItemSelected(id self, SEL, id sender)
{
    void* command = nullptr;
    void* menu = nullptr;
    object_getInstanceVariable(self, kMenuCommandIvar, &command);
    object_getInstanceVariable(self, kMenuIvar, &menu);
    // A target without a menu, which SetMenuItemTargetMenu can bring about, ignores the selection.
    // The sender is checked as well, since an action can be sent by any object.
    if (command == nullptr || menu == nullptr || sender == nullptr || !sender->isKindOfClass(NSMenuItem::classObject()))
    {
        return;
    }
    // The command receives the item's place in the menu at the moment of the choice, so inserting
    // or removing items changes the numbers it gets.
    const NSInteger index = static_cast<NSMenu*>(menu)->indexOfItem(static_cast<NSMenuItem*>(sender));
    static_cast<Core::TIArgCommand<int>*>(command)->Execute(static_cast<int>(index));
}

} // namespace

// Returns a subclass of the given class whose views count from the top. The name is derived from
// the base class, so a second request for the same base finds the class made earlier.
objc_class* GetFlippedSubclass(objc_class* cls)
{
    if (cls == nullptr)
    {
        return nullptr;
    }
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueSubclassName("OSXGUIUtils_Flipped", cls);
    if (objc_class* existing = FindClass(name.c_str()))
    {
        return existing;
    }
    objc_class* flipped = objc_allocateClassPair(cls, name.c_str(), 0);
    // The type string says that the method returns a BOOL, encoded as a char, and takes only the
    // two implicit arguments, self and the selector.
    class_addMethod(flipped, sel_registerName("isFlipped"), objc_imp(&AnswerYes), "c@:");
    registry.RegisterClass(flipped);
    return flipped;
}

// Makes an object whose onAction: runs the command, for use as a control's target. The target
// holds only the raw pointer and nothing here frees the command, so it must stay valid for as long
// as the action can be sent.
NSObject* CreateActionTarget(Core::ICommand* command)
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName("COSXActionTarget");
    objc_class* cls = FindClass(name.c_str());
    if (cls == nullptr)
    {
        cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
        class_addMethod(cls, sel_registerName("onAction:"), objc_imp(&OnAction), "v@:@");
        // Instance variables can be added only before the class is registered, hence this order.
        // The alignment is given as a power of two: 3 stands for 8 bytes and 2 for 4.
        class_addIvar(cls, kActionCommandIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^{ICommand=^^?}");
        registry.RegisterClass(cls);
    }
    NSObject* target = class_createInstance(cls, 0);
    if (target != nullptr)
    {
        object_setInstanceVariable(target, kActionCommandIvar, command);
    }
    return target;
}

// Works like CreateActionTarget, but also stores the menu, which the handler needs to turn the
// chosen item into an index. The menu pointer is not retained here.
NSObject* CreateMenuItemTarget(Core::TIArgCommand<int>* command, NSMenu* menu)
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName("CPopupMenu_CMenuItemTarget");
    objc_class* cls = FindClass(name.c_str());
    if (cls == nullptr)
    {
        cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
        class_addMethod(cls, sel_registerName("menuItemSelected:"), objc_imp(&OnMenuItemSelected), "v@:@");
        const std::uint8_t alignment = alignof(void*) == 8 ? 3 : 2;
        class_addIvar(cls, kMenuCommandIvar, sizeof(void*), alignment, "^{TIArgCommand<int>=^^?}");
        class_addIvar(cls, kMenuIvar, sizeof(void*), alignment, "@");
        registry.RegisterClass(cls);
    }
    NSObject* target = class_createInstance(cls, 0);
    if (target != nullptr)
    {
        object_setInstanceVariable(target, kMenuCommandIvar, command);
        object_setInstanceVariable(target, kMenuIvar, menu);
    }
    return target;
}

// Points the target at another menu. Passing null makes it ignore selections, which is needed if
// the menu goes away before the target does.
void SetMenuItemTargetMenu(NSObject* target, NSMenu* menu)
{
    if (target != nullptr)
    {
        object_setInstanceVariable(target, kMenuIvar, menu);
    }
}

int TranslateKey(NSEvent* event)
{
    if (event == nullptr)
    {
        return kKeyUnrecognised;
    }
    const NSUInteger flags = event->modifierFlags();
    // Modifier keys produce no characters, so these events are read from the flags alone. Alt wins
    // if both are down, and releasing the last of the two gives kKeyUnrecognised.
    if (event->type() == NSFlagsChanged)
    {
        if ((flags & NSAlternateKeyMask) != 0)
        {
            return kKeyAlt;
        }
        return (flags & NSShiftKeyMask) != 0 ? kKeyShift : kKeyUnrecognised;
    }
    if (event->type() != NSKeyDown && event->type() != NSKeyUp)
    {
        return kKeyUnrecognised;
    }
    // One character, decoded from UTF-8.
    const std::string& text = event->charactersIgnoringModifiers();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    std::uint32_t c = 0;
    std::size_t length = 0;
    if (text.empty())
    {
        return kKeyUnrecognised;
    }
    // The lead byte tells how many bytes follow, and each of those adds six bits. The up arrow
    // arrives as EF 9C 80: F shifted by 12, 1C shifted by 6 and 0 add up to 0xF700.
    if (bytes[0] < 0x80)
    {
        c = bytes[0];
        length = 1;
    }
    else if ((bytes[0] & 0xE0) == 0xC0 && text.size() >= 2)
    {
        c = ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
        length = 2;
    }
    else if ((bytes[0] & 0xF0) == 0xE0 && text.size() >= 3)
    {
        c = ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
        length = 3;
    }
    else if ((bytes[0] & 0xF8) == 0xF0 && text.size() >= 4)
    {
        c = ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) | (bytes[3] & 0x3Fu);
        length = 4;
    }
    // Length stays 0 when the lead byte is invalid or the text is cut short. A length that differs
    // from the text's means more than one character, which names no single key.
    if (length == 0 || length != text.size())
    {
        return kKeyUnrecognised;
    }
    switch (c)
    {
    case 13: return kKeyReturn;
    case 32: return kKeySpace;
    case 9: return kKeyTab;
    case 27: return kKeyEscape;
    case 0xF700: return kKeyUp;
    case 0xF701: return kKeyDown;
    case 0xF702: return kKeyLeft;
    case 0xF703: return kKeyRight;
    case 0xF72C: return kKeyPageUp;
    case 0xF72D: return kKeyPageDown;
    case 0xF735: return kKeyAlt;
    case 0x7F:
    // The main delete key and forward delete are told apart by the function flag, which AppKit
    // sets for the latter.
    case 0xF728: return (flags & NSFunctionKeyMask) != 0 ? kKeyDelete : kKeyBackspace;
    default: break;
    }
    if ((c >= 0xF736 && c <= 0xF73B) || (c >= 0xF73F && c <= 0xF747))
    {
        return kKeyUnrecognised;
    }
    // Says only that a single character came, not which one.
    return kKeyCharacter;
}

bool IsModifierDown(int modifier, NSEvent* event)
{
    if (event == nullptr)
    {
        return false;
    }
    // Reads the flags stored in the event, so the answer is for the moment it was created and not
    // for the keyboard now. Numbers other than 0, 1 and 2 give false.
    switch (modifier)
    {
    case 0: return (event->modifierFlags() & NSAlternateKeyMask) != 0;
    case 1: return (event->modifierFlags() & NSShiftKeyMask) != 0;
    case 2: return (event->modifierFlags() & NSControlKeyMask) != 0;
    default: return false;
    }
}

} // namespace Velto::GUI::OSXGUIUtils
