#include "platform/appkit/NSView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "platform/appkit/MethodStubs.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSNotificationCenter.h"
#include "platform/appkit/NSScrollView.h"
#include "platform/appkit/NSWindow.h"

namespace
{

objc_class g_viewClass{"NSView", NSObject::classObject()};
objc_class g_controlClass{"NSControl", &g_viewClass};
objc_class g_trackingAreaClass{"NSTrackingArea", NSObject::classObject()};

thread_local NSGraphicsContext* t_currentContext = nullptr;

// What a responder does not handle goes to the next responder: the superview, then the window.
void PassOn(id self, SEL selector, NSEvent* event)
{
    auto* view = static_cast<NSView*>(self);
    if (view->superview() != nullptr)
    {
        objc_msgSendTyped<void, NSEvent*>(view->superview(), selector, event);
    }
    else if (view->window() != nullptr)
    {
        objc_msgSendTyped<void, NSEvent*>(view->window(), selector, event);
    }
}

NSView* NativeHitTest(id self, SEL, NSPoint point);
BOOL No(id, SEL)
{
    return NO;
}
BOOL NoForEvent(id, SEL, NSEvent*)
{
    return NO;
}
void DrawNothing(id, SEL, NSRect) {}
void SetEnabled(id self, SEL, BOOL enabled)
{
    // A control draws its state, so a change is drawn at the next update, as AppKit's controls do.
    auto* control = static_cast<NSControl*>(self);
    if (control->isEnabled() == static_cast<bool>(enabled))
        return;
    control->nativeSetEnabled(enabled);
    control->setNeedsDisplay(true);
}
id MakeView()
{
    return NSView::alloc();
}
id MakeControl()
{
    return NSControl::alloc();
}
} // namespace

namespace
{
NSView* NativeHitTest(id self, SEL, NSPoint point)
{
    return static_cast<NSView*>(self)->standInNativeHitTest(point);
}

// A view that takes the keyboard is a stop of Tab unless its class says otherwise (a view that
// takes the keyboard only when clicked, as a label does).
BOOL CanBecomeKeyView(id self, SEL)
{
    return objc_send<BOOL>(self, "acceptsFirstResponder");
}
BOOL NoKeyStops(id, SEL, NSKeyStops*)
{
    return NO;
}
BOOL NoKeyStop(id, SEL, NSInteger)
{
    return NO;
}
} // namespace

Class NSView::classObject()
{
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_viewClass, &MakeView);
        RegisterMethods(&g_viewClass);
        return true;
    }();
    (void)registered;
    return &g_viewClass;
}

void NSView::RegisterMethods(Class cls)
{
    for (const char* name : {"mouseDown:", "mouseUp:", "mouseDragged:", "rightMouseDown:", "rightMouseUp:",
                             "rightMouseDragged:", "otherMouseDown:", "otherMouseUp:", "otherMouseDragged:",
                             "keyDown:", "keyUp:", "flagsChanged:", "scrollWheel:", "mouseMoved:", "mouseEntered:",
                             "mouseExited:", "cursorUpdate:"})
    {
        class_addMethod(cls, sel_registerName(name), objc_imp(&PassOn), "v@:@");
    }
    class_addMethod(cls, sel_registerName("hitTest:"), objc_imp(&NativeHitTest), "@@:{CGPoint=dd}");
    class_addMethod(cls, sel_registerName("acceptsFirstResponder"), objc_imp(&No), "c@:");
    class_addMethod(cls, sel_registerName("becomeFirstResponder"), objc_imp(&AppKitStandIn::AnswerYes),
                    "c@:");
    class_addMethod(cls, sel_registerName("resignFirstResponder"), objc_imp(&AppKitStandIn::AnswerYes),
                    "c@:");
    class_addMethod(cls, sel_registerName("canBecomeKeyView"), objc_imp(&CanBecomeKeyView), "c@:");
    class_addMethod(cls, sel_registerName("standInKeyStops:"), objc_imp(&NoKeyStops), "c@:^v");
    class_addMethod(cls, sel_registerName("standInFocusKeyStop:"), objc_imp(&NoKeyStop), "c@:q");
    class_addMethod(cls, sel_registerName("isOpaque"), objc_imp(&No), "c@:");
    class_addMethod(cls, sel_registerName("isFlipped"), objc_imp(&No), "c@:");
    class_addMethod(cls, sel_registerName("acceptsFirstMouse:"), objc_imp(&NoForEvent), "c@:@");
    class_addMethod(cls, sel_registerName("drawRect:"), objc_imp(&DrawNothing), "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
    class_addMethod(cls, sel_registerName("viewDidMoveToWindow"), objc_imp(&AppKitStandIn::DoNothing), "v@:");
    // Sent before each drawRect: so that views drawing by other means (OpenGL) can attach to
    // their view first.
    class_addMethod(cls, sel_registerName("lockFocus"), objc_imp(&AppKitStandIn::DoNothing), "v@:");
}

Class NSView::objectClass() const
{
    return classObject();
}

NSView* NSView::alloc()
{
    classObject();
    return new NSView();
}

NSView* NSView::initWithFrame(NSRect frame)
{
    m_frame = frame;
    return this;
}

NSView::~NSView()
{
    for (NSView* view : m_subviews)
    {
        view->m_superview = nullptr;
        view->setWindowRecursively(nullptr);
        view->release();
    }
    for (NSTrackingArea* area : m_trackingAreas)
    {
        area->release();
    }
}

NSWindow* NSView::window() const
{
    const NSView* view = this;
    while (view->m_superview != nullptr)
    {
        view = view->m_superview;
    }
    return view->m_window;
}

bool NSView::standInTabKey(NSEvent* event) const
{
    NSWindow* owner = window();
    return owner != nullptr && owner->standInTabKey(event);
}

bool NSView::isDescendantOf(const NSView* ancestor) const
{
    for (const NSView* view = this; view != nullptr; view = view->m_superview)
    {
        if (view == ancestor)
        {
            return true;
        }
    }
    return false;
}

void NSView::frameChanged(NSRect old)
{
    if (NSEqualRects(old, m_frame))
    {
        return;
    }
    // The area uncovered and the area now covered both need drawing.
    if (m_superview != nullptr)
    {
        const NSRect oldBase = m_superview->convertRectToView(old, nullptr);
        if (NSWindow* window = this->window())
        {
            window->standInInvalidateBaseRect(oldBase);
        }
    }
    setNeedsDisplay(true);
    if (m_postsFrameChanged)
    {
        NSNotificationCenter::defaultCenter().postNotificationName(NSViewFrameDidChangeNotification, this);
    }
}

void NSView::setFrame(NSRect frame)
{
    const NSRect old = m_frame;
    m_frame = frame;
    frameChanged(old);
}

void NSView::setFrameOrigin(NSPoint origin)
{
    setFrame(NSRect{origin, m_frame.size});
}

void NSView::setFrameSize(NSSize size)
{
    setFrame(NSRect{m_frame.origin, size});
}

void NSView::setWindowRecursively(NSWindow* window)
{
    NSWindow* before = this->window();
    for (NSView* view : m_subviews)
    {
        view->setWindowRecursively(window);
    }
    if (before != window || window == nullptr)
    {
        objc_send<void>(this, "viewDidMoveToWindow");
    }
}

void NSView::standInSetWindow(NSWindow* window)
{
    m_window = window;
    for (NSView* view : m_subviews)
    {
        view->setWindowRecursively(window);
    }
    objc_send<void>(this, "viewDidMoveToWindow");
}

void NSView::addSubview(NSView* view)
{
    addSubview(view, NSWindowAbove, nullptr);
}

void NSView::addSubview(NSView* view, NSInteger place, NSView* other)
{
    if (view == nullptr || view == this || isDescendantOf(view))
    {
        return;
    }
    view->retain();
    if (view->m_superview != nullptr)
    {
        view->removeFromSuperview();
    }
    auto at = m_subviews.end();
    if (other != nullptr)
    {
        at = std::find(m_subviews.begin(), m_subviews.end(), other);
        if (at != m_subviews.end() && place == NSWindowAbove)
        {
            ++at;
        }
    }
    else if (place == NSWindowBelow)
    {
        at = m_subviews.begin();
    }
    m_subviews.insert(at, view);
    view->m_superview = this;
    NSWindow* window = this->window();
    for (NSView* sub : view->m_subviews)
    {
        sub->setWindowRecursively(window);
    }
    objc_send<void>(view, "viewDidMoveToWindow");
    view->setNeedsDisplay(true);
}

void NSView::removeFromSuperview()
{
    NSView* parent = m_superview;
    if (parent == nullptr)
    {
        return;
    }
    if (NSWindow* window = this->window())
    {
        window->standInInvalidateBaseRect(parent->convertRectToView(m_frame, nullptr));
        window->standInViewLeaving(this);
    }
    parent->m_subviews.erase(std::find(parent->m_subviews.begin(), parent->m_subviews.end(), this));
    m_superview = nullptr;
    setWindowRecursively(nullptr);
    release();
}

void NSView::setHidden(bool hidden)
{
    if (m_hidden == hidden)
    {
        return;
    }
    if (hidden)
    {
        setNeedsDisplay(true);
        m_hidden = true;
    }
    else
    {
        m_hidden = false;
        setNeedsDisplay(true);
    }
}

bool NSView::isHiddenOrHasHiddenAncestor() const
{
    for (const NSView* view = this; view != nullptr; view = view->m_superview)
    {
        if (view->m_hidden)
        {
            return true;
        }
    }
    return false;
}

void NSView::setNeedsDisplay(bool needs)
{
    if (needs)
    {
        setNeedsDisplayInRect(bounds());
    }
    else
    {
        m_needsDisplay = false;
    }
}

void NSView::setNeedsDisplayInRect(NSRect rect)
{
    const NSRect visible = NSIntersectionRect(rect, bounds());
    if (NSIsEmptyRect(visible))
    {
        return;
    }
    m_needsDisplay = true;
    if (NSWindow* window = this->window())
    {
        window->standInInvalidateBaseRect(convertRectToView(visible, nullptr));
    }
}

void NSView::displayIfNeeded()
{
    if (NSWindow* window = this->window())
    {
        window->displayIfNeeded();
    }
}

namespace
{

// A point of a view whose frame (in its superview) is `frame`, in the superview's coordinates;
// `flipped` and `superFlipped` are the two views' answers to isFlipped.
NSPoint PointToSuperview(NSPoint p, NSRect frame, bool flipped, bool superFlipped)
{
    const CGFloat up = flipped ? frame.size.height - p.y : p.y; // measured from the bottom edge
    return NSMakePoint(frame.origin.x + p.x,
                       superFlipped ? frame.origin.y + frame.size.height - up : frame.origin.y + up);
}

// The rectangle with two opposite corners a and b.
NSRect RectWithCorners(NSPoint a, NSPoint b)
{
    return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

} // namespace

NSPoint NSView::toSuperview(NSPoint p) const
{
    const bool flipped = isFlipped();
    return PointToSuperview(p, m_frame, flipped, m_superview != nullptr && m_superview->isFlipped());
}

NSPoint NSView::fromSuperview(NSPoint p) const
{
    CGFloat up = 0;
    if (m_superview != nullptr && m_superview->isFlipped())
    {
        up = m_frame.origin.y + m_frame.size.height - p.y;
    }
    else
    {
        up = p.y - m_frame.origin.y;
    }
    return NSMakePoint(p.x - m_frame.origin.x, isFlipped() ? m_frame.size.height - up : up);
}

NSPoint NSView::toBase(NSPoint p) const
{
    for (const NSView* view = this; view != nullptr; view = view->m_superview)
    {
        p = view->toSuperview(p);
    }
    return p;
}

NSPoint NSView::fromBase(NSPoint p) const
{
    std::vector<const NSView*> chain;
    for (const NSView* view = this; view != nullptr; view = view->m_superview)
    {
        chain.push_back(view);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        p = (*it)->fromSuperview(p);
    }
    return p;
}

NSPoint NSView::convertPointFromView(NSPoint point, const NSView* view) const
{
    const NSPoint base = view != nullptr ? view->toBase(point) : point;
    return fromBase(base);
}

NSPoint NSView::convertPointToView(NSPoint point, const NSView* view) const
{
    const NSPoint base = toBase(point);
    return view != nullptr ? view->fromBase(base) : base;
}

NSRect NSView::rectToBase(NSRect rect) const
{
    // Both corners in one walk up, each view asked once whether it is flipped (a message each).
    NSPoint a = rect.origin;
    NSPoint b = NSMakePoint(NSMaxX(rect), NSMaxY(rect));
    bool flipped = isFlipped();
    for (const NSView* view = this; view != nullptr; view = view->m_superview)
    {
        const bool superFlipped = view->m_superview != nullptr && view->m_superview->isFlipped();
        a = PointToSuperview(a, view->m_frame, flipped, superFlipped);
        b = PointToSuperview(b, view->m_frame, flipped, superFlipped);
        flipped = superFlipped;
    }
    return RectWithCorners(a, b);
}

NSRect NSView::convertRectToView(NSRect rect, const NSView* view) const
{
    if (view == nullptr)
    {
        return rectToBase(rect);
    }
    const NSPoint a = convertPointToView(rect.origin, view);
    const NSPoint b = convertPointToView(NSMakePoint(NSMaxX(rect), NSMaxY(rect)), view);
    return RectWithCorners(a, b);
}

NSRect NSView::convertRectFromView(NSRect rect, const NSView* view) const
{
    const NSPoint a = convertPointFromView(rect.origin, view);
    const NSPoint b = convertPointFromView(NSMakePoint(NSMaxX(rect), NSMaxY(rect)), view);
    return RectWithCorners(a, b);
}

void NSView::addTrackingArea(NSTrackingArea* area)
{
    if (area != nullptr)
    {
        area->retain();
        m_trackingAreas.push_back(area);
    }
}

void NSView::removeTrackingArea(NSTrackingArea* area)
{
    auto it = std::find(m_trackingAreas.begin(), m_trackingAreas.end(), area);
    if (it != m_trackingAreas.end())
    {
        m_trackingAreas.erase(it);
        area->release();
    }
}

bool NSView::isFlipped() const
{
    static const SEL selector = sel_registerName("isFlipped");
    return objc_msgSendTyped<BOOL>(const_cast<NSView*>(this), selector);
}

bool NSView::isOpaque() const
{
    static const SEL selector = sel_registerName("isOpaque");
    return objc_msgSendTyped<BOOL>(const_cast<NSView*>(this), selector);
}

NSView* NSView::hitTest(NSPoint point)
{
    static const SEL selector = sel_registerName("hitTest:");
    return objc_msgSendTyped<NSView*, NSPoint>(this, selector, point);
}

NSView* NSView::standInNativeHitTest(NSPoint pointInSuperview)
{
    if (m_hidden)
    {
        return nullptr;
    }
    // The content view's frame is in the window's base coordinates.
    const NSPoint local = fromSuperview(pointInSuperview);
    if (!NSPointInRect(local, bounds()))
    {
        return nullptr;
    }
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it)
    {
        if (NSView* hit = (*it)->hitTest(local))
        {
            return hit;
        }
    }
    return this;
}

void NSView::lockFocus()
{
    static const SEL selector = sel_registerName("lockFocus");
    objc_msgSendTyped<void>(this, selector);
}

void NSView::drawRect(NSRect rect)
{
    static const SEL selector = sel_registerName("drawRect:");
    objc_msgSendTyped<void, NSRect>(this, selector, rect);
}

void NSView::standInDraw(CGContextRef context, const std::vector<NSRect>& dirtyInBase)
{
    if (!m_hidden)
    {
        drawInBase(context, dirtyInBase.data(), dirtyInBase.size(), convertRectToView(bounds(), nullptr));
    }
}

namespace
{

bool IsWhole(CGFloat value)
{
    return value == std::floor(value);
}

// Rectangles on whole pixels: a clip to them is a set of pixels, so that clipping to a part of
// them within a clip to them all covers the same pixels as clipping to the part alone.
bool OnWholePixels(std::span<const NSRect> rects)
{
    return std::all_of(rects.begin(), rects.end(), [](const NSRect& r) {
        return IsWhole(r.origin.x) && IsWhole(r.origin.y) && IsWhole(r.size.width) && IsWhole(r.size.height);
    });
}

} // namespace

void NSView::drawInBase(CGContextRef context, const NSRect* dirtyInBase, std::size_t dirtyCount, NSRect visible,
                        bool clipInForce)
{
    // The visible part of the view: the dirty rectangles handed down are clipped by the ancestors.
    // A frame draws many views: their rectangles stay off the heap while they are few.
    NSRect few[16];
    std::vector<NSRect> many;
    NSRect* mine = few;
    if (dirtyCount > std::size(few))
    {
        many.resize(dirtyCount);
        mine = many.data();
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < dirtyCount; ++i)
    {
        const NSRect part = NSIntersectionRect(visible, dirtyInBase[i]);
        if (!NSIsEmptyRect(part))
        {
            mine[count++] = part;
        }
    }
    if (count == 0)
    {
        return;
    }
    m_needsDisplay = false;
    retain();
    // A view that meets every dirty rectangle whole draws within the clip its superview set to
    // them (views nested in one another, the usual case): a clip costs as much as a small drawing.
    const std::span<const NSRect> parts(mine, count);
    const bool inherited = clipInForce && count == dirtyCount &&
                           std::equal(parts.begin(), parts.end(), dirtyInBase,
                                      [](const NSRect& a, const NSRect& b) { return NSEqualRects(a, b); });
    // Exactly the dirty rectangles: clipped to their union's bounds, a view painting its
    // background would cover siblings between two rectangles that are not drawn again.
    // (A view wholly dirty that keeps to its bounds needs none: clips cost as much as its drawing.)
    const bool setClip =
        !inherited && (count != 1 || !NSEqualRects(mine[0], visible) || !standInDrawsInsideBounds());
    // The subviews draw within the clip in force where a clip to a part of it is the same pixels as
    // one alone (an inherited clip was found on whole pixels where it was set).
    const bool keepClip = inherited || (setClip && OnWholePixels(parts));
    // A clip set here and kept outlives the state saved for this view's own drawing, until after the
    // subviews; an inherited one is its superview's to undo.
    const bool clipForSubviews = setClip && keepClip;
    CGContextSaveGState(context);
    if (setClip)
    {
        CGContextClipToRects(context, mine, count);
    }
    if (clipForSubviews)
    {
        CGContextSaveGState(context);
    }
    // Base to view: a translation, and a flip for a flipped view.
    const bool flipped = isFlipped();
    const NSPoint origin = NSMakePoint(visible.origin.x, flipped ? NSMaxY(visible) : visible.origin.y);
    CGContextTranslateCTM(context, origin.x, origin.y);
    if (flipped)
    {
        CGContextScaleCTM(context, 1, -1);
    }
    m_rectsBeingDrawn.clear();
    for (const NSRect& part : std::span<const NSRect>(mine, count))
    {
        const CGFloat y = flipped ? origin.y - NSMaxY(part) : part.origin.y - origin.y;
        m_rectsBeingDrawn.push_back(NSMakeRect(part.origin.x - origin.x, y, part.size.width, part.size.height));
    }
    NSRect areaInView = m_rectsBeingDrawn.front();
    for (const NSRect& part : m_rectsBeingDrawn)
    {
        areaInView = NSUnionRect(areaInView, part);
    }
    NSGraphicsContext graphics(context);
    NSGraphicsContext* previous = NSGraphicsContext::currentContext();
    NSGraphicsContext::setCurrentContext(&graphics);
    ++m_drawCount;
    m_lastDrawn = m_rectsBeingDrawn;
    lockFocus();
    drawRect(areaInView);
    NSGraphicsContext::setCurrentContext(previous);
    m_rectsBeingDrawn.clear();
    CGContextRestoreGState(context);
    // Subviews may go while their siblings draw.
    std::vector<NSView*> subviews = m_subviews;
    for (NSView* view : subviews)
    {
        view->retain();
    }
    for (NSView* view : subviews)
    {
        if (view->m_superview == this && !view->m_hidden)
        {
            // The subview's place in base coordinates follows from this view's: no walk up the
            // tree (and no question to each ancestor) per subview.
            const NSRect f = view->m_frame;
            const CGFloat y = flipped ? NSMaxY(visible) - NSMaxY(f) : visible.origin.y + f.origin.y;
            view->drawInBase(context, mine, count,
                             NSMakeRect(visible.origin.x + f.origin.x, y, f.size.width, f.size.height), keepClip);
        }
        view->release();
    }
    if (clipForSubviews)
    {
        CGContextRestoreGState(context);
    }
    release();
}

Class NSControl::classObject()
{
    static const bool registered = []
    {
        NSView::classObject();
        objc_registerBuiltInClass(&g_controlClass, &MakeControl);
        class_addMethod(&g_controlClass, sel_registerName("setEnabled:"), objc_imp(&SetEnabled), "v@:c");
        return true;
    }();
    (void)registered;
    return &g_controlClass;
}

Class NSControl::objectClass() const
{
    return classObject();
}

NSControl* NSControl::alloc()
{
    classObject();
    return new NSControl();
}

void NSControl::setEnabled(bool enabled)
{
    objc_send<void, BOOL>(this, "setEnabled:", enabled);
}

Class NSTrackingArea::classObject()
{
    return &g_trackingAreaClass;
}

Class NSTrackingArea::objectClass() const
{
    return classObject();
}

NSGraphicsContext* NSGraphicsContext::currentContext()
{
    return t_currentContext;
}

void NSGraphicsContext::setCurrentContext(NSGraphicsContext* context)
{
    t_currentContext = context;
}

bool NSView::scrollRectToVisible(NSRect rect)
{
    bool scrolled = false;
    for (NSView* up = superview(); up != nullptr; up = up->superview())
    {
        if (!up->isKindOfClass(NSClipView::classObject()))
        {
            continue;
        }
        auto* clip = static_cast<NSClipView*>(up);
        NSView* document = clip->documentView();
        if (document == nullptr || !isDescendantOf(document))
        {
            continue;
        }
        // Measured again for each clip view: an inner one may just have moved the view.
        scrolled = clip->standInScrollToShow(document->convertRectFromView(convertRectToView(rect, nullptr), nullptr)) ||
                   scrolled;
    }
    return scrolled;
}
