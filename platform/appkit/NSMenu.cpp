#include "platform/appkit/NSMenu.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/KeyCharacters.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSThread.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_menuClass{"NSMenu", NSObject::classObject()};
objc_class g_menuItemClass{"NSMenuItem", NSObject::classObject()};
objc_class g_menuViewClass{"NSMenuView", nullptr}; // superclass set on first use

NSMenu::TrackingHook& MenuTrackingHook()
{
    static auto* hook = new NSMenu::TrackingHook();
    return *hook;
}
NSMenu* g_tracked = nullptr;

constexpr double kItemHeight = 20;
constexpr double kSeparatorHeight = 9;
constexpr double kMarkWidth = 20;
constexpr double kArrowWidth = 18;
// A menu taller than the screen scrolls: a strip at its top and bottom shows the way on.
constexpr double kScrollStripHeight = 14;
// While the pointer rests on a strip the menu moves a row this often (seconds).
constexpr double kScrollInterval = 0.05;
// Menus this long measure their longest titles only (by characters): measuring every one would
// cost more than opening the menu should.
constexpr NSInteger kMeasureAllUpTo = 1000;
constexpr std::size_t kMeasuredLongest = 256;

std::size_t g_rowsDrawn = 0;

bool Choosable(const NSMenuItem* item)
{
    return item != nullptr && !item->isSeparatorItem() && item->isEnabled();
}

double HeightOf(const NSMenuItem* item)
{
    return item->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
}

std::size_t CodePoints(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The content of a menu's pop-up window: lays the items out top-down and takes every pointer
// event (it answers every hit test, so a click outside the menu reaches it and dismisses). The
// highlight follows the pointer; an item with a sub-menu opens it when the pointer comes over it
// (or on a click, Return or the right arrow). While a sub-menu is open the pointer is grabbed by
// its window: what happens outside it goes on to the menus it came from. A menu taller than its
// window scrolls (the wheel, the strips at its ends, the keys) and draws only the rows that show.
class NSMenuView : public NSView
{
public:
    static Class classObject()
    {
        static const bool registered = []
        {
            g_menuViewClass.superclass = NSView::classObject();
            objc_registerBuiltInClass(&g_menuViewClass, [] { return static_cast<id>(new NSMenuView()); });
            auto add = [](const char* name, IMP imp, const char* types)
            { class_addMethod(&g_menuViewClass, sel_registerName(name), imp, types); };
            add("hitTest:", objc_imp(+[](id self, SEL, NSPoint) { return static_cast<NSView*>(self); }),
                "@@:{CGPoint=dd}");
            add("isFlipped", objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
            add("acceptsFirstResponder", objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
            add("drawRect:",
                objc_imp(+[](id self, SEL, NSRect dirty) { static_cast<NSMenuView*>(self)->Draw(dirty); }),
                "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
            add("mouseDown:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Pointer(e, kPress); }),
                "v@:@");
            add("mouseDragged:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Pointer(e, kDrag); }),
                "v@:@");
            add("mouseMoved:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Pointer(e, kHover); }),
                "v@:@");
            add("mouseUp:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Pointer(e, kRelease); }),
                "v@:@");
            add("scrollWheel:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Wheel(e); }), "v@:@");
            add("keyDown:",
                objc_imp(+[](id self, SEL, NSEvent* e) { static_cast<NSMenuView*>(self)->Key(e); }), "v@:@");
            return true;
        }();
        (void)registered;
        return &g_menuViewClass;
    }
    Class objectClass() const override { return classObject(); }

    // Lays the menu out: where each row starts, the height of all of them and the width of the
    // widest title.
    void Lay(NSMenu& shown)
    {
        menu = &shown;
        const NSInteger count = shown.numberOfItems();
        tops.resize(static_cast<std::size_t>(count) + 1);
        double top = 2;
        for (NSInteger i = 0; i < count; ++i)
        {
            tops[static_cast<std::size_t>(i)] = top;
            top += HeightOf(shown.itemAtIndex(i));
        }
        tops[static_cast<std::size_t>(count)] = top;
        std::vector<NSInteger> measured;
        for (NSInteger i = 0; i < count; ++i)
        {
            if (!shown.itemAtIndex(i)->isSeparatorItem())
                measured.push_back(i);
        }
        if (count > kMeasureAllUpTo && measured.size() > kMeasuredLongest)
        {
            std::vector<std::size_t> lengths(static_cast<std::size_t>(count));
            for (NSInteger i : measured)
                lengths[static_cast<std::size_t>(i)] = CodePoints(shown.itemAtIndex(i)->title());
            std::nth_element(measured.begin(), measured.begin() + kMeasuredLongest, measured.end(),
                             [&](NSInteger a, NSInteger b)
                             { return lengths[static_cast<std::size_t>(a)] > lengths[static_cast<std::size_t>(b)]; });
            measured.resize(kMeasuredLongest);
        }
        double width = 100;
        for (NSInteger i : measured)
        {
            width = std::max(width, MeasureText(shown.itemAtIndex(i)->title(), shown.standInFont()) + kMarkWidth +
                                        kArrowWidth);
        }
        contentSize = NSMakeSize(std::ceil(width), top + 2);
    }

    enum PointerKind
    {
        kPress,
        kDrag,
        kHover,
        kRelease
    };

    // Where the menu's tracking answers: a choice, a dismissal, or a sub-menu to open next.
    NSMenu* menu = nullptr;
    NSInteger highlighted = -1;
    NSMenuItem* chosen = nullptr;
    bool done = false;
    bool pressed = false;
    bool moved = false;
    NSInteger pendingOpen = -1; // the sub-menu to open from the tracking loop
    NSInteger openIndex = -1;   // the item whose sub-menu is open
    NSMenuView* parent = nullptr;
    NSMenuView* child = nullptr;
    bool returned = false; // the open sub-menu was left for this menu
    NSSize contentSize{0, 0};
    // The rows' tops (one more: the end of the last), in the menu's own coordinates.
    std::vector<double> tops;
    // How far the rows are scrolled up, and the way the pointer on a strip moves them (-1 up).
    double scroll = 0;
    int scrolling = 0;

    bool Scrolls() const { return contentSize.height > bounds().size.height + 0.5; }

    // Tracks the sub-menu of an item from this menu's loop; its answer is this menu's.
    void OpenSubmenu(NSInteger index)
    {
        NSMenuItem* item = menu->itemAtIndex(index);
        if (!Choosable(item) || item->submenu() == nullptr)
        {
            return;
        }
        const NSRect frame = window()->frame();
        const NSPoint topLeft = NSMakePoint(NSMaxX(frame) - 2, NSMaxY(frame) - TopOf(index));
        openIndex = index;
        returned = false;
        NSMenuItem* answer = item->submenu()->standInTrack(topLeft, -1);
        openIndex = -1;
        if (answer != nullptr)
        {
            chosen = answer; // sent once every menu has closed
            done = true;
        }
        else if (!returned)
        {
            done = true; // dismissed there: the whole menu goes
        }
        returned = false;
    }

    // Scrolls by `delta` points (down the menu when positive), within the rows.
    void ScrollBy(double delta)
    {
        const double most = std::max(0.0, contentSize.height - (bounds().size.height - 2 * kScrollStripHeight));
        const double now = std::clamp(scroll + delta, 0.0, most);
        if (now != scroll)
        {
            scroll = now;
            setNeedsDisplay(true);
        }
    }

    // Scrolls as little as shows the row whole.
    void Reveal(NSInteger index)
    {
        if (!Scrolls() || index < 0 || index >= menu->numberOfItems())
            return;
        const double view = bounds().size.height - 2 * kScrollStripHeight;
        const double top = tops[static_cast<std::size_t>(index)];
        const double bottom = tops[static_cast<std::size_t>(index) + 1];
        if (top < scroll)
            ScrollBy(top - scroll);
        else if (bottom > scroll + view)
            ScrollBy(bottom - scroll - view);
    }

    // Whether this sub-menu closed because the pointer went back to the menu it came from.
    bool LeftForParent() const { return parent != nullptr && parent->returned && !parent->done; }
    // A press or release of the pointer's button at a screen point.
    void Button(NSPoint screen, bool press) { PointerAt(screen, press ? kPress : kRelease); }
    // Every menu closes, nothing chosen.
    void Dismiss()
    {
        chosen = nullptr;
        DismissAll();
    }

private:
    // Rows are drawn from here down (view coordinates of the first row's top).
    double Origin() const { return Scrolls() ? kScrollStripHeight - scroll : 0.0; }

    NSInteger ItemAt(NSPoint p) const
    {
        if (!NSPointInRect(p, bounds()))
        {
            return -1;
        }
        if (Scrolls() && (p.y < kScrollStripHeight || p.y >= bounds().size.height - kScrollStripHeight))
        {
            return -1;
        }
        const double y = p.y - Origin();
        // The last row whose top lies at or above the point.
        const auto it = std::upper_bound(tops.begin(), tops.end() - 1, y);
        const NSInteger index = static_cast<NSInteger>(it - tops.begin()) - 1;
        return index >= 0 && y < tops[static_cast<std::size_t>(index) + 1] ? index : -1;
    }
    double TopOf(NSInteger index) const { return tops[static_cast<std::size_t>(index)] + Origin(); }
    // -1 on the upper strip, 1 on the lower one, 0 elsewhere.
    int StripAt(NSPoint p) const
    {
        if (!Scrolls() || !NSPointInRect(p, bounds()))
            return 0;
        if (p.y < kScrollStripHeight)
            return -1;
        return p.y >= bounds().size.height - kScrollStripHeight ? 1 : 0;
    }
    void Light(NSInteger index)
    {
        if (index != highlighted)
        {
            highlighted = index;
            setNeedsDisplay(true);
        }
    }
    // Closes the sub-menus open below this menu, which goes on tracking.
    void CloseChildren()
    {
        for (NSMenuView* view = child; view != nullptr; view = view->child)
        {
            view->done = true;
        }
        if (child != nullptr)
        {
            returned = true;
        }
    }
    void DismissAll()
    {
        NSMenuView* root = this;
        while (root->parent != nullptr)
        {
            root = root->parent;
        }
        for (NSMenuView* view = root; view != nullptr; view = view->child)
        {
            view->done = true;
        }
    }
    void Choose(NSInteger index)
    {
        NSMenuItem* item = menu->itemAtIndex(index);
        if (!Choosable(item))
        {
            return;
        }
        if (item->submenu() != nullptr)
        {
            if (openIndex != index)
            {
                CloseChildren();
                pendingOpen = index;
            }
            return;
        }
        CloseChildren();
        chosen = item;
        done = true;
    }
    // A pointer event at a screen point: this menu's when it lies inside it, else the menus'
    // it came from; outside every menu a press dismisses them all.
    void PointerAt(NSPoint screen, PointerKind kind)
    {
        const NSPoint local = convertPointFromView(window()->convertScreenToBase(screen), nullptr);
        if (!NSPointInRect(local, bounds()))
        {
            scrolling = 0;
            if (parent != nullptr)
            {
                parent->PointerAt(screen, kind);
            }
            else if (kind == kPress)
            {
                DismissAll();
            }
            else if (kind != kRelease)
            {
                // Outside every menu the highlight goes, unless it shows the open sub-menu's item.
                Light(openIndex);
            }
            return;
        }
        scrolling = kind == kRelease ? 0 : StripAt(local);
        const NSInteger index = ItemAt(local);
        const bool choosable = Choosable(menu->itemAtIndex(index));
        switch (kind)
        {
        case kPress:
            pressed = true;
            Light(choosable ? index : -1);
            if (child != nullptr && index != openIndex)
            {
                CloseChildren();
            }
            break;
        case kDrag:
        case kHover:
            moved = moved || kind == kDrag;
            Light(choosable ? index : -1);
            if (index != openIndex && child != nullptr)
            {
                CloseChildren();
            }
            if (choosable && index != openIndex && menu->itemAtIndex(index)->submenu() != nullptr)
            {
                pendingOpen = index;
            }
            break;
        case kRelease:
            // The release of the click that opened the menu leaves it open.
            if ((pressed || moved) && index >= 0)
            {
                Choose(index);
            }
            break;
        }
    }
    void Pointer(NSEvent* event, PointerKind kind)
    {
        PointerAt(window()->convertBaseToScreen(event->locationInWindow()), kind);
    }
    void Wheel(NSEvent* event)
    {
        // A wheel tilted sideways moves a menu nowhere: it must not close the open sub-menu or move
        // the highlight either.
        if (!Scrolls() || event->deltaY() == 0)
            return;
        // A notch moves three rows.
        ScrollBy(-event->deltaY() * 3 * kItemHeight);
        CloseChildren();
        Light(ItemAt(convertPointFromView(event->locationInWindow(), nullptr)));
    }
    // The next choosable item from `from` on (exclusive) in the direction, `steps` of them at
    // most; `from` itself when there is none.
    NSInteger Next(NSInteger from, int direction, NSInteger steps) const
    {
        NSInteger found = from;
        for (NSInteger i = from + direction; steps > 0 && i >= 0 && i < menu->numberOfItems(); i += direction)
        {
            if (Choosable(menu->itemAtIndex(i)))
            {
                found = i;
                --steps;
            }
        }
        return found;
    }
    void Step(int direction)
    {
        const NSInteger count = menu->numberOfItems();
        for (NSInteger n = 1; n <= count; ++n)
        {
            const NSInteger index =
                ((highlighted < 0 ? (direction > 0 ? -1 : count) : highlighted) + direction * n + count * 2) %
                count;
            if (Choosable(menu->itemAtIndex(index)))
            {
                Light(index);
                Reveal(index);
                return;
            }
        }
    }
    void Jump(NSInteger index)
    {
        if (index >= 0 && Choosable(menu->itemAtIndex(index)))
        {
            Light(index);
            Reveal(index);
        }
    }
    void Key(NSEvent* event)
    {
        const std::string& c = event->characters();
        const NSInteger count = menu->numberOfItems();
        const NSInteger page =
            std::max<NSInteger>(1, static_cast<NSInteger>((bounds().size.height - 2 * kScrollStripHeight) / kItemHeight) - 1);
        if (c == "\x1b")
        {
            // One Escape closes one menu: a sub-menu goes back to the menu it came from, which
            // stays open, as the left arrow takes it back.
            if (parent != nullptr)
                parent->CloseChildren();
            else
                done = true;
        }
        else if (c == "\r" || c == " " || c == kRightArrowKey)
        {
            if (highlighted >= 0 &&
                (c != kRightArrowKey || menu->itemAtIndex(highlighted)->submenu() != nullptr))
            {
                Choose(highlighted);
            }
        }
        else if (c == kLeftArrowKey && parent != nullptr)
        {
            parent->CloseChildren();
        }
        else if (c == kUpArrowKey)
        {
            Step(-1);
        }
        else if (c == kDownArrowKey)
        {
            Step(1);
        }
        else if (c == kHomeKey)
        {
            Jump(Next(-1, 1, 1));
        }
        else if (c == kEndKey)
        {
            Jump(Next(count, -1, 1));
        }
        else if (c == kPageUpKey)
        {
            Jump(Next(highlighted < 0 ? count : highlighted, -1, page));
        }
        else if (c == kPageDownKey)
        {
            Jump(Next(highlighted, 1, page));
        }
    }
    void DrawStrip(cairo_t* cr, double top, bool up, bool on)
    {
        const double width = bounds().size.width;
        cairo_rectangle(cr, 1, top, width - 2, kScrollStripHeight);
        cairo_set_source_rgb(cr, Look::kFace.r, Look::kFace.g, Look::kFace.b);
        cairo_fill(cr);
        const CRGB colour = on ? Look::kText : Look::kDisabledText;
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        const double middle = std::floor(width / 2);
        const double tip = up ? top + 4 : top + kScrollStripHeight - 4;
        const double base = up ? top + kScrollStripHeight - 4 : top + 4;
        cairo_move_to(cr, middle - 5, base);
        cairo_line_to(cr, middle + 5, base);
        cairo_line_to(cr, middle, tip);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    void Draw(NSRect dirty)
    {
        CControlPainter painter(this);
        cairo_t* cr = painter.Get();
        if (cr == nullptr)
        {
            return;
        }
        const NSRect b = bounds();
        cairo_set_source_rgb(cr, Look::kFace.r, Look::kFace.g, Look::kFace.b);
        cairo_paint(cr);
        // Only the rows inside both the window and the part being drawn.
        const double origin = Origin();
        const double low = std::max(dirty.origin.y, Scrolls() ? kScrollStripHeight : 0.0) - origin;
        const double high = std::min(NSMaxY(dirty), Scrolls() ? b.size.height - kScrollStripHeight : b.size.height) - origin;
        const NSInteger count = menu->numberOfItems();
        NSInteger first = static_cast<NSInteger>(std::upper_bound(tops.begin(), tops.end() - 1, low) - tops.begin()) - 1;
        first = std::max<NSInteger>(first, 0);
        cairo_save(cr);
        if (Scrolls())
        {
            cairo_rectangle(cr, 0, kScrollStripHeight, b.size.width, b.size.height - 2 * kScrollStripHeight);
            cairo_clip(cr);
        }
        for (NSInteger i = first; i < count && tops[static_cast<std::size_t>(i)] < high; ++i)
        {
            ++g_rowsDrawn;
            NSMenuItem* item = menu->itemAtIndex(i);
            const double top = tops[static_cast<std::size_t>(i)] + origin;
            if (item->isSeparatorItem())
            {
                cairo_rectangle(cr, 6, top + 4, b.size.width - 12, 1);
                cairo_set_source_rgb(cr, Look::kEdge.r, Look::kEdge.g, Look::kEdge.b);
                cairo_fill(cr);
                continue;
            }
            CRGB text = item->isEnabled() ? Look::kText : Look::kDisabledText;
            if (i == highlighted && item->isEnabled())
            {
                cairo_rectangle(cr, 1, top, b.size.width - 2, kItemHeight);
                cairo_set_source_rgb(cr, Look::kHighlight.r, Look::kHighlight.g, Look::kHighlight.b);
                cairo_fill(cr);
                text = CRGB{1, 1, 1};
            }
            cairo_set_source_rgb(cr, text.r, text.g, text.b);
            if (item->state() != 0)
            {
                cairo_new_path(cr);
                cairo_move_to(cr, 5, top + 10);
                cairo_line_to(cr, 9, top + 14);
                cairo_line_to(cr, 15, top + 5);
                cairo_set_line_width(cr, 2);
                cairo_stroke(cr);
            }
            if (item->submenu() != nullptr)
            {
                cairo_move_to(cr, b.size.width - 13, top + 6);
                cairo_line_to(cr, b.size.width - 7, top + 10);
                cairo_line_to(cr, b.size.width - 13, top + 14);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            DrawText(cr, item->title(), kMarkWidth, top, b.size.width - kMarkWidth - kArrowWidth, kItemHeight,
                     0, menu->standInFont(), text);
        }
        cairo_restore(cr);
        if (Scrolls())
        {
            DrawStrip(cr, 0, true, scroll > 0);
            DrawStrip(cr, b.size.height - kScrollStripHeight, false,
                      scroll + b.size.height - 2 * kScrollStripHeight < contentSize.height - 0.5);
        }
        StrokeRect(cr, 0, 0, b.size.width, b.size.height, Look::kEdge, 1);
    }
};

// The innermost menu being tracked.
NSMenuView* g_trackingView = nullptr;

void Grab(Display* display, Window xWindow)
{
    // A grab succeeds only once the server has mapped the window.
    XSync(display, False);
    XGrabPointer(display, xWindow, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(display, xWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime);
}

// Waits for the user under the display, with the pointer and keyboard taken by the menu; a lost
// display ends it as a dismissal. The run loop goes on in the event-tracking mode meanwhile, as
// on the Mac: timers keep windows (and hosted editors beneath the menu) drawing.
void RunInteractive(NSWindow& window, NSMenuView& view)
{
    auto* display = static_cast<Display*>(CX11Bridge::GetDisplay());
    const Window xWindow = CX11Bridge::GetXWindow(&window);
    if (display == nullptr || xWindow == 0)
    {
        return;
    }
    Grab(display, xWindow);
    double nextScroll = 0;
    while (!view.done && window.isVisible() && CX11Bridge::IsRunning())
    {
        // The application's windows are ending: the menu closes as if dismissed.
        if (NSApp->standInEndsModalRuns())
        {
            view.chosen = nullptr;
            view.done = true;
            break;
        }
        // The window it opened over went off the screen (minimised): it would float over nothing.
        if (window.standInHiddenByDesktop())
        {
            view.Dismiss();
            break;
        }
        if (view.pendingOpen >= 0)
        {
            const NSInteger index = view.pendingOpen;
            view.pendingOpen = -1;
            view.OpenSubmenu(index);
            if (!CX11Bridge::IsRunning())
            {
                return;
            }
            Grab(display, xWindow); // the sub-menu had taken it
            continue;
        }
        const bool handled = CFRunLoopRunInMode(NSEventTrackingRunLoopMode, 0, true) == kCFRunLoopRunHandledSource;
        const bool events = CX11Bridge::Pump();
        const double now = CFAbsoluteTimeGetCurrent();
        if (view.scrolling != 0 && now >= nextScroll)
        {
            view.ScrollBy(view.scrolling * kItemHeight);
            nextScroll = now + kScrollInterval;
        }
        for (NSWindow* shown : NSWindow::standInOrderedWindows())
        {
            shown->displayIfNeeded();
        }
        if (!handled && !events && !view.done && view.pendingOpen < 0)
        {
            double until = CFStandIn::RunLoopNextTimerDate(CFRunLoopGetMain(), NSEventTrackingRunLoopMode);
            if (view.scrolling != 0)
            {
                until = std::min(until, nextScroll);
            }
            CX11Bridge::Wait(until);
        }
    }
    if (!CX11Bridge::IsRunning())
    {
        return;
    }
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    if (!view.LeftForParent())
    {
        XFlush(display);
        return;
    }
    // The pointer went back to the menu this one came from, which closed it; a click made there
    // meanwhile went to this menu's window, which held the pointer, and would be lost with it. It
    // is the other menu's (from here on the pointer is its own again).
    XSync(display, False);
    const NSRect content = window.contentRectForFrameRect(window.frame());
    XEvent event;
    while (XCheckWindowEvent(display, xWindow, ButtonPressMask | ButtonReleaseMask, &event))
    {
        if (event.xbutton.button < Button1 || event.xbutton.button > Button3)
            continue;
        const NSPoint base = NSMakePoint(event.xbutton.x, content.size.height - 1 - event.xbutton.y);
        view.Button(window.convertBaseToScreen(base), event.type == ButtonPress);
    }
}

} // namespace

Class NSMenuItem::classObject()
{
    return &g_menuItemClass;
}

Class NSMenuItem::objectClass() const
{
    return classObject();
}

NSMenuItem* NSMenuItem::alloc()
{
    return new NSMenuItem();
}

NSMenuItem* NSMenuItem::initWithTitle(const char* title, SEL action, const char* keyEquivalent)
{
    setTitle(title);
    m_action = action;
    m_keyEquivalent = keyEquivalent != nullptr ? keyEquivalent : "";
    return this;
}

NSMenuItem* NSMenuItem::separatorItem()
{
    auto* item = new NSMenuItem();
    item->m_separator = true;
    item->m_enabled = false;
    item->autorelease();
    return item;
}

NSMenuItem::~NSMenuItem()
{
    setSubmenu(nullptr);
}

void NSMenuItem::setSubmenu(NSMenu* submenu)
{
    if (submenu != nullptr)
    {
        submenu->retain();
    }
    if (m_submenu != nullptr)
    {
        m_submenu->release();
    }
    m_submenu = submenu;
}

Class NSMenu::classObject()
{
    return &g_menuClass;
}

Class NSMenu::objectClass() const
{
    return classObject();
}

NSMenu* NSMenu::alloc()
{
    return new NSMenu();
}

NSMenu* NSMenu::initWithTitle(const char* title)
{
    setTitle(title);
    return this;
}

NSMenu::~NSMenu()
{
    removeAllItems();
    standInSetFont(nullptr);
}

void NSMenu::standInSetFont(CTFontRef font)
{
    if (font != nullptr)
    {
        CFRetain(font);
    }
    if (m_font != nullptr)
    {
        CFRelease(m_font);
    }
    m_font = font;
}

NSMenuItem* NSMenu::addItemWithTitle(const char* title, SEL action, const char* keyEquivalent)
{
    NSMenuItem* item = NSMenuItem::alloc()->initWithTitle(title, action, keyEquivalent);
    addItem(item);
    item->release();
    return item;
}

void NSMenu::addItem(NSMenuItem* item)
{
    insertItem(item, numberOfItems());
}

void NSMenu::insertItem(NSMenuItem* item, NSInteger index)
{
    // An item belongs to one menu at a time (the Mac refuses the second).
    if (item == nullptr || item->menu() != nullptr || index < 0 || index > numberOfItems())
    {
        return;
    }
    item->retain();
    item->standInSetMenu(this);
    m_items.insert(m_items.begin() + index, item);
}

void NSMenu::removeItemAtIndex(NSInteger index)
{
    if (index < 0 || index >= numberOfItems())
    {
        return;
    }
    NSMenuItem* item = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    item->standInSetMenu(nullptr);
    item->release();
}

void NSMenu::removeAllItems()
{
    while (!m_items.empty())
    {
        removeItemAtIndex(numberOfItems() - 1);
    }
}

NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const
{
    return index >= 0 && index < numberOfItems() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

NSInteger NSMenu::indexOfItem(const NSMenuItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<NSInteger>(it - m_items.begin());
}

void NSMenu::setSubmenu(NSMenu* submenu, NSMenuItem* item)
{
    if (item != nullptr)
    {
        item->setSubmenu(submenu);
    }
}

void NSMenu::standInSetTrackingHook(TrackingHook hook)
{
    MenuTrackingHook() = std::move(hook);
}

NSMenu* NSMenu::standInTrackedMenu()
{
    return g_tracked;
}

bool NSMenu::standInIsOpen(const NSMenu* menu)
{
    for (const NSMenuView* view = g_trackingView; view != nullptr; view = view->parent)
    {
        if (view->menu == menu)
            return !view->done;
    }
    return false;
}

std::size_t NSMenu::standInRowsDrawn()
{
    return g_rowsDrawn;
}

NSMenuItem* NSMenu::standInTrack(NSPoint screenTopLeft, NSInteger highlighted, EStandInWindowRole role)
{
    if (NSApp->standInEndsModalRuns())
    {
        return nullptr;
    }
    retain();
    NSMenu* outer = g_tracked;
    g_tracked = this;
    NSApp->standInNoteHold(true);
    NSMenuView::classObject();
    auto* view = new NSMenuView();
    view->Lay(*this);
    // All of the menu on the screen: one off it would hold the pointer where nobody can reach. A
    // menu taller than the screen gets the screen's height and scrolls.
    const NSRect screen = NSScreen::mainScreen()->frame();
    const NSSize size = NSMakeSize(view->contentSize.width, std::min(view->contentSize.height, screen.size.height));
    double left = screenTopLeft.x;
    if (g_trackingView != nullptr && left + size.width > screen.size.width)
    {
        // A sub-menu with no room on the right of its menu opens on its left, as on the Mac, not
        // over it (and under the pointer).
        left = g_trackingView->window()->frame().origin.x + 2 - size.width;
    }
    left = std::clamp<double>(left, 0, std::max<double>(0, screen.size.width - size.width));
    const double top = std::clamp<double>(screenTopLeft.y, std::min<double>(size.height, screen.size.height),
                                          screen.size.height);
    NSWindow* window = NSPanel::alloc()->initWithContentRect(NSMakeRect(left, top - size.height, size.width, size.height),
                                                             NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setLevel(101); // above every window, like the Mac's pop-up menus
    window->setAcceptsMouseMovedEvents(true);
    window->standInSetRole(role);
    if (g_trackingView != nullptr)
    {
        window->standInSetOwner(g_trackingView->window());
    }
    else if (NSWindow* key = NSApp->keyWindow())
    {
        window->standInSetOwner(key);
    }
    view->initWithFrame(NSMakeRect(0, 0, size.width, size.height));
    view->highlighted = Choosable(itemAtIndex(highlighted)) ? highlighted : -1;
    view->parent = g_trackingView;
    if (view->parent != nullptr)
    {
        view->parent->child = view;
    }
    g_trackingView = view;
    window->setContentView(view);
    view->Reveal(view->highlighted);
    window->orderFront();
    window->makeFirstResponder(view);
    window->display();
    NSMenuItem* chosen = nullptr;
    if (MenuTrackingHook())
    {
        chosen = MenuTrackingHook()(*this, *window);
    }
    else if (CX11Bridge::IsRunning())
    {
        RunInteractive(*window, *view);
        chosen = view->chosen;
    }
    const bool submenu = view->parent != nullptr;
    g_trackingView = view->parent;
    if (view->parent != nullptr)
    {
        view->parent->child = nullptr;
    }
    window->orderOut();
    window->setContentView(nullptr);
    view->release();
    window->release();
    NSApp->standInNoteHold(false);
    g_tracked = outer;
    if (chosen != nullptr && (!Choosable(chosen) || chosen->submenu() != nullptr || NSApp->standInEndsModalRuns()))
    {
        // A disabled item, a separator or a sub-menu's own item chooses nothing, nor does any item
        // once the windows are ending.
        chosen = nullptr;
    }
    // The action runs once every menu has closed, as on the Mac: a sub-menu hands its choice to
    // the menu it came from. (Sent from the sub-menu, it ran with that menu still on the screen,
    // above whatever the action opened.)
    if (chosen != nullptr && !submenu)
    {
        chosen->retain();
        if (chosen->target() != nullptr && chosen->action() != nullptr)
        {
            objc_msgSendTyped<void, id>(chosen->target(), chosen->action(), chosen);
        }
        chosen->release();
    }
    release();
    return chosen;
}
