#pragma once

// Scroll views of the AppKit stand-in: a clip view showing part of a document view, and scroll
// bars (drawn in the plain look) beside it, hidden while the document fits when auto-hiding is on.
// The wheel, the arrow and page keys while focused, and a press or drag in a scroll bar scroll.
// The stand-in scrolls by moving the document inside the clip view; a flipped clip view shows a
// new document from its top.

#include "platform/appkit/NSView.h"

class NSClipView : public NSView
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSClipView* alloc();

    NSView* documentView() const { return subviews().empty() ? nullptr : subviews().front(); }
    void setDocumentView(NSView* view);
    // The top-left corner of the visible part in the document, top-down (clamped).
    NSPoint scrollOffset() const { return m_offset; }
    void scrollTo(NSPoint offset);
    // Re-places the document after a change of either size.
    void reflect() { scrollTo(m_offset); }
    // Scrolls as little as shows the rectangle of the document (its own coordinates), its
    // top-left corner where it is larger than the visible part; true when it moved.
    bool standInScrollToShow(NSRect rectInDocument);

protected:
    NSClipView() = default;

private:
    NSPoint m_offset{0, 0};
};

class NSScrollView : public NSView
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSScrollView* alloc();

    static constexpr CGFloat kScrollerWidth = 15;

    NSClipView* contentView();
    // Replaces the clip view (retained by the tree); the document view is not carried over.
    void setContentView(NSClipView* clip);
    NSView* documentView() { return contentView()->documentView(); }
    void setDocumentView(NSView* view);
    bool hasVerticalScroller() const { return m_vertical; }
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const { return m_horizontal; }
    void setHasHorizontalScroller(bool has);
    bool autohidesScrollers() const { return m_autohides; }
    void setAutohidesScrollers(bool autohides);
    CGFloat verticalLineScroll() const { return m_verticalLine; }
    void setVerticalLineScroll(CGFloat pixels) { m_verticalLine = pixels; }
    CGFloat horizontalLineScroll() const { return m_horizontalLine; }
    void setHorizontalLineScroll(CGFloat pixels) { m_horizontalLine = pixels; }

    // Lays the clip view and scroll bars out for the current sizes.
    void tile();
    bool standInShowsVerticalScroller() const { return m_showsVertical; }
    bool standInShowsHorizontalScroller() const { return m_showsHorizontal; }
    // Scrolls by whole lines (positive: down or right).
    void standInScrollLines(double dx, double dy);

    void standInDrawScrollers();
    void standInMouse(NSEvent* event);
    bool standInKeyDown(NSEvent* event);

protected:
    NSScrollView() = default;
    ~NSScrollView() override;

private:
    NSClipView* m_clip = nullptr; // weak: the tree holds it
    bool m_vertical = false;
    bool m_horizontal = false;
    bool m_autohides = false;
    bool m_showsVertical = false;
    bool m_showsHorizontal = false;
    CGFloat m_verticalLine = 10;
    CGFloat m_horizontalLine = 10;
};
