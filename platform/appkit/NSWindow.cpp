#include "platform/appkit/NSWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/appkit/MethodStubs.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSButton.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSNotificationCenter.h"
#include "platform/appkit/NSTextField.h"
#include "platform/appkit/NSToolTip.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/X11Bridge.h"
#include <cstdlib>

namespace
{

objc_class g_windowClass{"NSWindow", NSObject::classObject()};
objc_class g_panelClass{"NSPanel", &g_windowClass};
objc_class g_screenClass{"NSScreen", NSObject::classObject()};

// Windows alive, in the order they were ordered front (back to front); the key window.
std::vector<NSWindow*>& Ordered()
{
    static auto* windows = new std::vector<NSWindow*>();
    return *windows;
}
// Every window alive, oldest first.
std::vector<NSWindow*>& All()
{
    static auto* windows = new std::vector<NSWindow*>();
    return *windows;
}
NSWindow* g_keyWindow = nullptr;
// The windows that were key, the most recent last: when the key window leaves the screen the one
// before it takes the keyboard back, as the Mac gives it to the window the user was in before (a
// closed dialog hands it back to its window).
std::vector<NSWindow*>& KeyHistory()
{
    static auto* windows = new std::vector<NSWindow*>();
    return *windows;
}
NSInteger g_nextNumber = 1;
NSWindow::Observer* g_observer = nullptr;

// The Carbon record's bounds of a window's content: top-left origin, measured from the top of the
// main screen.
CarbonWindowBounds CarbonBoundsOf(const NSWindow& window)
{
    const NSRect content = window.contentRectForFrameRect(window.frame());
    const CGFloat screenHeight = NSScreen::mainScreen()->frame().size.height;
    return CarbonWindowBounds{static_cast<SInt16>(screenHeight - NSMaxY(content)), static_cast<SInt16>(content.origin.x),
                              static_cast<SInt16>(screenHeight - content.origin.y),
                              static_cast<SInt16>(NSMaxX(content))};
}

// With a display every window is also a real X11 window (unless asked to stay headless). The
// display is opened the first time a window shows or anything asks about the screen, so that
// every place computed from the screen is computed from the real one.
void ConnectDisplayOnce()
{
    static bool tried = false;
    if (tried)
    {
        return;
    }
    tried = true;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && std::getenv("TESSELLAR_HEADLESS") == nullptr)
    {
        AppKitStandIn::CX11Bridge::Start(display);
    }
}

void NothingForEvent(id, SEL, NSEvent*) {}
BOOL YesForSender(id, SEL, id)
{
    return YES;
}
// What reaches the window unhandled: Tab and Shift-Tab move the focus; Escape is the user's wish
// to cancel, which the window's class may answer ("cancelOperation:", as the Mac's key bindings
// send it up the responder chain).
void WindowKeyDown(id self, SEL, NSEvent* event)
{
    auto* window = static_cast<NSWindow*>(self);
    if (event != nullptr && event->type() == NSKeyDown && event->characters() == "\x1b")
    {
        objc_send<void, id>(window, "cancelOperation:", nullptr);
        return;
    }
    window->standInTabKey(event);
}

void NothingForSender(id, SEL, id) {}

// The enabled button of the view's tree whose key equivalent is the key, null when none shows.
NSButton* ButtonForKey(NSView* view, const std::string& key)
{
    if (view == nullptr || view->isHidden())
    {
        return nullptr;
    }
    if (view->isKindOfClass(NSButton::classObject()))
    {
        auto* button = static_cast<NSButton*>(view);
        if (button->isEnabled() && !button->keyEquivalent().empty() && button->keyEquivalent() == key)
        {
            return button;
        }
    }
    for (NSView* sub : view->subviews())
    {
        if (NSButton* found = ButtonForKey(sub, key))
        {
            return found;
        }
    }
    return nullptr;
}

// One stop of Tab: a key view, or a part of a view made of parts that take the keyboard.
struct SKeyStop
{
    static constexpr NSInteger kWholeView = -1;
    // Where the keyboard is in a view of parts when no part has it: Tab goes on from there, but
    // never to it.
    static constexpr NSInteger kFocusedAt = -2;
    NSView* view;
    NSInteger part;
    NSRect rect; // base coordinates
};

// The stops of the view and of the views in it; `focused` is set to the one that has the keyboard
// (the first responder, or where the keyboard is in it), left as it is when none of them has it.
void CollectKeyStops(NSView* view, id firstResponder, std::vector<SKeyStop>& out, std::ptrdiff_t& focused)
{
    if (view == nullptr || view->isHidden())
    {
        return;
    }
    const bool enabled = !view->isKindOfClass(NSControl::classObject()) || static_cast<NSControl*>(view)->isEnabled();
    NSKeyStops stops;
    if (enabled && objc_send<BOOL, NSKeyStops*>(view, "standInKeyStops:", &stops))
    {
        for (std::size_t i = 0; i < stops.parts.size(); ++i)
        {
            if (view == firstResponder && static_cast<NSInteger>(i) == stops.focused)
            {
                focused = static_cast<std::ptrdiff_t>(out.size());
            }
            out.push_back({view, static_cast<NSInteger>(i), view->convertRectToView(stops.parts[i], nullptr)});
        }
        if (view == firstResponder && stops.focused < 0 && !NSIsEmptyRect(stops.focusedAt))
        {
            focused = static_cast<std::ptrdiff_t>(out.size());
            out.push_back({view, SKeyStop::kFocusedAt, view->convertRectToView(stops.focusedAt, nullptr)});
        }
    }
    else if (enabled && objc_send<BOOL>(view, "canBecomeKeyView"))
    {
        if (view == firstResponder)
        {
            focused = static_cast<std::ptrdiff_t>(out.size());
        }
        out.push_back({view, SKeyStop::kWholeView, view->convertRectToView(view->bounds(), nullptr)});
    }
    for (NSView* sub : view->subviews())
    {
        CollectKeyStops(sub, firstResponder, out, focused);
    }
}

BOOL CanBecomeKey(id self, SEL)
{
    return (static_cast<NSWindow*>(self)->styleMask() & (NSTitledWindowMask | NSResizableWindowMask)) != 0;
}

id MakeWindow()
{
    return NSWindow::alloc();
}
id MakePanel()
{
    return NSPanel::alloc();
}

void Remove(std::vector<NSWindow*>& list, NSWindow* window)
{
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

NSRect Integral(NSRect r)
{
    const CGFloat x = std::floor(r.origin.x);
    const CGFloat y = std::floor(r.origin.y);
    return NSMakeRect(x, y, std::ceil(NSMaxX(r)) - x, std::ceil(NSMaxY(r)) - y);
}

bool Contains(const NSRect& outer, const NSRect& inner)
{
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y && NSMaxX(inner) <= NSMaxX(outer) &&
           NSMaxY(inner) <= NSMaxY(outer);
}

} // namespace

Class NSWindow::classObject()
{
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_windowClass, &MakeWindow);
        RegisterMethods(&g_windowClass);
        return true;
    }();
    (void)registered;
    return &g_windowClass;
}

void NSWindow::RegisterMethods(Class cls)
{
    for (const char* name : {"mouseDown:", "mouseUp:", "mouseDragged:", "rightMouseDown:", "rightMouseUp:",
                             "rightMouseDragged:", "otherMouseDown:", "otherMouseUp:", "otherMouseDragged:",
                             "keyUp:", "flagsChanged:", "scrollWheel:", "mouseMoved:", "mouseEntered:",
                             "mouseExited:", "cursorUpdate:"})
    {
        class_addMethod(cls, sel_registerName(name), objc_imp(&NothingForEvent), "v@:@");
    }
    class_addMethod(cls, sel_registerName("keyDown:"), objc_imp(&WindowKeyDown), "v@:@");
    class_addMethod(cls, sel_registerName("acceptsFirstResponder"), objc_imp(&AppKitStandIn::AnswerYes),
                    "c@:");
    class_addMethod(cls, sel_registerName("becomeFirstResponder"), objc_imp(&AppKitStandIn::AnswerYes),
                    "c@:");
    class_addMethod(cls, sel_registerName("resignFirstResponder"), objc_imp(&AppKitStandIn::AnswerYes),
                    "c@:");
    class_addMethod(cls, sel_registerName("canBecomeKeyWindow"), objc_imp(&CanBecomeKey), "c@:");
    class_addMethod(cls, sel_registerName("becomeKeyWindow"), objc_imp(&AppKitStandIn::DoNothing), "v@:");
    class_addMethod(cls, sel_registerName("resignKeyWindow"), objc_imp(&AppKitStandIn::DoNothing), "v@:");
    class_addMethod(cls, sel_registerName("windowShouldClose:"), objc_imp(&YesForSender), "c@:@");
    class_addMethod(cls, sel_registerName("cancelOperation:"), objc_imp(&NothingForSender), "v@:@");
}

Class NSWindow::objectClass() const
{
    return classObject();
}

NSWindow* NSWindow::alloc()
{
    classObject();
    return new NSWindow();
}

NSWindow::NSWindow() : m_number(g_nextNumber++)
{
    All().push_back(this);
}

NSWindow::~NSWindow()
{
    setDefaultButtonCell(nullptr);
    if (g_observer != nullptr)
    {
        g_observer->WindowGone(*this);
    }
    Remove(Ordered(), this);
    Remove(All(), this);
    Remove(KeyHistory(), this);
    if (g_keyWindow == this)
    {
        g_keyWindow = nullptr;
    }
    if (m_parent != nullptr)
    {
        Remove(m_parent->m_children, this);
    }
    for (NSWindow* child : m_children)
    {
        child->m_parent = nullptr;
    }
    for (NSWindow* other : All())
    {
        if (other->m_owner == this)
        {
            other->m_owner = nullptr;
        }
    }
    if (m_mouseDownView != nullptr)
    {
        m_mouseDownView->release();
    }
    if (m_contentView != nullptr)
    {
        m_contentView->standInSetWindow(nullptr);
        m_contentView->release();
    }
    for (NSButton* button : m_buttons)
    {
        if (button != nullptr)
        {
            button->release();
        }
    }
    if (m_carbonWindow != nullptr)
    {
        CarbonStandIn::SetWindowChangedCallback(m_carbonWindow, nullptr, nullptr);
        DisposeWindow(m_carbonWindow);
    }
}

NSWindow* NSWindow::initWithWindowRef(WindowRef carbonWindow)
{
    const CarbonWindowBounds bounds = CarbonStandIn::GetWindowBounds(carbonWindow);
    const CGFloat screenHeight = NSScreen::mainScreen()->frame().size.height;
    initWithContentRect(NSMakeRect(bounds.left, screenHeight - bounds.bottom, bounds.right - bounds.left,
                                   bounds.bottom - bounds.top),
                        NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    m_carbonWindow = carbonWindow;
    m_carbonWindowForeign = true;
    // What is done to the Carbon window shows through this one (and so on a display).
    CarbonStandIn::SetWindowChangedCallback(
        carbonWindow,
        [](WindowRef carbon, void* context)
        {
            auto* window = static_cast<NSWindow*>(context);
            const CarbonWindowBounds now = CarbonStandIn::GetWindowBounds(carbon);
            const CGFloat height = NSScreen::mainScreen()->frame().size.height;
            const NSRect frame = NSMakeRect(now.left, height - now.bottom, now.right - now.left, now.bottom - now.top);
            if (!NSEqualRects(frame, window->frame()))
            {
                window->setFrame(frame, true);
            }
            const bool shown = CarbonStandIn::IsWindowShown(carbon);
            if (shown && !window->isVisible())
            {
                window->orderFront();
            }
            else if (!shown && window->isVisible())
            {
                window->orderOut();
            }
        },
        this);
    return this;
}

WindowRef NSWindow::windowRef()
{
    if (m_carbonWindow == nullptr)
    {
        const CarbonWindowBounds bounds = CarbonBoundsOf(*this);
        CreateNewWindow(kDocumentWindowClass, 0, &bounds, &m_carbonWindow);
    }
    return m_carbonWindow;
}

double NSAppKitVersionNumber = 1038.36;

NSRect NSWindow::contentRectForFrameRect(NSRect frame, NSUInteger styleMask)
{
    if ((styleMask & NSTitledWindowMask) != 0)
    {
        frame.size.height = std::max<CGFloat>(0, frame.size.height - kTitleBarHeight);
    }
    return frame;
}

NSRect NSWindow::frameRectForContentRect(NSRect content, NSUInteger styleMask)
{
    if ((styleMask & NSTitledWindowMask) != 0)
    {
        content.size.height += kTitleBarHeight;
    }
    return content;
}

NSWindow* NSWindow::initWithContentRect(NSRect content, NSUInteger styleMask, NSUInteger, bool)
{
    m_styleMask = styleMask;
    m_frame = frameRectForContentRect(content, styleMask);
    for (NSUInteger kind = 0; kind < 3; ++kind)
    {
        m_buttons[kind] = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 14, 14)));
    }
    NSView* view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
    setContentView(view);
    view->release();
    m_firstResponder = this;
    return this;
}

void NSWindow::setDefaultButtonCell(NSButtonCell* cell)
{
    if (cell == m_defaultButtonCell)
    {
        return;
    }
    NSButtonCell* old = m_defaultButtonCell;
    m_defaultButtonCell = cell;
    if (cell != nullptr)
    {
        cell->retain();
        if (cell->controlView() != nullptr)
        {
            cell->controlView()->setNeedsDisplay(true);
        }
    }
    if (old != nullptr)
    {
        if (old->controlView() != nullptr)
        {
            old->controlView()->setNeedsDisplay(true);
        }
        old->release();
    }
}

NSButton* NSWindow::standardWindowButton(NSUInteger kind) const
{
    return kind < 3 ? m_buttons[kind] : nullptr;
}

void NSWindow::setTitle(const char* title)
{
    const std::string now = title != nullptr ? title : "";
    if (now == m_title)
    {
        return;
    }
    m_title = now;
    if (g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
}

EStandInWindowRole NSWindow::standInRole() const
{
    if (m_roleSet)
    {
        return m_role;
    }
    return (m_styleMask & NSUtilityWindowMask) != 0 ? EStandInWindowRole::kUtility : EStandInWindowRole::kNormal;
}

void NSWindow::standInSetRole(EStandInWindowRole role)
{
    if (m_roleSet && role == m_role)
    {
        return;
    }
    m_roleSet = true;
    m_role = role;
    if (g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
}

void NSWindow::standInSetOwner(NSWindow* owner)
{
    if (owner == this)
    {
        owner = nullptr;
    }
    if (owner == m_owner)
    {
        return;
    }
    m_owner = owner;
    if (g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
}

NSWindow* NSWindow::standInShownFor()
{
    NSWindow* window = this;
    while (window->m_parent != nullptr && (window->m_styleMask & NSTitledWindowMask) == 0 &&
           !window->m_parent->isVisible())
    {
        window = window->m_parent;
    }
    return window;
}

std::string NSWindow::standInShownTitle()
{
    NSWindow* shownFor = standInShownFor();
    for (NSWindow* window = this; window != nullptr; window = window->parentWindow())
    {
        if (!window->title().empty())
        {
            return window->title();
        }
        if (window->standInCarbonWindow() != nullptr &&
            *CarbonStandIn::GetWindowTitle(window->standInCarbonWindow()) != 0)
        {
            return CarbonStandIn::GetWindowTitle(window->standInCarbonWindow());
        }
        if (window == shownFor)
        {
            break;
        }
    }
    return {};
}

void NSWindow::setContentView(NSView* view)
{
    if (view == m_contentView)
    {
        return;
    }
    if (view != nullptr)
    {
        view->retain();
        view->removeFromSuperview();
    }
    if (m_contentView != nullptr)
    {
        if (m_firstResponder != nullptr && m_firstResponder != this &&
            static_cast<NSView*>(m_firstResponder)->isDescendantOf(m_contentView))
        {
            m_firstResponder = this;
        }
        NSView* old = m_contentView;
        m_contentView = nullptr;
        old->standInSetWindow(nullptr);
        old->release();
    }
    m_contentView = view;
    if (view != nullptr)
    {
        const NSRect content = contentRectForFrameRect(m_frame);
        view->m_frame = NSMakeRect(0, 0, content.size.width, content.size.height);
        view->standInSetWindow(this);
    }
    resizeBacking();
}

NSWindow::SBacking::~SBacking()
{
    CGContextRelease(context);
}

void NSWindow::resizeBacking()
{
    const NSRect content = contentRectForFrameRect(m_frame);
    const int width = static_cast<int>(std::lround(content.size.width));
    const int height = static_cast<int>(std::lround(content.size.height));
    if (width != m_width || height != m_height || m_backing->context == nullptr)
    {
        m_width = std::max(0, width);
        m_height = std::max(0, height);
        // A new one each time: a draw going on keeps the old one, and a window that shrinks gives
        // its pixels back (a skin of 2^25 pixels followed by a small one held the large buffer).
        auto backing = std::make_shared<SBacking>();
        backing->pixels.assign(static_cast<std::size_t>(m_width) * m_height, m_background);
        if (m_width > 0 && m_height > 0)
        {
            CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
            backing->context = CGBitmapContextCreate(backing->pixels.data(), m_width, m_height, 8, m_width * 4, space,
                                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
            CGColorSpaceRelease(space);
        }
        m_backing = std::move(backing);
    }
    m_dirty.clear();
    standInInvalidateBaseRect(NSMakeRect(0, 0, m_width, m_height));
}

void NSWindow::setFrame(NSRect frame, bool display)
{
    const NSRect old = m_frame;
    m_frame = frame;
    const bool resized = old.size.width != frame.size.width || old.size.height != frame.size.height;
    const bool moved = old.origin.x != frame.origin.x || old.origin.y != frame.origin.y;
    if (moved)
    {
        for (NSWindow* child : m_children)
        {
            child->setFrameOrigin(NSMakePoint(child->m_frame.origin.x + frame.origin.x - old.origin.x,
                                              child->m_frame.origin.y + frame.origin.y - old.origin.y));
        }
    }
    // The Carbon record of this window keeps its place: showing the Carbon window applies its
    // bounds again, which would otherwise put a child that followed its parent back where it was.
    if (m_carbonWindow != nullptr && (moved || resized))
    {
        CarbonStandIn::FollowWindowBounds(m_carbonWindow, CarbonBoundsOf(*this));
    }
    if (resized)
    {
        if (m_contentView != nullptr)
        {
            const NSRect content = contentRectForFrameRect(m_frame);
            m_contentView->setFrameSize(content.size);
        }
        resizeBacking();
        NSNotificationCenter::defaultCenter().postNotificationName(NSWindowDidResizeNotification, this);
    }
    if (moved)
    {
        NSNotificationCenter::defaultCenter().postNotificationName(NSWindowDidMoveNotification, this);
    }
    if ((resized || moved) && g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
    if (display)
    {
        displayIfNeeded();
    }
}

void NSWindow::setFrameOrigin(NSPoint origin)
{
    setFrame(NSRect{origin, m_frame.size}, false);
}

void NSWindow::setFrameTopLeftPoint(NSPoint point)
{
    setFrameOrigin(NSMakePoint(point.x, point.y - m_frame.size.height));
}

void NSWindow::setContentSize(NSSize size)
{
    const NSRect content = contentRectForFrameRect(m_frame);
    const NSRect frame = frameRectForContentRect(NSRect{content.origin, size}, m_styleMask);
    setFrame(NSRect{m_frame.origin, frame.size}, false);
}

void NSWindow::center()
{
    const NSRect screen = NSScreen::mainScreen()->frame();
    setFrameOrigin(NSMakePoint(std::floor((screen.size.width - m_frame.size.width) / 2),
                               std::floor((screen.size.height - m_frame.size.height) / 2)));
}

void NSWindow::standInCenterOver(const NSWindow* other)
{
    if (other == nullptr || !other->isVisible() || other == this)
    {
        center();
        return;
    }
    const NSRect over = other->frame();
    const NSRect area = NSScreen::mainScreen()->visibleFrame();
    double x = std::floor(NSMidX(over) - m_frame.size.width / 2);
    double y = std::floor(NSMidY(over) - m_frame.size.height / 2);
    // Within the area where it fits; a window larger than the area keeps its left edge and its
    // top (the title bar) in it.
    x = std::max(area.origin.x, std::min(x, NSMaxX(area) - m_frame.size.width));
    y = std::min(NSMaxY(area) - m_frame.size.height, std::max(y, area.origin.y));
    setFrameOrigin(NSMakePoint(x, y));
}

void NSWindow::orderFront()
{
    ConnectDisplayOnce();
    Remove(Ordered(), this);
    Ordered().push_back(this);
    m_visible = true;
    NSNotificationCenter::defaultCenter().postNotificationName(NSWindowDidUpdateNotification, this);
    if (g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
}

void NSWindow::orderOut()
{
    Remove(Ordered(), this);
    m_visible = false;
    NSNotificationCenter::defaultCenter().postNotificationName(NSWindowDidUpdateNotification, this);
    if (g_keyWindow == this)
    {
        g_keyWindow = nullptr;
        objc_send<void>(this, "resignKeyWindow");
        const std::vector<NSWindow*> before = KeyHistory();
        for (auto it = before.rbegin(); it != before.rend() && g_keyWindow == nullptr; ++it)
        {
            if (*it != this && (*it)->isVisible())
            {
                (*it)->makeKeyWindow();
            }
        }
    }
    if (g_observer != nullptr)
    {
        g_observer->WindowChanged(*this);
    }
}

void NSWindow::makeKeyWindow()
{
    if (g_keyWindow == this || !objc_send<BOOL>(this, "canBecomeKeyWindow"))
    {
        return;
    }
    NSWindow* old = g_keyWindow;
    g_keyWindow = this;
    Remove(KeyHistory(), this);
    KeyHistory().push_back(this);
    if (old != nullptr)
    {
        objc_send<void>(old, "resignKeyWindow");
    }
    objc_send<void>(this, "becomeKeyWindow");
    if (g_observer != nullptr && g_keyWindow == this)
    {
        g_observer->WindowBecameKey(*this);
    }
}

void NSWindow::makeKeyAndOrderFront()
{
    orderFront();
    makeKeyWindow();
}

bool NSWindow::isKeyWindow() const
{
    return g_keyWindow == this;
}

void NSWindow::close()
{
    retain();
    NSNotificationCenter::defaultCenter().postNotificationName(NSWindowWillCloseNotification, this);
    orderOut();
    orderOutChildren();
    if (m_parent != nullptr)
    {
        m_parent->removeChildWindow(this);
    }
    if (m_releasedWhenClosed)
    {
        release();
    }
    release();
}

void NSWindow::performClose()
{
    if (m_carbonWindowForeign)
    {
        // The close box of somebody else's Carbon window is its owner's: the window is hidden,
        // which its owner sees, and the owner disposes of it (this window follows it off screen).
        retain();
        if (CarbonStandIn::IsWindowShown(m_carbonWindow))
        {
            HideWindow(m_carbonWindow);
        }
        if (isVisible())
        {
            orderOut();
        }
        orderOutChildren();
        release();
        return;
    }
    if (objc_send<BOOL, id>(this, "windowShouldClose:", this))
    {
        close();
    }
}

void NSWindow::orderOutChildren()
{
    // What lies on a window goes from the screen with it.
    for (NSWindow* child : std::vector<NSWindow*>(m_children))
    {
        if (child->isVisible())
        {
            child->orderOut();
        }
    }
}

void NSWindow::addChildWindow(NSWindow* child, NSInteger)
{
    if (child == nullptr || child == this)
    {
        return;
    }
    if (child->m_parent != nullptr)
    {
        child->m_parent->removeChildWindow(child);
    }
    child->m_parent = this;
    m_children.push_back(child);
}

void NSWindow::removeChildWindow(NSWindow* child)
{
    if (child != nullptr && child->m_parent == this)
    {
        Remove(m_children, child);
        child->m_parent = nullptr;
    }
}

bool NSWindow::makeFirstResponder(id responder)
{
    if (responder == m_firstResponder)
    {
        return true;
    }
    if (m_firstResponder != nullptr && !objc_send<BOOL>(m_firstResponder, "resignFirstResponder"))
    {
        return false;
    }
    m_firstResponder = this;
    if (responder != nullptr && objc_send<BOOL>(responder, "becomeFirstResponder"))
    {
        m_firstResponder = responder;
        return true;
    }
    return responder == nullptr;
}

void NSWindow::selectNextKeyView(id)
{
    selectKeyView(1);
}

void NSWindow::selectPreviousKeyView(id)
{
    selectKeyView(-1);
}

bool NSWindow::standInTabKey(NSEvent* event)
{
    if (event == nullptr || event->type() != NSKeyDown)
    {
        return false;
    }
    const std::string& c = event->characters();
    const bool shift = (event->modifierFlags() & NSShiftKeyMask) != 0;
    if (c == "\t" && !shift)
    {
        selectNextKeyView(nullptr);
        return true;
    }
    if (c == "\x19" || (c == "\t" && shift))
    {
        selectPreviousKeyView(nullptr);
        return true;
    }
    return false;
}

void NSWindow::selectKeyView(int direction)
{
    std::vector<SKeyStop> stops;
    std::ptrdiff_t focused = -1;
    CollectKeyStops(m_contentView, m_firstResponder, stops, focused);
    const bool any = std::any_of(stops.begin(), stops.end(),
                                 [](const SKeyStop& stop) { return stop.part != SKeyStop::kFocusedAt; });
    if (!any)
    {
        return;
    }
    const SKeyStop* current = focused >= 0 ? &stops[static_cast<std::size_t>(focused)] : nullptr;
    const NSView* currentView = current != nullptr ? current->view : nullptr;
    const NSInteger currentPart = current != nullptr ? current->part : SKeyStop::kWholeView;
    // Reading order, in base coordinates (bottom-up: higher is first): lines from the top, each
    // from the left. Controls of different heights centred in one row (a check box, a text field
    // and a button) are one line: a stop joins the line when each middle lies within the other's
    // extent and the line's first stop's; a view around others (a tab view) keeps a line of its own.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const SKeyStop& a, const SKeyStop& b)
                     {
                         if (NSMaxY(a.rect) != NSMaxY(b.rect))
                         {
                             return NSMaxY(a.rect) > NSMaxY(b.rect);
                         }
                         return a.rect.origin.x < b.rect.origin.x;
                     });
    const auto within = [](const NSRect& inner, const NSRect& outer)
    {
        const CGFloat middle = NSMidY(inner);
        return middle >= NSMinY(outer) && middle <= NSMaxY(outer);
    };
    for (std::size_t first = 0; first < stops.size();)
    {
        std::size_t end = first + 1;
        while (end < stops.size() && within(stops[end].rect, stops[first].rect) &&
               within(stops[first].rect, stops[end].rect))
        {
            ++end;
        }
        std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(first),
                         stops.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const SKeyStop& a, const SKeyStop& b) { return a.rect.origin.x < b.rect.origin.x; });
        first = end;
    }
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    const auto at = std::find_if(stops.begin(), stops.end(), [&](const SKeyStop& stop)
                                 { return currentView != nullptr && stop.view == currentView && stop.part == currentPart; });
    // From the stop that has the keyboard (or where the keyboard is), the next one round the end;
    // from nowhere, the first (the last going back).
    std::ptrdiff_t index = at != stops.end() ? at - stops.begin() : (direction > 0 ? -1 : count);
    do
    {
        index = at != stops.end() ? ((index + direction) % count + count) % count : index + direction;
    } while (stops[static_cast<std::size_t>(index)].part == SKeyStop::kFocusedAt);
    const SKeyStop next = stops[static_cast<std::size_t>(index)];
    if (next.view != m_firstResponder && !makeFirstResponder(next.view))
    {
        return;
    }
    if (next.part >= 0)
    {
        objc_send<BOOL, NSInteger>(next.view, "standInFocusKeyStop:", next.part);
    }
    // What the keys now go to is in view: a control below the visible part of a scrolled list
    // would take the typing out of sight.
    next.view->scrollRectToVisible(next.view->convertRectFromView(next.rect, nullptr));
    if (next.part == SKeyStop::kWholeView && next.view->isKindOfClass(NSTextField::classObject()) &&
        static_cast<NSTextField*>(next.view)->isEditable())
    {
        static_cast<NSTextField*>(next.view)->selectText(nullptr);
    }
}

void NSWindow::standInViewLeaving(NSView* view)
{
    if (m_firstResponder != nullptr && m_firstResponder != this &&
        static_cast<NSView*>(m_firstResponder)->isDescendantOf(view))
    {
        m_firstResponder = this;
    }
    if (m_mouseDownView != nullptr && m_mouseDownView->isDescendantOf(view))
    {
        m_mouseDownView->release();
        m_mouseDownView = nullptr;
    }
}

void NSWindow::collectTracking(NSView* view, std::vector<std::pair<NSView*, NSTrackingArea*>>& out)
{
    if (view == nullptr || view->isHidden())
    {
        return;
    }
    for (NSTrackingArea* area : view->trackingAreas())
    {
        out.emplace_back(view, area);
    }
    for (NSView* sub : view->subviews())
    {
        collectTracking(sub, out);
    }
}

void NSWindow::standInSetMiniaturized(bool miniaturized)
{
    if (miniaturized == m_miniaturized)
    {
        return;
    }
    m_miniaturized = miniaturized;
    if (miniaturized)
    {
        AppKitStandIn::ToolTipHide();
    }
}

bool NSWindow::standInHiddenByDesktop() const
{
    // The windows it lies on (a borderless child over its parent) and those it belongs to (a
    // dialog's owner, a menu's window); a chain is never longer than a few.
    int depth = 0;
    for (const NSWindow* window = this; window != nullptr && depth < 64; ++depth)
    {
        for (const NSWindow* under = window; under != nullptr; under = under->m_parent)
        {
            if (under->m_miniaturized)
            {
                return true;
            }
        }
        window = window->standInOwner();
    }
    return false;
}

void NSWindow::standInPointerLeft()
{
    retain();
    AppKitStandIn::ToolTipPointerLeft(this);
    NSEvent* exited = NSEvent::mouseEvent(NSMouseExited, NSMakePoint(-1, -1), 0, this, 0);
    updateTracking(exited, true);
    release();
}

void NSWindow::updateTracking(NSEvent* event, bool outside)
{
    std::vector<std::pair<NSView*, NSTrackingArea*>> areas;
    collectTracking(m_contentView, areas);
    for (auto& [view, area] : areas)
    {
        view->retain();
        area->retain();
    }
    for (auto& [view, area] : areas)
    {
        const NSPoint local = view->convertPointFromView(event->locationInWindow(), nullptr);
        const bool inside = !outside && view->window() == this && NSPointInRect(local, view->bounds());
        id owner = area->owner();
        if (inside && !area->standInInside)
        {
            area->standInInside = true;
            objc_send<void, NSEvent*>(owner, "mouseEntered:", NSEvent::retyped(*event, NSMouseEntered));
        }
        if (inside && (area->options() & NSTrackingMouseMoved) != 0)
        {
            objc_send<void, NSEvent*>(owner, "mouseMoved:", NSEvent::retyped(*event, NSMouseMoved));
        }
        if (!inside && area->standInInside)
        {
            area->standInInside = false;
            objc_send<void, NSEvent*>(owner, "mouseExited:", NSEvent::retyped(*event, NSMouseExited));
        }
    }
    for (auto& [view, area] : areas)
    {
        area->release();
        view->release();
    }
}

void NSWindow::sendEvent(NSEvent* event)
{
    if (event == nullptr)
    {
        return;
    }
    retain();
    // Only an event of the pointer says where it is: a key carries no place (what it opens goes
    // where the keys are, NSApplication::standInLastInputWasKey).
    switch (event->type())
    {
    case NSKeyDown:
    case NSKeyUp:
        NSApp->standInNoteInput(true);
        // The window the keys go to is the key window, as on the Mac: without a window manager
        // nothing else makes it so (the keys go where the pointer is).
        if (event->type() == NSKeyDown && !isKeyWindow() && m_visible)
        {
            makeKeyWindow();
        }
        break;
    case NSFlagsChanged: break;
    default:
        NSApp->standInNoteInput(false);
        NSEvent::setMouseLocation(convertBaseToScreen(event->locationInWindow()));
        break;
    }
    const char* selector = nullptr;
    switch (event->type())
    {
    case NSLeftMouseDown: selector = "mouseDown:"; break;
    case NSRightMouseDown: selector = "rightMouseDown:"; break;
    case NSOtherMouseDown: selector = "otherMouseDown:"; break;
    case NSLeftMouseUp: selector = "mouseUp:"; break;
    case NSRightMouseUp: selector = "rightMouseUp:"; break;
    case NSOtherMouseUp: selector = "otherMouseUp:"; break;
    case NSLeftMouseDragged: selector = "mouseDragged:"; break;
    case NSRightMouseDragged: selector = "rightMouseDragged:"; break;
    case NSOtherMouseDragged: selector = "otherMouseDragged:"; break;
    case NSKeyDown: selector = "keyDown:"; break;
    case NSKeyUp: selector = "keyUp:"; break;
    case NSFlagsChanged: selector = "flagsChanged:"; break;
    case NSScrollWheel: selector = "scrollWheel:"; break;
    default: break;
    }
    if (event->type() != NSMouseMoved)
    {
        // A click or a key ends a tooltip, as the user has moved on.
        AppKitStandIn::ToolTipHide();
    }
    switch (event->type())
    {
    case NSLeftMouseDown:
    case NSRightMouseDown:
    case NSOtherMouseDown:
    {
        NSView* hit = m_contentView != nullptr ? m_contentView->hitTest(event->locationInWindow()) : nullptr;
        if (hit != nullptr)
        {
            hit->retain();
            makeKeyWindow();
            // A Control-click is the Mac's right click, which leaves the keyboard where it was.
            if (event->type() == NSLeftMouseDown && (event->modifierFlags() & NSControlKeyMask) == 0 &&
                hit != m_firstResponder && objc_send<BOOL>(hit, "acceptsFirstResponder"))
            {
                makeFirstResponder(hit);
            }
            if (m_mouseDownView != nullptr)
            {
                m_mouseDownView->release();
            }
            m_mouseDownView = hit;
            objc_send<void, NSEvent*>(hit, selector, event);
        }
        break;
    }
    case NSLeftMouseUp:
    case NSRightMouseUp:
    case NSOtherMouseUp:
    case NSLeftMouseDragged:
    case NSRightMouseDragged:
    case NSOtherMouseDragged:
    {
        NSView* target = m_mouseDownView;
        if (target == nullptr && m_contentView != nullptr)
        {
            target = m_contentView->hitTest(event->locationInWindow());
        }
        if (target != nullptr)
        {
            target->retain();
            objc_send<void, NSEvent*>(target, selector, event);
            target->release();
        }
        const NSEventType type = event->type();
        if ((type == NSLeftMouseUp || type == NSRightMouseUp || type == NSOtherMouseUp) && m_mouseDownView != nullptr)
        {
            m_mouseDownView->release();
            m_mouseDownView = nullptr;
        }
        if (type == NSLeftMouseDragged || type == NSRightMouseDragged || type == NSOtherMouseDragged)
        {
            updateTracking(event);
        }
        break;
    }
    case NSKeyDown:
    case NSKeyUp:
    case NSFlagsChanged:
    {
        // Return is the default button's key equivalent: it goes there before any view. A field
        // being edited ends its editing first, as the Mac's field editor does on Return, so that
        // the button (an OK that closes the window) finds what was typed.
        if (event->type() == NSKeyDown && event->characters() == "\r" && m_defaultButtonCell != nullptr &&
            m_defaultButtonCell->controlView() != nullptr && m_defaultButtonCell->controlView()->isEnabled())
        {
            if (m_firstResponder != nullptr && m_firstResponder->isKindOfClass(NSTextField::classObject()))
            {
                static_cast<NSTextField*>(m_firstResponder)->standInEndEditing();
            }
            m_defaultButtonCell->controlView()->performClick(nullptr);
            break;
        }
        // Any other button's key equivalent goes before the views too (the Mac's
        // performKeyEquivalent:), unless a modifier is held.
        if (event->type() == NSKeyDown && !event->characters().empty() &&
            (event->modifierFlags() & (NSCommandKeyMask | NSControlKeyMask | NSAlternateKeyMask)) == 0)
        {
            if (NSButton* button = ButtonForKey(m_contentView, event->characters()))
            {
                button->retain();
                button->performClick(nullptr);
                button->release();
                break;
            }
        }
        id target = m_firstResponder != nullptr ? m_firstResponder : this;
        target->retain();
        objc_send<void, NSEvent*>(target, selector, event);
        target->release();
        break;
    }
    case NSScrollWheel:
    {
        NSView* hit = m_contentView != nullptr ? m_contentView->hitTest(event->locationInWindow()) : nullptr;
        if (hit != nullptr)
        {
            objc_send<void, NSEvent*>(hit, selector, event);
        }
        break;
    }
    case NSMouseMoved:
        if (m_acceptsMouseMoved && m_firstResponder != nullptr && m_firstResponder != this)
        {
            id target = m_firstResponder;
            target->retain();
            objc_send<void, NSEvent*>(target, "mouseMoved:", event);
            target->release();
        }
        updateTracking(event);
        AppKitStandIn::ToolTipPointerMoved(this, event->locationInWindow());
        break;
    default: break;
    }
    release();
}

void NSWindow::standInInvalidateBaseRect(NSRect rect)
{
    rect = NSIntersectionRect(Integral(rect), NSMakeRect(0, 0, m_width, m_height));
    if (NSIsEmptyRect(rect))
    {
        return;
    }
    for (const NSRect& dirty : m_dirty)
    {
        if (Contains(dirty, rect))
        {
            return;
        }
    }
    m_dirty.erase(std::remove_if(m_dirty.begin(), m_dirty.end(), [&](const NSRect& r) { return Contains(rect, r); }),
                  m_dirty.end());
    m_dirty.push_back(rect);
    // Many small rectangles cost more to walk than one that covers them.
    constexpr std::size_t kMaxDirty = 32;
    if (m_dirty.size() > kMaxDirty)
    {
        NSRect all = m_dirty.front();
        for (const NSRect& r : m_dirty)
        {
            all = NSUnionRect(all, r);
        }
        m_dirty.assign(1, all);
    }
}

void NSWindow::displayIfNeeded()
{
    if (m_dirty.empty())
    {
        return;
    }
    retain();
    std::vector<NSRect> dirty;
    dirty.swap(m_dirty);
    // Held for the whole draw (see SBacking).
    const std::shared_ptr<SBacking> backing = m_backing;
    CGContextRef context = backing->context;
    if (context != nullptr)
    {
        // An opaque content view covers everything: no background to lay first.
        const bool covered = m_contentView != nullptr && !m_contentView->isHidden() && m_contentView->isOpaque();
        for (const NSRect& rect : dirty)
        {
            if (covered)
            {
                continue;
            }
            CGContextSaveGState(context);
            CGContextClipToRect(context, rect);
            CGContextSetRGBFillColor(context, ((m_background >> 16) & 0xFF) / 255.0,
                                     ((m_background >> 8) & 0xFF) / 255.0, (m_background & 0xFF) / 255.0, 1.0);
            CGContextFillRect(context, rect);
            CGContextRestoreGState(context);
        }
        // Each view draws once for all the dirty rectangles it meets.
        if (m_contentView != nullptr)
        {
            m_contentView->standInDraw(context, dirty);
        }
    }
    // Only what changed goes to the display, rectangle by rectangle; a backing made while the
    // draw went on is dirty as a whole and shown by the next one.
    if (g_observer != nullptr && context != nullptr && backing == m_backing)
    {
        g_observer->WindowPixelsChanged(*this, dirty);
    }
    release();
}

void NSWindow::display()
{
    standInInvalidateBaseRect(NSMakeRect(0, 0, m_width, m_height));
    displayIfNeeded();
}

NSPoint NSWindow::convertScreenToBase(NSPoint point) const
{
    const NSRect content = contentRectForFrameRect(m_frame);
    return NSMakePoint(point.x - content.origin.x, point.y - content.origin.y);
}

NSPoint NSWindow::convertBaseToScreen(NSPoint point) const
{
    const NSRect content = contentRectForFrameRect(m_frame);
    return NSMakePoint(point.x + content.origin.x, point.y + content.origin.y);
}

const std::uint32_t* NSWindow::standInPixels(int* width, int* height) const
{
    if (width != nullptr)
    {
        *width = m_width;
    }
    if (height != nullptr)
    {
        *height = m_height;
    }
    return m_backing->pixels.empty() ? nullptr : m_backing->pixels.data();
}

bool NSWindow::standInWritePNG(const char* path) const
{
    if (path == nullptr || m_backing->pixels.empty())
    {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(m_backing->pixels.data()), CAIRO_FORMAT_ARGB32, m_width,
        m_height, m_width * 4);
    const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

void NSWindow::standInSetObserver(Observer* observer)
{
    g_observer = observer;
}

void NSWindow::standInLendKeyboard(bool lent)
{
    if (g_observer != nullptr)
    {
        g_observer->KeyboardLent(lent);
    }
}

std::vector<NSWindow*> NSWindow::standInOrderedWindows()
{
    return Ordered();
}

std::vector<NSWindow*> NSWindow::standInAllWindows()
{
    return All();
}

Class NSPanel::classObject()
{
    static const bool registered = []
    {
        NSWindow::classObject();
        objc_registerBuiltInClass(&g_panelClass, &MakePanel);
        return true;
    }();
    (void)registered;
    return &g_panelClass;
}

Class NSPanel::objectClass() const
{
    return classObject();
}

NSPanel* NSPanel::alloc()
{
    classObject();
    return new NSPanel();
}

Class NSScreen::classObject()
{
    return &g_screenClass;
}

Class NSScreen::objectClass() const
{
    return classObject();
}

NSScreen* NSScreen::mainScreen()
{
    static NSScreen* screen = new NSScreen();
    ConnectDisplayOnce();
    return screen;
}

std::vector<NSScreen*> NSScreen::screens()
{
    return {mainScreen()};
}
