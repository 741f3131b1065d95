#pragma once

// Views of the AppKit stand-in: a tree of rectangles in their superview's coordinates (bottom-up
// unless the superview is flipped) that draw into their window's backing store through
// CoreGraphics. The messages a subclass made at run time may override (mouse and key messages,
// hit testing, first-responder questions, drawing, "isFlipped", "isOpaque", "dealloc",
// "viewDidMoveToWindow", "setEnabled:", "lockFocus") are methods of the class, sent through the
// object run time; the C++ members below send them.

#include <vector>

#include "platform/appkit/AppKitTypes.h"

class NSEvent;
class NSWindow;
class NSTrackingArea;

// What a view made of parts that each take the keyboard (a view drawing controls of its own) tells
// its window's Tab, which walks those parts in reading order among the other key views. Sent
// through the run time:
// - "standInKeyStops:" (NSKeyStops*) -> BOOL: fills in the parts and answers YES; NO (the default)
//   for a view that is one key view or none, as "canBecomeKeyView" says;
// - "standInFocusKeyStop:" (NSInteger part) -> BOOL: the part takes the keyboard (the view is the
//   first responder by then).
struct NSKeyStops
{
    // The parts' rectangles, in the view's coordinates.
    std::vector<NSRect> parts;
    // The part that has the keyboard while the view is first responder; -1: none of them.
    NSInteger focused = -1;
    // Where the keyboard is in the view when no part has it (what a click took that Tab passes
    // over): Tab goes on from there. Empty when nothing in the view has it.
    NSRect focusedAt{{0, 0}, {0, 0}};
};

class NSView : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Retained by the caller (alloc + initWithFrame:).
    static NSView* alloc();
    NSView* initWithFrame(NSRect frame);

    NSRect frame() const { return m_frame; }
    NSRect bounds() const { return NSMakeRect(0, 0, m_frame.size.width, m_frame.size.height); }
    void setFrame(NSRect frame);
    void setFrameOrigin(NSPoint origin);
    void setFrameSize(NSSize size);
    void setPostsFrameChangedNotifications(bool posts) { m_postsFrameChanged = posts; }
    // Kept for callers that turn it off; the stand-in never resizes subviews itself.
    void setAutoresizesSubviews(bool resizes) { m_autoresizesSubviews = resizes; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }

    NSView* superview() const { return m_superview; }
    const std::vector<NSView*>& subviews() const { return m_subviews; }
    void addSubview(NSView* view);
    // NSWindowAbove or NSWindowBelow the other view (null: above or below all).
    void addSubview(NSView* view, NSInteger place, NSView* other);
    void removeFromSuperview();
    NSWindow* window() const;
    // A control's Tab or Shift-Tab moves the focus in its window, as the Mac's controls do through
    // insertTab: before the key goes up the responder chain. False for any other key, or outside a
    // window.
    bool standInTabKey(NSEvent* event) const;
    bool isDescendantOf(const NSView* view) const;

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }

    void setNeedsDisplay(bool needs);
    void setNeedsDisplayInRect(NSRect rect);
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws what is dirty in the view's window.
    void displayIfNeeded();
    // The dirty rectangles of the drawRect: in progress, in the view's coordinates.
    const std::vector<NSRect>& getRectsBeingDrawn() const { return m_rectsBeingDrawn; }

    // Conversions; a null view means the window's base coordinates.
    NSPoint convertPointFromView(NSPoint point, const NSView* view) const;
    NSPoint convertPointToView(NSPoint point, const NSView* view) const;
    NSRect convertRectToView(NSRect rect, const NSView* view) const;
    NSRect convertRectFromView(NSRect rect, const NSView* view) const;
    // Scrolls every clip view the view lies in just far enough to show the rectangle (in the
    // view's coordinates); true when anything moved.
    bool scrollRectToVisible(NSRect rect);

    void addTrackingArea(NSTrackingArea* area);
    void removeTrackingArea(NSTrackingArea* area);
    const std::vector<NSTrackingArea*>& trackingAreas() const { return m_trackingAreas; }

    // Sent through the run time.
    bool isFlipped() const;
    bool isOpaque() const;
    NSView* hitTest(NSPoint pointInSuperview);
    void lockFocus();
    void drawRect(NSRect rect);

    // Tooltip rectangles (view coordinates): when the pointer rests in one, its owner (not
    // retained) is asked "view:stringForToolTip:point:userData:" for the text. Tags start at 1.
    // Defined in NSToolTip.cpp.
    NSInteger addToolTipRect(NSRect rect, id owner, void* userData);
    void removeToolTip(NSInteger tag);
    std::size_t standInToolTipCount() const { return m_toolTips.size(); }
    NSRect standInToolTipRect(std::size_t index) const { return m_toolTips[index].rect; }
    // What the owner of the rectangle under the point answers, as Cocoa asks it when the pointer
    // rests there; null when no rectangle holds the point or the owner answers none.
    const char* standInToolTipAt(NSPoint point);

    // How often drawRect: ran, and the rectangles of the last run (test hooks).
    int standInDrawCount() const { return m_drawCount; }
    const std::vector<NSRect>& standInLastDrawnRects() const { return m_lastDrawn; }

    // The built-in "hitTest:": the deepest visible view under the point (given in the
    // superview's coordinates), null outside.
    NSView* standInNativeHitTest(NSPoint pointInSuperview);

    // True when what drawRect: draws stays inside the bounds (the stand-in's own controls, not a
    // subclass drawing in its own way): such a view needs no clip where it is wholly dirty.
    virtual bool standInDrawsInsideBounds() const { return false; }

    // Window side: the window draws the view (rects in base coordinates).
    void standInDraw(CGContextRef context, const std::vector<NSRect>& dirtyInBase);
    void standInSetWindow(NSWindow* window);

protected:
    NSView() = default;
    ~NSView() override;

    static void RegisterMethods(Class cls);

private:
    NSPoint toSuperview(NSPoint point) const;
    NSPoint fromSuperview(NSPoint point) const;
    NSPoint toBase(NSPoint point) const;
    NSPoint fromBase(NSPoint point) const;
    NSRect rectToBase(NSRect rect) const;
    void frameChanged(NSRect old);
    // Draws where the view (at `visible` in base coordinates) meets the dirty rectangles.
    // `clipInForce`: the context is clipped to exactly those rectangles already.
    void drawInBase(CGContextRef context, const NSRect* dirtyInBase, std::size_t dirtyCount, NSRect visible,
                    bool clipInForce = false);
    void setWindowRecursively(NSWindow* window);

    NSRect m_frame{{0, 0}, {0, 0}};
    NSView* m_superview = nullptr;
    NSWindow* m_window = nullptr; // set on the content view only
    std::vector<NSView*> m_subviews; // retained
    std::vector<NSTrackingArea*> m_trackingAreas; // retained
    bool m_hidden = false;
    CGFloat m_alpha = 1.0;
    bool m_postsFrameChanged = false;
    bool m_autoresizesSubviews = true;
    bool m_needsDisplay = false;
    std::vector<NSRect> m_rectsBeingDrawn;
    std::vector<NSRect> m_lastDrawn;
    int m_drawCount = 0;
    struct ToolTip
    {
        NSInteger tag;
        NSRect rect;
        id owner;
        void* userData;
    };
    std::vector<ToolTip> m_toolTips;
    NSInteger m_nextToolTipTag = 1;

    friend class NSWindow;
};

// A view with an enabled state.
class NSControl : public NSView
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSControl* alloc();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled); // sent through the run time

    void nativeSetEnabled(bool enabled) { m_enabled = enabled; }

protected:
    NSControl() = default;

private:
    bool m_enabled = true;
};

enum : NSUInteger
{
    NSTrackingMouseEnteredAndExited = 0x01,
    NSTrackingMouseMoved = 0x02,
    NSTrackingCursorUpdate = 0x04,
    NSTrackingActiveInActiveApp = 0x40,
    NSTrackingInVisibleRect = 0x200,
    NSTrackingEnabledDuringMouseDrag = 0x400
};

// Tells its owner (not retained) when the pointer enters, moves in and leaves the view's visible
// rectangle (the stand-in tracks the whole visible view).
class NSTrackingArea : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    NSTrackingArea(NSRect rect, NSUInteger options, id owner) : m_rect(rect), m_options(options), m_owner(owner) {}
    NSRect rect() const { return m_rect; }
    NSUInteger options() const { return m_options; }
    id owner() const { return m_owner; }

    bool standInInside = false;

private:
    NSRect m_rect;
    NSUInteger m_options;
    id m_owner;
};

// The drawing destination of the view being drawn.
class NSGraphicsContext
{
public:
    static NSGraphicsContext* currentContext();
    static void setCurrentContext(NSGraphicsContext* context);
    explicit NSGraphicsContext(CGContextRef port) : m_port(port) {}
    CGContextRef graphicsPort() const { return m_port; }
    void saveGraphicsState() { CGContextSaveGState(m_port); }
    void restoreGraphicsState() { CGContextRestoreGState(m_port); }

private:
    CGContextRef m_port;
};

// Controls that used to live here; kept reachable for the files that include only this one.
#include "platform/appkit/NSButton.h"
