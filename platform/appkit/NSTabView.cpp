/*
 * Keeps a row of tab items and puts the selected one's page into a single content view. A click or
 * an arrow key ends in selectTabViewItemAtIndex, which records the item, has ShowSelected swap the
 * page and then tells the delegate; adding the first item and removing the selected one take the
 * same path. Drawing, hit testing and standInTabRect all take tab positions from TabExtents, so
 * they agree. The tab view retains its items and each item retains its page, so pages out of the
 * view tree stay alive.
 */
#include "platform/appkit/NSTabView.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/KeyCharacters.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSWindow.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_tabViewClass{"NSTabView", nullptr}; // superclass set on first use
objc_class g_tabViewItemClass{"NSTabViewItem", NSObject::classObject()};

NSTabView* Tabs(id self)
{
    return static_cast<NSTabView*>(self);
}

} // namespace

Class NSTabViewItem::classObject()
{
    return &g_tabViewItemClass;
}

Class NSTabViewItem::objectClass() const
{
    return classObject();
}

NSTabViewItem* NSTabViewItem::alloc()
{
    return new NSTabViewItem();
}

NSTabViewItem* NSTabViewItem::initWithIdentifier(id)
{
    return this;
}

NSTabViewItem::~NSTabViewItem()
{
    setView(nullptr);
}

// Retains the new view before releasing the old one, so setting the same view again can't destroy
// it in between.
void NSTabViewItem::setView(NSView* view)
{
    if (view != nullptr)
    {
        view->retain();
    }
    if (m_view != nullptr)
    {
        m_view->release();
    }
    m_view = view;
}

Class NSTabView::classObject()
{
    // The initialiser of this static runs once, on the first call, and later calls only return the
    // class.
    static const bool registered = []
    {
        g_tabViewClass.superclass = NSView::classObject();
        objc_registerBuiltInClass(&g_tabViewClass, [] { return static_cast<id>(NSTabView::alloc()); });
        auto add = [](const char* name, IMP imp, const char* types)
        { class_addMethod(&g_tabViewClass, sel_registerName(name), imp, types); };
        add("drawRect:", objc_imp(+[](id self, SEL, NSRect) { Tabs(self)->standInDrawTabs(); }),
            "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        add("mouseDown:", objc_imp(+[](id self, SEL, NSEvent* e) { Tabs(self)->standInMouseDown(e); }),
            "v@:@");
        add("keyDown:",
            objc_imp(+[](id self, SEL selector, NSEvent* e)
                     {
                         // Arrows are tried first, then Tab; a key neither takes is passed to the
                         // superview under the same selector.
                         if (!Tabs(self)->standInKeyDown(e) && !Tabs(self)->standInTabKey(e) &&
                             Tabs(self)->superview() != nullptr)
                         {
                             objc_msgSendTyped<void, NSEvent*>(Tabs(self)->superview(), selector, e);
                         }
                     }),
            "v@:@");
        add("acceptsFirstResponder", objc_imp(+[](id, SEL) -> BOOL { return YES; }), "c@:");
        // The selected tab shows whether the keyboard is on the strip.
        for (const char* change : {"becomeFirstResponder", "resignFirstResponder"})
        {
            add(change, objc_imp(+[](id self, SEL) -> BOOL
                                 {
                                     Tabs(self)->setNeedsDisplay(true);
                                     return YES;
                                 }),
                "c@:");
        }
        return true;
    }();
    (void)registered;
    return &g_tabViewClass;
}

Class NSTabView::objectClass() const
{
    return classObject();
}

NSTabView* NSTabView::alloc()
{
    // Makes sure the class has its methods before the first instance exists.
    classObject();
    return new NSTabView();
}

NSTabView::~NSTabView()
{
    for (NSTabViewItem* item : m_items)
    {
        // Someone else may still hold the item, so its pointer back to this view is cleared before
        // the release.
        item->standInSetTabView(nullptr);
        item->release();
    }
}

NSRect NSTabView::contentRect() const
{
    const NSRect b = bounds();
    // Measured from the bottom-left corner, with 4 pixels free on each side. A view of 200 by 100
    // gives 192 by 68 (100 - 24 - 8): the area's top is at 72, 4 below the strip's lower edge at
    // 76. A view too small for this gives 0, not a negative size.
    return NSMakeRect(4, 4, std::max<CGFloat>(0, b.size.width - 8),
                      std::max<CGFloat>(0, b.size.height - kStripHeight - 8));
}

void NSTabView::addTabViewItem(NSTabViewItem* item)
{
    // An item already in a tab view, this one included, is ignored, so it is never listed or
    // retained twice.
    if (item == nullptr || item->tabView() != nullptr)
    {
        return;
    }
    item->retain();
    item->standInSetTabView(this);
    m_items.push_back(item);
    // Nothing is selected only while the list is empty, so index 0 is the item just added.
    if (m_selected == nullptr)
    {
        selectTabViewItemAtIndex(0);
    }
    setNeedsDisplay(true);
}

void NSTabView::removeTabViewItem(NSTabViewItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
    {
        return;
    }
    const bool wasSelected = item == m_selected;
    // The page is taken out while the item is still held, as the release below may destroy the
    // item.
    if (wasSelected && item->view() != nullptr)
    {
        item->view()->removeFromSuperview();
    }
    m_items.erase(it);
    item->standInSetTabView(nullptr);
    item->release();
    if (wasSelected)
    {
        // Leaves no pointer to the released item. The first remaining tab is selected, not the
        // neighbour; with none left, the selection stays null.
        m_selected = nullptr;
        if (!m_items.empty())
        {
            selectTabViewItemAtIndex(0);
        }
    }
    setNeedsDisplay(true);
}

NSTabViewItem* NSTabView::tabViewItemAtIndex(NSInteger index) const
{
    return index >= 0 && index < numberOfTabViewItems() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

NSInteger NSTabView::indexOfTabViewItem(const NSTabViewItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<NSInteger>(it - m_items.begin());
}

void NSTabView::ShowSelected()
{
    if (m_content == nullptr)
    {
        m_content = NSView::alloc()->initWithFrame(contentRect());
        addSubview(m_content);
        m_content->release(); // the tree keeps it
    }
    m_content->setFrame(contentRect());
    // Walks a copy, because removing a view changes the list of subviews.
    for (NSView* view : std::vector<NSView*>(m_content->subviews()))
    {
        view->removeFromSuperview();
    }
    if (m_selected != nullptr && m_selected->view() != nullptr)
    {
        NSView* page = m_selected->view();
        page->setFrame(m_content->bounds());
        m_content->addSubview(page);
    }
}

void NSTabView::selectTabViewItemAtIndex(NSInteger index)
{
    NSTabViewItem* item = tabViewItemAtIndex(index);
    // Choosing the selected tab again does nothing, so the delegate gets no message for it.
    if (item == nullptr || item == m_selected)
    {
        return;
    }
    // Set before ShowSelected, which reads it; the delegate comes last and so sees the new tab in
    // place.
    m_selected = item;
    ShowSelected();
    setNeedsDisplay(true);
    static const SEL didSelect = sel_registerName("tabView:didSelectTabViewItem:");
    if (m_delegate != nullptr && class_respondsToSelector(object_getClass(m_delegate), didSelect))
    {
        objc_msgSendTyped<void, NSTabView*, NSTabViewItem*>(m_delegate, didSelect, this, item);
    }
}

std::vector<std::pair<double, double>> NSTabView::TabExtents() const
{
    std::vector<std::pair<double, double>> extents;
    double x = 8;
    for (NSTabViewItem* item : m_items)
    {
        // Rounding up keeps the edges on whole pixels. Labels measuring 30.4 and 41 give widths 51
        // and 61, the first tab at 8 and the second at 8 + 51 + 2 = 61.
        const double width = std::ceil(MeasureText(item->label(), nullptr)) + 20;
        extents.emplace_back(x, width);
        x += width + 2;
    }
    return extents;
}

NSRect NSTabView::standInTabRect(NSInteger index) const
{
    const auto extents = TabExtents();
    if (index < 0 || static_cast<std::size_t>(index) >= extents.size())
    {
        return NSMakeRect(0, 0, 0, 0);
    }
    const auto& extent = extents[static_cast<std::size_t>(index)];
    return NSMakeRect(extent.first, 2, extent.second, kStripHeight - 2);
}

void NSTabView::standInMouseDown(NSEvent* event)
{
    const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
    // The view's y runs upwards, the strip is counted from the top: at height 100, y = 90 is 10
    // down and in the strip, y = 76 is 24 down and just outside.
    const double fromTop = bounds().size.height - point.y;
    if (fromTop < 0 || fromTop >= kStripHeight)
    {
        return;
    }
    const auto extents = TabExtents();
    for (std::size_t i = 0; i < extents.size(); ++i)
    {
        // The right edge is excluded, and a press in the 2-pixel gap between tabs selects nothing.
        if (point.x >= extents[i].first && point.x < extents[i].first + extents[i].second)
        {
            selectTabViewItemAtIndex(static_cast<NSInteger>(i));
            return;
        }
    }
}

bool NSTabView::standInKeyDown(NSEvent* event)
{
    const std::string& c = event->characters();
    const NSInteger current = indexOfTabViewItem(m_selected);
    if (c == kLeftArrowKey && current > 0)
    {
        selectTabViewItemAtIndex(current - 1);
        return true;
    }
    if (c == kRightArrowKey && current + 1 < numberOfTabViewItems())
    {
        selectTabViewItemAtIndex(current + 1);
        return true;
    }
    // An arrow at the end of the row still counts as handled, so it isn't passed on: with three
    // tabs and the last one selected, Right changes nothing and returns true.
    return c == kLeftArrowKey || c == kRightArrowKey;
}

void NSTabView::standInDrawTabs()
{
    // Catches up with a change of the view's size; comparing the frames avoids placing the page
    // again at every draw.
    if (m_content != nullptr && !NSEqualRects(m_content->frame(), contentRect()))
    {
        ShowSelected();
    }
    CControlPainter painter(this);
    cairo_t* cr = painter.Get();
    if (cr == nullptr)
    {
        return;
    }
    const NSRect b = bounds();
    // The panel under the strip, then the tabs, the selected one joined to the panel.
    FillRoundedRect(cr, 0, kStripHeight - 1, b.size.width, b.size.height - kStripHeight + 1, 3, Look::kOnFace,
                    Look::kEdge);
    NSWindow* window = this->window();
    const bool focused = window != nullptr && window->firstResponder() == this;
    const auto extents = TabExtents();
    for (std::size_t i = 0; i < extents.size(); ++i)
    {
        const bool selected = m_items[i] == m_selected;
        FillRoundedRect(cr, extents[i].first, 2, extents[i].second, kStripHeight - 2, 4,
                        selected ? Look::kOnFace : Look::kFace,
                        selected && focused ? Look::kFocus : Look::kEdge);
        if (selected)
        {
            // Paints over the tab's lower edge and the panel's upper one, from 22 to 25 down,
            // leaving a pixel at each side for the tab's side edges.
            cairo_rectangle(cr, extents[i].first + 1, kStripHeight - 2, extents[i].second - 2, 3);
            cairo_set_source_rgb(cr, Look::kOnFace.r, Look::kOnFace.g, Look::kOnFace.b);
            cairo_fill(cr);
        }
        DrawText(cr, m_items[i]->label(), extents[i].first, 2, extents[i].second, kStripHeight - 2, 1,
                 nullptr, Look::kText);
        // The keyboard is on the strip: the arrows move between the tabs, from the one ringed.
        if (selected && focused)
            StrokeFocusRing(cr, extents[i].first + 2, 4, extents[i].second - 4, kStripHeight - 7, 3);
    }
}
