/*
 * Shows a menu's selected item on a button and lets the user pick another through modal tracking.
 * Mouse, key and click messages are registered as class methods that lead to standInOpenMenu,
 * which places the menu, waits for the choice, moves the selection and then tells the button's
 * target. The title is read from the selected item at each draw, so changes only ask for a redraw.
 * The cell class offers the same tracking for a frame inside a view it is handed, without a
 * button.
 */
#include "platform/appkit/NSPopUpButton.h"

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/KeyCharacters.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSWindow.h"
#include "platform/foundation/NSNumber.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_popUpClass{"NSPopUpButton", nullptr}; // superclass set on first use
objc_class g_popUpCellClass{"NSPopUpButtonCell", NSObject::classObject()};

// The screen point (bottom-up) of a view's top-left corner of the rectangle.
NSPoint ScreenTopLeft(NSView* view, NSRect rect)
{
    const NSRect base = view->convertRectToView(rect, nullptr);
    NSWindow* window = view->window();
    // Base coordinates run bottom-up, so the top edge is the largest y: a rectangle at y 10 with
    // height 24 gives 34. A view outside a window gets the base point back unconverted.
    const NSPoint topLeft = NSMakePoint(base.origin.x, NSMaxY(base));
    return window != nullptr ? window->convertBaseToScreen(topLeft) : topLeft;
}

} // namespace

Class NSPopUpButton::classObject()
{
    // The static's initializer runs once, so the handlers are added a single time however often
    // the class is asked for.
    static const bool registered = []
    {
        g_popUpClass.superclass = NSButton::classObject();
        objc_registerBuiltInClass(&g_popUpClass, [] { return static_cast<id>(NSPopUpButton::alloc()); });
        auto add = [](const char* name, IMP imp, const char* types)
        { class_addMethod(&g_popUpClass, sel_registerName(name), imp, types); };
        add("mouseDown:",
            objc_imp(+[](id self, SEL, NSEvent*) { static_cast<NSPopUpButton*>(self)->standInOpenMenu(); }),
            "v@:@");
        // The press has already opened and finished the modal menu, so the release does nothing
        // and keeps an inherited handler from acting on it.
        add("mouseUp:", objc_imp(+[](id, SEL, NSEvent*) {}), "v@:@");
        add("keyDown:",
            objc_imp(+[](id self, SEL selector, NSEvent* event)
                     {
                         auto* button = static_cast<NSPopUpButton*>(self);
                         const std::string& c = event->characters();
                         if (c == " " || c == kUpArrowKey || c == kDownArrowKey)
                         {
                             button->standInOpenMenu();
                         }
                         else if (!button->standInTabKey(event) && button->superview() != nullptr)
                         {
                             objc_msgSendTyped<void, NSEvent*>(button->superview(), selector, event);
                         }
                     }),
            "v@:@");
        add("performClick:",
            objc_imp(+[](id self, SEL, id) { static_cast<NSPopUpButton*>(self)->standInOpenMenu(); }),
            "v@:@");
        add("drawRect:",
            objc_imp(+[](id self, SEL, NSRect) { static_cast<NSPopUpButton*>(self)->standInDrawPopUp(); }),
            "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        return true;
    }();
    (void)registered;
    return &g_popUpClass;
}

Class NSPopUpButton::objectClass() const
{
    return classObject();
}

NSPopUpButton* NSPopUpButton::alloc()
{
    // Registers the class first, so that its handlers are in place before an instance can be sent
    // a message.
    classObject();
    return new NSPopUpButton();
}

// The button owns a menu from the start and setMenu ignores null, so m_menu is never null and the
// other methods use it unchecked.
NSPopUpButton::NSPopUpButton() : m_menu(NSMenu::alloc()->init()) {}

NSPopUpButton::~NSPopUpButton()
{
    // Must come before the menu's release, because setFont also passes the font to m_menu.
    setFont(nullptr);
    m_menu->release();
}

void NSPopUpButton::setMenu(NSMenu* menu)
{
    if (menu == nullptr || menu == m_menu)
    {
        return;
    }
    menu->retain();
    m_menu->release();
    m_menu = menu;
    // The selection is an unretained pointer into the old menu, so it is dropped with it;
    // selectedItem then falls back to the new menu's first item.
    m_selected = nullptr;
    setNeedsDisplay(true);
}

void NSPopUpButton::setAutoenablesItems(bool on)
{
    m_menu->setAutoenablesItems(on);
}

void NSPopUpButton::setFont(CTFontRef font)
{
    if (font != nullptr)
    {
        // Retaining the new font before releasing the old one keeps it alive when both are the
        // same.
        CFRetain(font);
    }
    if (m_font != nullptr)
    {
        CFRelease(m_font);
    }
    m_font = font;
    m_menu->standInSetFont(font);
    setNeedsDisplay(true);
}

NSInteger NSPopUpButton::numberOfItems() const
{
    return m_menu->numberOfItems();
}

void NSPopUpButton::removeItemAtIndex(NSInteger index)
{
    // Compared before the removal, while the index still names this item.
    if (m_menu->itemAtIndex(index) == m_selected)
    {
        m_selected = nullptr;
    }
    m_menu->removeItemAtIndex(index);
    setNeedsDisplay(true);
}

void NSPopUpButton::removeAllItems()
{
    m_selected = nullptr;
    m_menu->removeAllItems();
    setNeedsDisplay(true);
}

NSMenuItem* NSPopUpButton::selectedItem() const
{
    // The selection follows its item; an item that left the menu selects nothing.
    if (m_selected != nullptr && m_menu->indexOfItem(m_selected) >= 0)
    {
        return m_selected;
    }
    return m_menu->numberOfItems() > 0 ? m_menu->itemAtIndex(0) : nullptr;
}

NSInteger NSPopUpButton::indexOfSelectedItem() const
{
    // An empty menu has no selected item, which gives -1.
    return m_menu->indexOfItem(selectedItem());
}

void NSPopUpButton::selectItemAtIndex(NSInteger index)
{
    NSMenuItem* item = m_menu->itemAtIndex(index);
    if (item == nullptr)
    {
        return;
    }
    // Exactly one item keeps the mark: the state is 1 at the index and 0 at the others. An index
    // without an item has returned above and leaves the old selection in place.
    for (NSInteger i = 0; i < m_menu->numberOfItems(); ++i)
    {
        m_menu->itemAtIndex(i)->setState(i == index ? 1 : 0);
    }
    m_selected = item;
    setNeedsDisplay(true);
}

void NSPopUpButton::setObjectValue(NSObject* value)
{
    // A number is taken as the index to select; null and other kinds of object are ignored.
    if (value != nullptr && value->isKindOfClass(NSNumber::classObject()))
    {
        selectItemAtIndex(static_cast<NSNumber*>(value)->integerValue());
    }
}

void NSPopUpButton::synchronizeTitleAndSelectedItem()
{
    setNeedsDisplay(true);
}

void NSPopUpButton::standInOpenMenu()
{
    if (!isEnabled() || m_menu->numberOfItems() == 0)
    {
        return;
    }
    // Tracking is modal and runs other code, which may release the button or replace its menu. The
    // button and the local menu are therefore held until the last use below.
    retain();
    const NSInteger selected = indexOfSelectedItem();
    // The selected item opens over the button.
    NSPoint topLeft = ScreenTopLeft(this, bounds());
    double above = 2;
    for (NSInteger i = 0; i < selected; ++i)
    {
        above += m_menu->itemAtIndex(i)->isSeparatorItem() ? 9 : 20;
    }
    // Raises the menu so that the selected row is centred on the button. With height 24 and index
    // 2 after two plain items, above is 2 + 20 + 20 = 42 and the menu's top goes 42 - 2 = 40 above
    // the button's top, so the row starts 2 below it.
    topLeft.y += above - (bounds().size.height - 20) / 2;
    NSMenu* menu = m_menu;
    menu->retain();
    // The item's own target is told after the selection moved; an item without one reports to
    // the button's target.
    NSMenuItem* chosen = menu->standInTrack(topLeft, selected, EStandInWindowRole::kDropDownMenu);
    // An item chosen from a sub-menu belongs to another menu and does not become the selection.
    if (chosen != nullptr && chosen->menu() == menu)
    {
        // The selection moves before the action is sent, so the target reads the new value from
        // the button. Choosing the current item again still sends the action.
        if (chosen->target() == nullptr && target() != nullptr && action() != nullptr)
        {
            selectItemAtIndex(menu->indexOfItem(chosen));
            objc_msgSendTyped<void, id>(target(), action(), this);
        }
        else if (m_selected != chosen && chosen->target() == nullptr)
        {
            selectItemAtIndex(menu->indexOfItem(chosen));
        }
    }
    menu->release();
    setNeedsDisplay(true);
    release();
}

void NSPopUpButton::standInDrawPopUp()
{
    CControlPainter painter(this);
    cairo_t* cr = painter.Get();
    if (cr == nullptr)
    {
        return;
    }
    const NSRect b = bounds();
    NSWindow* window = this->window();
    const bool focused = window != nullptr && window->firstResponder() == this && window->isKeyWindow();
    FillRoundedRect(cr, 1, 1, b.size.width - 2, b.size.height - 2, 5, Look::kFace,
                    focused ? Look::kFocus : Look::kEdge);
    if (focused)
        StrokeFocusRing(cr, 1, 1, b.size.width - 2, b.size.height - 2, 5);
    const CRGB text = isEnabled() ? Look::kText : Look::kDisabledText;
    NSMenuItem* item = selectedItem();
    if (item != nullptr)
    {
        DrawText(cr, item->title(), 8, 0, b.size.width - 26, b.size.height, 0, m_font, text);
    }
    // The up-and-down arrows of a pop-up.
    const double x = b.size.width - 14;
    const double mid = b.size.height / 2;
    cairo_set_source_rgb(cr, text.r, text.g, text.b);
    cairo_move_to(cr, x - 3.5, mid - 2);
    cairo_line_to(cr, x, mid - 6);
    cairo_line_to(cr, x + 3.5, mid - 2);
    cairo_close_path(cr);
    cairo_move_to(cr, x - 3.5, mid + 2);
    cairo_line_to(cr, x, mid + 6);
    cairo_line_to(cr, x + 3.5, mid + 2);
    cairo_close_path(cr);
    // Both triangles are closed parts of one path, so a single fill paints them.
    cairo_fill(cr);
}

Class NSPopUpButtonCell::classObject()
{
    return &g_popUpCellClass;
}

Class NSPopUpButtonCell::objectClass() const
{
    return classObject();
}

NSPopUpButtonCell* NSPopUpButtonCell::alloc()
{
    return new NSPopUpButtonCell();
}

NSPopUpButtonCell* NSPopUpButtonCell::initTextCell(const char*, bool)
{
    return this;
}

NSPopUpButtonCell::~NSPopUpButtonCell()
{
    setMenu(nullptr);
}

void NSPopUpButtonCell::setMenu(NSMenu* menu)
{
    if (menu != nullptr)
    {
        // Retained before the old menu is released, so setting the same menu again is harmless.
        // Null just lets go of the menu, as the destructor does.
        menu->retain();
    }
    if (m_menu != nullptr)
    {
        m_menu->release();
    }
    m_menu = menu;
}

void NSPopUpButtonCell::performClickWithFrame(NSRect frame, NSView* view)
{
    if (m_menu == nullptr || view == nullptr)
    {
        return;
    }
    retain();
    NSMenu* menu = m_menu;
    menu->retain();
    // The menu's top-left corner goes to the frame's own, with no shift for the selected row as in
    // the button.
    NSMenuItem* chosen = menu->standInTrack(ScreenTopLeft(view, frame), m_selected, m_role);
    // The mark moves to the chosen item only when m_altersState is set and the item is from this
    // menu itself; a dismissal leaves the states as they were.
    if (chosen != nullptr && chosen->menu() == menu && m_altersState)
    {
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
        {
            menu->itemAtIndex(i)->setState(menu->itemAtIndex(i) == chosen ? 1 : 0);
        }
    }
    menu->release();
    release();
}
