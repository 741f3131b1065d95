/*
 * Shows a document larger than its window area through a clip view, and draws and operates the
 * scroll bars beside it. The clip view holds the one scroll position, an offset from the
 * document's left and top edges, and turns it into the document's frame origin. Wheel, key and
 * mouse events arrive through methods registered with the Objective-C runtime, become a new
 * offset, and end in the clip's scrollTo(), which limits it. Layout is redone by tile(), which
 * drawing, hit testing and scrolling call first, so the bars and the clip frame follow the
 * document's present size.
 */
#include "platform/appkit/NSScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/KeyCharacters.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSWindow.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_clipViewClass{"NSClipView", nullptr};     // superclass set on first use
objc_class g_scrollViewClass{"NSScrollView", nullptr}; // superclass set on first use

// Held as UTF-8 because standInKeyDown() compares them with the event's characters as byte
// strings.
const char* const kPageUp = "\xEF\x9C\xAC";   // U+F72C
const char* const kPageDown = "\xEF\x9C\xAD"; // U+F72D

// The cast is unchecked. It holds because the functions that use it are added to g_scrollViewClass
// alone, so self is a scroll view or a subclass of one.
NSScrollView* Scroll(id self)
{
    return static_cast<NSScrollView*>(self);
}

} // namespace

Class NSClipView::classObject()
{
    // The static's initialiser runs once, on the first call, linking the superclass and
    // registering the factory. alloc() calls classObject() for this effect, so no instance made
    // through it exists before its class is linked.
    static const bool registered = []
    {
        g_clipViewClass.superclass = NSView::classObject();
        objc_registerBuiltInClass(&g_clipViewClass, [] { return static_cast<id>(NSClipView::alloc()); });
        return true;
    }();
    (void)registered;
    return &g_clipViewClass;
}

Class NSClipView::objectClass() const
{
    return classObject();
}

NSClipView* NSClipView::alloc()
{
    classObject();
    return new NSClipView();
}

// Setting the view already shown keeps the scroll position; a different one starts again at the
// top left. Null leaves the clip empty.
void NSClipView::setDocumentView(NSView* view)
{
    if (view == documentView())
    {
        return;
    }
    // The list is read afresh at each turn because removing a view changes it; an iterator held
    // across the removal would not survive.
    while (!subviews().empty())
    {
        subviews().front()->removeFromSuperview();
    }
    m_offset = NSMakePoint(0, 0);
    if (view != nullptr)
    {
        addSubview(view);
        // Needed even at offset zero: in an unflipped clip the document's top is not at origin 0,
        // so the frame has to be placed.
        scrollTo(m_offset);
    }
    setNeedsDisplay(true);
}

// Takes any offset and limits it to what the document allows; a document smaller than the clip
// stays at 0. Callers can therefore pass sums that overshoot, and must read the offset back to
// learn where it ended.
void NSClipView::scrollTo(NSPoint offset)
{
    NSView* document = documentView();
    const NSRect b = bounds();
    if (document == nullptr)
    {
        m_offset = NSMakePoint(0, 0);
        return;
    }
    const NSSize size = document->frame().size;
    m_offset.x = std::clamp<CGFloat>(offset.x, 0, std::max<CGFloat>(0, size.width - b.size.width));
    m_offset.y = std::clamp<CGFloat>(offset.y, 0, std::max<CGFloat>(0, size.height - b.size.height));
    // The offset counts down from the document's top, while an unflipped clip counts y up from its
    // bottom. With a clip 100 high and a document 300 high, offset 0 gives y = -200, which puts
    // the document's top edge at 100, the clip's top; offset 200 gives y = 0, which shows its
    // bottom.
    const CGFloat y = isFlipped() ? -m_offset.y : b.size.height - size.height + m_offset.y;
    const NSPoint origin = NSMakePoint(-m_offset.x, y);
    // The scroll view tiles (and so comes here) on every draw: only a real move needs drawing,
    // or the window would never rest.
    if (origin.x != document->frame().origin.x || origin.y != document->frame().origin.y)
    {
        document->setFrameOrigin(origin);
        setNeedsDisplay(true);
    }
}

// Moves by the least that brings the rectangle, given in the document's coordinates, into view,
// and answers whether anything moved. A rectangle already visible, or one the limits keep out of
// reach, can answer false.
bool NSClipView::standInScrollToShow(NSRect rect)
{
    NSView* document = documentView();
    if (document == nullptr)
    {
        return false;
    }
    const NSSize visible = bounds().size;
    // Top-down in the document, as the offset is.
    const CGFloat top = document->isFlipped() ? rect.origin.y : document->bounds().size.height - NSMaxY(rect);
    NSPoint offset = m_offset;
    // The far edge is tried before the near one, here and for the height below, so a rectangle
    // larger than the view ends with its left and top edges showing. With 100 visible from offset
    // 0, a rectangle at top 150 and 300 high first gives 350, then 150.
    if (NSMaxX(rect) > offset.x + visible.width)
    {
        offset.x = NSMaxX(rect) - visible.width;
    }
    if (rect.origin.x < offset.x)
    {
        offset.x = rect.origin.x;
    }
    if (top + rect.size.height > offset.y + visible.height)
    {
        offset.y = top + rect.size.height - visible.height;
    }
    if (top < offset.y)
    {
        offset.y = top;
    }
    const NSPoint before = m_offset;
    scrollTo(offset);
    if (before.x == m_offset.x && before.y == m_offset.y)
    {
        return false;
    }
    // The scroll bars show the new place.
    if (NSView* scrollView = superview())
    {
        scrollView->setNeedsDisplay(true);
    }
    return true;
}

Class NSScrollView::classObject()
{
    static const bool registered = []
    {
        g_scrollViewClass.superclass = NSView::classObject();
        objc_registerBuiltInClass(&g_scrollViewClass, [] { return static_cast<id>(NSScrollView::alloc()); });
        // Each type string has to match its function: the return type, self and the selector, then
        // the arguments. The runtime passes arguments by the function's own signature, so a new
        // method needs both kept in step.
        auto add = [](const char* name, IMP imp, const char* types)
        { class_addMethod(&g_scrollViewClass, sel_registerName(name), imp, types); };
        add("drawRect:", objc_imp(+[](id self, SEL, NSRect) { Scroll(self)->standInDrawScrollers(); }),
            "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        add("hitTest:",
            objc_imp(+[](id self, SEL, NSPoint point)
                     {
                         // The clip may not have been laid out since a size changed, and the hit
                         // test depends on its frame.
                         Scroll(self)->tile();
                         return Scroll(self)->standInNativeHitTest(point);
                     }),
            "@@:{CGPoint=dd}");
        // Press and drag share one handler, since it works out the offset from the pointer's
        // position alone and keeps no state between events.
        add("mouseDown:", objc_imp(+[](id self, SEL, NSEvent* e) { Scroll(self)->standInMouse(e); }), "v@:@");
        add("mouseDragged:", objc_imp(+[](id self, SEL, NSEvent* e) { Scroll(self)->standInMouse(e); }),
            "v@:@");
        add("scrollWheel:",
            objc_imp(+[](id self, SEL, NSEvent* e)
                     {
                         // Positive deltas turn the wheel up and tilt it left: towards the
                         // document's top and its left edge.
                         Scroll(self)->standInScrollLines(-e->deltaX(), -e->deltaY());
                     }),
            "v@:@");
        add("keyDown:",
            objc_imp(+[](id self, SEL selector, NSEvent* e)
                     {
                         // Scrolling keys are tried first, then the Tab handling; what neither
                         // takes is sent up to the superview under the same selector. Without a
                         // superview the key is dropped.
                         if (!Scroll(self)->standInKeyDown(e) && !Scroll(self)->standInTabKey(e) &&
                             Scroll(self)->superview() != nullptr)
                         {
                             objc_msgSendTyped<void, NSEvent*>(Scroll(self)->superview(), selector, e);
                         }
                     }),
            "v@:@");
        add("acceptsFirstResponder", objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
        return true;
    }();
    (void)registered;
    return &g_scrollViewClass;
}

Class NSScrollView::objectClass() const
{
    return classObject();
}

NSScrollView* NSScrollView::alloc()
{
    classObject();
    return new NSScrollView();
}

NSScrollView::~NSScrollView() = default;

// Makes the clip view on first use, so the other methods can rely on a non-null result.
NSClipView* NSScrollView::contentView()
{
    if (m_clip == nullptr)
    {
        NSClipView* clip = NSClipView::alloc();
        clip->initWithFrame(bounds());
        setContentView(clip);
        // Gives up the reference from alloc(). From here the clip lives by being a subview, and
        // m_clip is a plain pointer to it.
        clip->release();
    }
    return m_clip;
}

void NSScrollView::setContentView(NSClipView* clip)
{
    // Null is ignored, so a clip once set is only ever replaced by another.
    if (clip == nullptr || clip == m_clip)
    {
        return;
    }
    if (m_clip != nullptr)
    {
        m_clip->removeFromSuperview();
    }
    // Must be set before tile(), which calls contentView(): with m_clip still null that would make
    // another clip and come back here without end.
    m_clip = clip;
    addSubview(clip);
    tile();
}

void NSScrollView::setDocumentView(NSView* view)
{
    contentView()->setDocumentView(view);
    // The new document's size can change which bars are needed.
    tile();
}

void NSScrollView::setHasVerticalScroller(bool has)
{
    m_vertical = has;
    tile();
}

void NSScrollView::setHasHorizontalScroller(bool has)
{
    m_horizontal = has;
    tile();
}

void NSScrollView::setAutohidesScrollers(bool autohides)
{
    m_autohides = autohides;
    tile();
}

void NSScrollView::tile()
{
    NSClipView* clip = contentView();
    const NSRect b = bounds();
    NSView* document = clip->documentView();
    const NSSize size = document != nullptr ? document->frame().size : NSMakeSize(0, 0);
    // A scroll bar is shown when asked for and (auto-hiding) needed; one may make the other needed.
    bool vertical = m_vertical && (!m_autohides || size.height > b.size.height);
    bool horizontal =
        m_horizontal && (!m_autohides || size.width > b.size.width - (vertical ? kScrollerWidth : 0));
    // The height is tested again now that the horizontal bar is known. If bars were 15 wide, a 250
    // by 95 document in 200 by 100 needs no vertical bar at first (95 against 100), but the
    // horizontal bar leaves 85, so both show. No third pass is needed: this one can only turn the
    // vertical bar on, and only when the horizontal one is already shown.
    vertical =
        m_vertical && (!m_autohides || size.height > b.size.height - (horizontal ? kScrollerWidth : 0));
    m_showsVertical = vertical;
    m_showsHorizontal = horizontal;
    const CGFloat width = std::max<CGFloat>(0, b.size.width - (vertical ? kScrollerWidth : 0));
    const CGFloat height = std::max<CGFloat>(0, b.size.height - (horizontal ? kScrollerWidth : 0));
    // The view's y runs up from the bottom, so the clip is lifted to leave the horizontal bar its
    // strip below.
    const NSRect frame = NSMakeRect(0, horizontal ? kScrollerWidth : 0, width, height);
    if (!NSEqualRects(frame, clip->frame()))
    {
        clip->setFrame(frame);
    }
    // Done even when the frame is unchanged, because the document may have been resized, which
    // moves the limits of the offset.
    clip->reflect();
}

// Positive amounts move right and down, in lines. The layout is brought up to date first so that
// the new offset is limited by current sizes.
void NSScrollView::standInScrollLines(double dx, double dy)
{
    tile();
    const NSPoint offset = contentView()->scrollOffset();
    contentView()->scrollTo(NSMakePoint(offset.x + dx * m_horizontalLine, offset.y + dy * m_verticalLine));
    setNeedsDisplay(true);
}

bool NSScrollView::standInKeyDown(NSEvent* event)
{
    const std::string& c = event->characters();
    // A page is the visible lines less one, so a line of the old page stays in view: 200 high with
    // lines of 10 gives 19 lines. The inner limit avoids division by zero, the outer one keeps a
    // tiny view moving by at least a line.
    const double page =
        std::max<double>(1, contentView()->bounds().size.height / std::max<CGFloat>(1, m_verticalLine) - 1);
    if (c == kUpArrowKey || c == kDownArrowKey)
    {
        standInScrollLines(0, c == kUpArrowKey ? -1 : 1);
        return true;
    }
    if (c == kPageUp || c == kPageDown)
    {
        standInScrollLines(0, c == kPageUp ? -page : page);
        return true;
    }
    return false;
}

void NSScrollView::standInMouse(NSEvent* event)
{
    tile();
    NSClipView* clip = contentView();
    NSView* document = clip->documentView();
    if (document == nullptr)
    {
        return;
    }
    const NSPoint p = convertPointFromView(event->locationInWindow(), nullptr);
    const NSRect b = bounds();
    const NSSize size = document->frame().size;
    const NSSize visible = clip->bounds().size;
    NSPoint offset = clip->scrollOffset();
    // The knob's centre goes under the pointer.
    if (m_showsVertical && p.x >= b.size.width - kScrollerWidth)
    {
        const double track = visible.height;
        // Event positions count up from the bottom, the offset down from the top.
        const double fromTop = b.size.height - p.y;
        const double knob = std::max(16.0, track * visible.height / std::max<CGFloat>(1, size.height));
        // The knob's travel is the track less its own length. With 200 visible of 800, the knob is
        // 50 and travels 150; a press 100 from the top gives (100 - 25) / 150 = 0.5, hence offset
        // 300 of 600. The clamp holds presses near or past the ends.
        const double ratio = std::clamp((fromTop - knob / 2) / std::max(1.0, track - knob), 0.0, 1.0);
        offset.y = ratio * std::max<CGFloat>(0, size.height - visible.height);
    }
    else if (m_showsHorizontal && p.y < kScrollerWidth)
    {
        const double track = visible.width;
        const double knob = std::max(16.0, track * visible.width / std::max<CGFloat>(1, size.width));
        const double ratio = std::clamp((p.x - knob / 2) / std::max(1.0, track - knob), 0.0, 1.0);
        offset.x = ratio * std::max<CGFloat>(0, size.width - visible.width);
    }
    else
    {
        // Neither bar is under the pointer, so the offset stays as it is.
        return;
    }
    clip->scrollTo(offset);
    setNeedsDisplay(true);
}

void NSScrollView::standInDrawScrollers()
{
    tile();
    CControlPainter painter(this);
    cairo_t* cr = painter.Get();
    if (cr == nullptr)
    {
        return;
    }
    const NSRect b = bounds();
    NSClipView* clip = contentView();
    NSView* document = clip->documentView();
    const NSSize size = document != nullptr ? document->frame().size : NSMakeSize(1, 1);
    const NSSize visible = clip->bounds().size;
    const NSPoint offset = clip->scrollOffset();
    if (m_showsVertical)
    {
        const double x = b.size.width - kScrollerWidth;
        const double track = visible.height;
        cairo_rectangle(cr, x, 0, kScrollerWidth, track);
        cairo_set_source_rgb(cr, Look::kFace.r, Look::kFace.g, Look::kFace.b);
        cairo_fill(cr);
        const double knob = std::max(16.0, track * visible.height / std::max<CGFloat>(1, size.height));
        const double range = std::max<CGFloat>(1, size.height - visible.height);
        // The inverse of the sum in standInMouse(), so knob length and minimum must stay the same
        // in both: offset 300 of 600 with travel 150 puts the top at 75 and the centre of a 50
        // knob at 100, where the press was.
        const double top = (track - knob) * offset.y / range;
        FillRoundedRect(cr, x + 3, top + 2, kScrollerWidth - 6, knob - 4, 4, Look::kPressedFace, Look::kEdge);
    }
    if (m_showsHorizontal)
    {
        // The painter's y runs down from the top, unlike the view's, so the bottom strip starts at
        // the full height less the bar.
        const double y = b.size.height - kScrollerWidth;
        const double track = visible.width;
        cairo_rectangle(cr, 0, y, track, kScrollerWidth);
        cairo_set_source_rgb(cr, Look::kFace.r, Look::kFace.g, Look::kFace.b);
        cairo_fill(cr);
        const double knob = std::max(16.0, track * visible.width / std::max<CGFloat>(1, size.width));
        const double range = std::max<CGFloat>(1, size.width - visible.width);
        const double left = (track - knob) * offset.x / range;
        FillRoundedRect(cr, left + 2, y + 3, knob - 4, kScrollerWidth - 6, 4, Look::kPressedFace,
                        Look::kEdge);
    }
}
