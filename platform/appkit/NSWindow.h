#pragma once

// Windows of the AppKit stand-in. A window keeps a backing store of its content size (32-bit
// premultiplied ARGB, bottom-up like a CoreGraphics bitmap context) into which its views draw the
// rectangles marked dirty; headless tests read it back, and with a display the X11 bridge
// (platform/appkit/X11Bridge.h) shows it in a real X11 window and feeds X11 input back as events.
// The messages a run-time subclass may override ("keyDown:", "keyUp:", "acceptsFirstResponder",
// "canBecomeKeyWindow", "becomeKeyWindow", "resignKeyWindow", "windowShouldClose:", "dealloc")
// are sent through the object run time.

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "platform/appkit/AppKitTypes.h"

#include "platform/carbon/CarbonWindows.h"

class NSButton;
class NSButtonCell;
class NSEvent;
class NSView;
class NSTrackingArea;

enum : NSUInteger
{
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1,
    NSClosableWindowMask = 2,
    NSMiniaturizableWindowMask = 4,
    NSResizableWindowMask = 8,
    NSUtilityWindowMask = 16
};

enum : NSUInteger
{
    NSWindowCloseButton = 0,
    NSWindowMiniaturizeButton = 1,
    NSWindowZoomButton = 2
};

enum : NSUInteger
{
    NSBackingStoreBuffered = 2
};

// What a window is to a desktop: a window manager decorates, places and stacks windows by it, and
// pop-ups (menus, drop-downs, tooltips) are left to their owner, where it put them.
enum class EStandInWindowRole
{
    kNormal,
    kDialog,
    kUtility,
    kPopUpMenu,
    kDropDownMenu,
    kToolTip
};

class NSWindow : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    static constexpr CGFloat kTitleBarHeight = 22;
    static NSRect contentRectForFrameRect(NSRect frame, NSUInteger styleMask);
    static NSRect frameRectForContentRect(NSRect content, NSUInteger styleMask);

    // Retained by the caller.
    static NSWindow* alloc();
    NSWindow* initWithContentRect(NSRect content, NSUInteger styleMask, NSUInteger backing, bool defer);
    // A Cocoa window over a Carbon window (which the Cocoa window then owns).
    NSWindow* initWithWindowRef(WindowRef carbonWindow);
    // The Carbon window behind this one, made on first use for a window made in Cocoa.
    WindowRef windowRef();
    // The Carbon window behind this one, null when none was made (never makes one).
    WindowRef standInCarbonWindow() const { return m_carbonWindow; }

    NSRect frame() const { return m_frame; }
    NSRect contentRectForFrameRect(NSRect frame) const { return contentRectForFrameRect(frame, m_styleMask); }
    void setFrame(NSRect frame, bool display);
    void setFrameOrigin(NSPoint origin);
    void setFrameTopLeftPoint(NSPoint point);
    void setContentSize(NSSize size);
    void center();
    // Centres the window over another (a dialog over the window it belongs to; on the screen when
    // that is null or not shown), then moves it inside the screen's work area, its title bar first.
    void standInCenterOver(const NSWindow* other);
    NSUInteger styleMask() const { return m_styleMask; }

    NSView* contentView() const { return m_contentView; }
    void setContentView(NSView* view);

    const std::string& title() const { return m_title; }
    void setTitle(const char* title);
    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }
    NSInteger level() const { return m_level; }
    void setLevel(NSInteger level) { m_level = level; }
    NSInteger windowNumber() const { return m_number; }
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool shadow) { m_hasShadow = shadow; }
    // When on, pointer moves also go to the first responder ("mouseMoved:"), wherever they are.
    void setAcceptsMouseMovedEvents(bool accepts) { m_acceptsMouseMoved = accepts; }
    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMoved; }
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }

    bool isVisible() const { return m_visible; }
    // Whether the desktop took the window off the screen while it was shown (minimised, or on
    // another workspace): it stays visible to the program, and what floats over it for a moment
    // (a menu, a tooltip) goes. The X11 bridge tells it.
    bool isMiniaturized() const { return m_miniaturized; }
    void standInSetMiniaturized(bool miniaturized);
    // Whether this window, or one it lies on or belongs to, is minimised.
    bool standInHiddenByDesktop() const;
    // The pointer left the window's content (the X11 bridge): tracking areas are exited and the
    // tooltip the pointer rested for goes, as a move outside the window would do on the Mac.
    void standInPointerLeft();
    void orderFront();
    void orderOut();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // Posts the will-close notification, orders the window and its child windows out and, when it
    // is released when closed, releases it.
    void close();
    // Asks "windowShouldClose:" and closes when it answers yes (the close box). A window over
    // somebody else's Carbon window (initWithWindowRef) leaves the closing to the Carbon window's
    // owner: the Carbon window is hidden, and this window and its children leave the screen.
    void performClose();
    bool isReleasedWhenClosed() const { return m_releasedWhenClosed; }
    void setReleasedWhenClosed(bool released) { m_releasedWhenClosed = released; }

    NSWindow* parentWindow() const { return m_parent; }
    const std::vector<NSWindow*>& childWindows() const { return m_children; }
    void addChildWindow(NSWindow* child, NSInteger place);
    void removeChildWindow(NSWindow* child);

    // What the window is to a desktop; unless set, a utility panel is a utility window and any
    // other a normal one.
    EStandInWindowRole standInRole() const;
    void standInSetRole(EStandInWindowRole role);
    // The window this one belongs to without being its child (a dialog's owner; not retained,
    // forgotten when it goes); the parent window when none was set.
    NSWindow* standInOwner() const { return m_owner != nullptr ? m_owner : m_parent; }
    void standInSetOwner(NSWindow* owner);
    // The window a desktop sees for this one: a borderless child window over a parent that is not
    // on screen stands for that parent (it shows the parent's content); else the window itself.
    NSWindow* standInShownFor();
    // The title a desktop shows for the window: its own, else that of the window it stands for
    // (a Carbon window's title when it is one).
    std::string standInShownTitle();

    id firstResponder() const { return m_firstResponder; }
    bool makeFirstResponder(id responder);
    void setAutorecalculatesKeyViewLoop(bool on) { m_autorecalculatesKeyViewLoop = on; }
    // Moves the focus to the next (previous) view that can be a key view ("canBecomeKeyView",
    // which a view answers as "acceptsFirstResponder" unless its class says otherwise), in reading
    // order (top to bottom, then left to right), round the end; a text field taken so has its
    // text selected.
    // Tab and Shift-Tab that no view takes come here.
    void selectNextKeyView(id sender);
    void selectPreviousKeyView(id sender);
    // A control's Tab: Tab and Shift-Tab move the focus on (true); any other key is not one
    // (false). Controls take Tab here, as the Mac's do through insertTab:, and not through the
    // window's keyDown:, which a window's class may give another use (a dialog handing its keys
    // to the window it belongs to).
    bool standInTabKey(NSEvent* event);
    void recalculateKeyViewLoop() {}
    // The title-bar buttons (owned by the window).
    NSButton* standardWindowButton(NSUInteger kind) const;
    // The button Return clicks when no view takes the key (retained; null: none).
    void setDefaultButtonCell(NSButtonCell* cell);
    NSButtonCell* defaultButtonCell() const { return m_defaultButtonCell; }

    // Routes an event: mouse presses to the view under the pointer (and first responder when it
    // accepts), drags and releases to the view that took the press, keys to the first responder,
    // moves to the tracking areas.
    void sendEvent(NSEvent* event);

    // Draws every dirty rectangle.
    void displayIfNeeded();
    void display();

    // Screen points to base coordinates and back (both bottom-up).
    NSPoint convertScreenToBase(NSPoint point) const;
    NSPoint convertBaseToScreen(NSPoint point) const;

    // Test hooks and the view side.
    void standInInvalidateBaseRect(NSRect rect);
    void standInViewLeaving(NSView* view);
    const std::vector<NSRect>& standInDirtyRects() const { return m_dirty; }
    // Content pixels as 0xAARRGGBB words, rows top to bottom.
    const std::uint32_t* standInPixels(int* width, int* height) const;
    bool standInWritePNG(const char* path) const;
    void standInSetBackground(std::uint32_t argb) { m_background = argb; }
    // Called when the content is redrawn or the window moves or changes (the X11 bridge).
    struct Observer
    {
        // Shown, hidden, moved, resized, retitled, given another role or owner.
        virtual void WindowChanged(NSWindow& window) = 0;
        // The window became the key window (it takes the keyboard).
        virtual void WindowBecameKey(NSWindow&) {}
        // Another program's window (a file panel) runs in front and needs the keyboard (true),
        // or has gone and the key window takes it back (false).
        virtual void KeyboardLent(bool) {}
        // The rectangles one display of the window drew (base coordinates).
        virtual void WindowPixelsChanged(NSWindow& window, const std::vector<NSRect>& baseRects) = 0;
        virtual void WindowGone(NSWindow& window) = 0;
        virtual ~Observer() = default;
    };
    static void standInSetObserver(Observer* observer);
    // Tells the observer that another program's window takes the keyboard while it runs (true)
    // and that it has gone (false).
    static void standInLendKeyboard(bool lent);
    // Windows on screen, back to front.
    static std::vector<NSWindow*> standInOrderedWindows();
    // Every window alive, shown or not, oldest first.
    static std::vector<NSWindow*> standInAllWindows();

protected:
    NSWindow();
    ~NSWindow() override;
    static void RegisterMethods(Class cls);

private:
    void resizeBacking();
    void orderOutChildren();
    void selectKeyView(int direction);
    // With `outside`, every area the pointer was in is exited, wherever the event says it is.
    void updateTracking(NSEvent* event, bool outside = false);
    void collectTracking(NSView* view, std::vector<std::pair<NSView*, NSTrackingArea*>>& out);

    NSRect m_frame{{0, 0}, {0, 0}};
    NSUInteger m_styleMask = 0;
    NSView* m_contentView = nullptr; // retained
    std::string m_title;
    CGFloat m_alpha = 1.0;
    NSInteger m_level = 0;
    NSInteger m_number = 0;
    bool m_visible = false;
    bool m_miniaturized = false;
    bool m_hasShadow = true;
    bool m_excludedFromWindowsMenu = false;
    bool m_acceptsMouseMoved = false;
    bool m_releasedWhenClosed = true;
    bool m_autorecalculatesKeyViewLoop = false;
    NSWindow* m_parent = nullptr;
    std::vector<NSWindow*> m_children;
    NSWindow* m_owner = nullptr;
    bool m_roleSet = false;
    EStandInWindowRole m_role = EStandInWindowRole::kNormal;
    id m_firstResponder = nullptr;
    NSView* m_mouseDownView = nullptr; // retained while the button is down
    NSButton* m_buttons[3] = {nullptr, nullptr, nullptr};
    NSButtonCell* m_defaultButtonCell = nullptr;
    // The pixels and the context over them. A draw holds the backing it draws into: what it sets
    // off may resize the window (a script that changes the layout), which makes a new backing and
    // leaves the old one to the draw until it has returned.
    struct SBacking
    {
        std::vector<std::uint32_t> pixels;
        CGContextRef context = nullptr;
        SBacking() = default;
        SBacking(const SBacking&) = delete;
        SBacking& operator=(const SBacking&) = delete;
        ~SBacking();
    };
    std::shared_ptr<SBacking> m_backing = std::make_shared<SBacking>();
    int m_width = 0;
    int m_height = 0;
    std::vector<NSRect> m_dirty;
    std::uint32_t m_background = 0xFFECECEC;
    WindowRef m_carbonWindow = nullptr;
    bool m_carbonWindowForeign = false; // made over somebody else's Carbon window
};

// The version of the AppKit stand-in (a test may pretend another).
extern double NSAppKitVersionNumber;

class NSPanel : public NSWindow
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSPanel* alloc();

protected:
    NSPanel() = default;
};

// The screens: one main screen of 1920 x 1080 unless a test sets another size.
class NSScreen : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSScreen* mainScreen();
    static std::vector<NSScreen*> screens();
    NSRect frame() const { return m_frame; }
    // Where windows go: the screen less what a desktop keeps for itself (panels, docks); the
    // whole screen unless told otherwise.
    NSRect visibleFrame() const { return m_visibleSet ? NSIntersectionRect(m_visible, m_frame) : m_frame; }
    // Setting the frame forgets the visible frame.
    void standInSetFrame(NSRect frame)
    {
        m_frame = frame;
        m_visibleSet = false;
    }
    void standInSetVisibleFrame(NSRect visible)
    {
        m_visible = visible;
        m_visibleSet = true;
    }

private:
    NSScreen() = default;
    NSRect m_frame{{0, 0}, {1920, 1080}};
    NSRect m_visible{{0, 0}, {0, 0}};
    bool m_visibleSet = false;
};
