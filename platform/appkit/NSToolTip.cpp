#include "platform/appkit/NSToolTip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/DrawnViewClass.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/foundation/NSString.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_toolTipViewClass{"NSToolTipView", nullptr}; // superclass set on first use

// The text's distance from the tooltip's sides, and from its top when it takes several lines.
constexpr double kTextInset = 5;
constexpr double kWrappedTextTop = 3;
// A tooltip of one line is this high; it goes this far below the pointer.
constexpr double kLineHeight = 20;
constexpr double kBelowPointer = 20;
// A longer text is broken into lines of at most this width, as a reader takes in at a glance.
constexpr double kMaxTextWidth = 480;

class NSToolTipView : public NSView
{
public:
    static Class classObject() { return DrawnViewClass<NSToolTipView>(g_toolTipViewClass, false); }
    Class objectClass() const override { return classObject(); }

    std::string text;
    // Broken into lines this wide (0: one line).
    double wrapWidth = 0;

    // Called by the class's drawRect:.
    void Draw()
    {
        CControlPainter painter(this);
        cairo_t* cr = painter.Get();
        if (cr == nullptr)
        {
            return;
        }
        const NSRect b = bounds();
        cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
        cairo_set_source_rgb(cr, Look::kTooltipFace.r, Look::kTooltipFace.g, Look::kTooltipFace.b);
        cairo_fill(cr);
        StrokeRect(cr, 0, 0, b.size.width, b.size.height, Look::kEdge, 1);
        if (wrapWidth > 0)
            DrawWrappedText(cr, text, kTextInset, kWrappedTextTop, wrapWidth, false, Look::kText);
        else
            DrawText(cr, text, kTextInset, 0, b.size.width - 2 * kTextInset, b.size.height, 0, nullptr, Look::kText);
    }
};

} // namespace

NSInteger NSView::addToolTipRect(NSRect rect, id owner, void* userData)
{
    const NSInteger tag = m_nextToolTipTag++;
    m_toolTips.push_back(ToolTip{tag, rect, owner, userData});
    return tag;
}

void NSView::removeToolTip(NSInteger tag)
{
    m_toolTips.erase(std::remove_if(m_toolTips.begin(), m_toolTips.end(),
                                    [tag](const ToolTip& tip) { return tip.tag == tag; }),
                     m_toolTips.end());
}

const char* NSView::standInToolTipAt(NSPoint point)
{
    static const SEL ask = sel_registerName("view:stringForToolTip:point:userData:");
    // The last rectangle added wins where they overlap.
    for (auto it = m_toolTips.rbegin(); it != m_toolTips.rend(); ++it)
    {
        if (NSPointInRect(point, it->rect))
        {
            const ToolTip tip = *it;
            auto* text = objc_msgSendTyped<NSString*, NSView*, NSInteger, NSPoint, void*>(
                tip.owner, ask, this, tip.tag, point, tip.userData);
            return text != nullptr ? text->UTF8String() : nullptr;
        }
    }
    return nullptr;
}

namespace AppKitStandIn
{

NSWindow* ShowToolTip(NSView* view, NSPoint point)
{
    const char* text = view != nullptr ? view->standInToolTipAt(point) : nullptr;
    if (text == nullptr || *text == '\0')
    {
        return nullptr;
    }
    NSPoint screen = view->convertPointToView(point, nullptr);
    if (NSWindow* window = view->window())
    {
        screen = window->convertBaseToScreen(screen);
    }
    // The work area of the screen the pointer is on: the tooltip shows whole inside it, its text
    // broken into lines where one line would be too long for it or for a glance.
    NSRect area = NSScreen::mainScreen()->visibleFrame();
    for (NSScreen* candidate : NSScreen::screens())
    {
        if (NSPointInRect(screen, candidate->frame()))
        {
            area = candidate->visibleFrame();
            break;
        }
    }
    const double lineWidth = std::ceil(MeasureText(text, nullptr));
    const double roomForText = std::max(1.0, std::min(kMaxTextWidth, area.size.width - 2 * kTextInset));
    const double wrapWidth = lineWidth > roomForText ? roomForText : 0;
    const double width = (wrapWidth > 0 ? wrapWidth : lineWidth) + 2 * kTextInset;
    const double height =
        wrapWidth > 0 ? std::ceil(WrappedTextHeight(text, wrapWidth, false)) + 2 * kWrappedTextTop : kLineHeight;
    // Below the pointer, or above it where the area ends first; moved in from the area's sides.
    double y = screen.y - kBelowPointer - height;
    if (y < NSMinY(area))
        y = screen.y + kBelowPointer / 2;
    y = std::max(NSMinY(area), std::min(y, NSMaxY(area) - height));
    const double x = std::max(area.origin.x, std::min(screen.x, NSMaxX(area) - width));
    NSWindow* window = NSPanel::alloc()->initWithContentRect(NSMakeRect(x, y, width, height), NSBorderlessWindowMask,
                                                             NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setLevel(102);
    window->standInSetRole(EStandInWindowRole::kToolTip);
    NSToolTipView::classObject();
    auto* content = new NSToolTipView();
    content->initWithFrame(NSMakeRect(0, 0, width, height));
    content->text = text;
    content->wrapWidth = wrapWidth;
    window->setContentView(content);
    content->release();
    window->orderFront();
    window->display();
    return window;
}

namespace
{

struct RestingPointer
{
    NSInteger windowNumber = 0; // 0: the pointer is in none of our windows
    NSPoint base{0, 0};
    double since = 0;
    bool asked = false; // the rest has been looked at already
    NSWindow* shown = nullptr; // retained
};

RestingPointer g_pointer;

NSWindow* WindowNumbered(NSInteger number)
{
    for (NSWindow* window : NSWindow::standInAllWindows())
    {
        if (window->windowNumber() == number)
            return window;
    }
    return nullptr;
}

} // namespace

void ToolTipHide()
{
    // Until the pointer moves again: a click or a key means the user is busy there.
    g_pointer.asked = true;
    if (g_pointer.shown != nullptr)
    {
        NSWindow* shown = g_pointer.shown;
        g_pointer.shown = nullptr;
        shown->orderOut();
        shown->release();
    }
}

void ToolTipPointerMoved(NSWindow* window, NSPoint base)
{
    if (window == nullptr || window == g_pointer.shown)
        return;
    const bool same = g_pointer.windowNumber == window->windowNumber() &&
                      std::abs(g_pointer.base.x - base.x) < 3 && std::abs(g_pointer.base.y - base.y) < 3;
    if (same)
        return;
    ToolTipHide();
    g_pointer.windowNumber = window->windowNumber();
    g_pointer.base = base;
    g_pointer.since = CFAbsoluteTimeGetCurrent();
    g_pointer.asked = false;
}

void ToolTipPointerLeft(NSWindow* window)
{
    if (window == nullptr || window->windowNumber() != g_pointer.windowNumber)
        return;
    ToolTipHide();
    g_pointer.windowNumber = 0;
}

void ToolTipTick()
{
    if (g_pointer.asked || g_pointer.windowNumber == 0 ||
        CFAbsoluteTimeGetCurrent() - g_pointer.since < kToolTipDelay)
        return;
    g_pointer.asked = true;
    NSWindow* window = WindowNumbered(g_pointer.windowNumber);
    if (window == nullptr || !window->isVisible() || window->contentView() == nullptr)
        return;
    // The deepest view under the pointer first, then the views holding it.
    for (NSView* view = window->contentView()->hitTest(g_pointer.base); view != nullptr; view = view->superview())
    {
        const NSPoint local = view->convertPointFromView(g_pointer.base, nullptr);
        if (view->standInToolTipAt(local) != nullptr)
        {
            g_pointer.shown = ShowToolTip(view, local);
            return;
        }
    }
}

double ToolTipDueTime()
{
    if (g_pointer.asked || g_pointer.windowNumber == 0)
        return std::numeric_limits<double>::infinity();
    return g_pointer.since + kToolTipDelay;
}

NSWindow* ShownToolTip()
{
    return g_pointer.shown;
}

} // namespace AppKitStandIn
