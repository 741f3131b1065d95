/*
 * Keeps text items in the menu of an NSPopUpButton and reports the user's picks. Every item built
 * by MakeItem points at one shared target object, which passes a pick through m_selectionCommand
 * to OnSelection; there the button is updated first and the events handler called after it. The
 * view exists only once CreateNative has run: until then the item methods change nothing, while a
 * font is stored and applied later. Selections made from code go straight to the button and bypass
 * OnSelection.
 */
#include "gui/mac/DropDownListWidget.h"

#include "core/AutoreleasePool.h"
#include "graphics/Font.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSPopUpButton.h"
#include "platform/foundation/NSNumber.h"

namespace Velto::GUI::Widgets
{

namespace
{
// The item comes from alloc, so the caller owns a reference and releases it once the menu has
// retained the item. NSMenuItem does not retain its target, so the target must outlive the item or
// be cleared from it.
NSMenuItem* MakeItem(const char* text, NSObject* target)
{
    static const SEL selector = sel_registerName("menuItemSelected:");
    NSMenuItem* item = NSMenuItem::alloc()->initWithTitle(text != nullptr ? text : "", selector, "");
    item->setTarget(target);
    return item;
}
} // namespace

CDropDownListWidgetBase::CDropDownListWidgetBase()
    : m_itemTarget(OSXGUIUtils::CreateMenuItemTarget(&m_selectionCommand, nullptr))
{
    SetSize(Core::C2DSize(80, 25));
    SetAcceptsKeyFocus(true);
}

CDropDownListWidgetBase::~CDropDownListWidgetBase()
{
    m_font.reset();
    if (NSPopUpButton* popUp = GetPopUp())
    {
        // The items may outlive us in the view: they must not reach the target any more.
        for (NSInteger i = 0; i < popUp->numberOfItems(); ++i)
        {
            popUp->menu()->itemAtIndex(i)->setTarget(nullptr);
        }
    }
    if (m_itemTarget != nullptr)
    {
        m_itemTarget->release();
    }
}

NSPopUpButton* CDropDownListWidgetBase::GetPopUp() const
{
    // Null before the view exists and also for a view of another class, so the cast is made only
    // on a real pop-up button.
    NSView* view = GetHandle();
    return view != nullptr && view->isKindOfClass(NSPopUpButton::classObject())
               ? static_cast<NSPopUpButton*>(view)
               : nullptr;
}

bool CDropDownListWidgetBase::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSPopUpButton::classObject(), "CDropDownListWidgetBase"))
    {
        return false;
    }
    NSPopUpButton* popUp = GetPopUp();
    if (popUp == nullptr)
    {
        return false;
    }
    popUp->setPullsDown(false);
    // With auto-enabling on, AppKit would decide by itself which items are enabled.
    popUp->setAutoenablesItems(false);
    // A font set before the view existed was only stored, so it takes effect here.
    if (m_font)
    {
        popUp->setFont(m_font->GetNativeFont());
    }
    // The target has existed since the constructor, but the menu comes only with the view, so the
    // two are joined here.
    OSXGUIUtils::SetMenuItemTargetMenu(m_itemTarget, popUp->menu());
    return true;
}

int CDropDownListWidgetBase::ReserveItems(int count, int)
{
    return count;
}

int CDropDownListWidgetBase::AddItem(const char* text)
{
    CAutoreleasePool pool;
    NSPopUpButton* popUp = GetPopUp();
    if (popUp == nullptr)
    {
        return -1;
    }
    // The old count is the new item's index: with 3 items the new one gets 3 and the count becomes
    // 4.
    const NSInteger before = popUp->numberOfItems();
    NSMenuItem* item = MakeItem(text, m_itemTarget);
    // Adding through the menu keeps items with equal titles; the button's own addItemWithTitle
    // would remove the earlier one.
    popUp->menu()->addItem(item);
    item->release();
    popUp->setNeedsDisplay(true);
    return popUp->numberOfItems() > before ? static_cast<int>(before) : -1;
}

int CDropDownListWidgetBase::InsertItem(int index, const char* text)
{
    if (NSPopUpButton* popUp = GetPopUp())
    {
        NSMenuItem* item = MakeItem(text, m_itemTarget);
        // The index is passed on unchecked: it must lie between 0 and the item count, where the
        // count itself appends.
        popUp->menu()->insertItem(item, index);
        item->release();
        popUp->setNeedsDisplay(true);
    }
    return index;
}

int CDropDownListWidgetBase::GetItemsCount() const
{
    NSPopUpButton* popUp = GetPopUp();
    return popUp != nullptr ? static_cast<int>(popUp->numberOfItems()) : 0;
}

void CDropDownListWidgetBase::RemoveItem(int index)
{
    if (NSPopUpButton* popUp = GetPopUp())
    {
        popUp->removeItemAtIndex(index);
    }
}

void CDropDownListWidgetBase::RemoveAllItems()
{
    if (NSPopUpButton* popUp = GetPopUp())
    {
        popUp->removeAllItems();
    }
}

void CDropDownListWidgetBase::SelectItem(int index)
{
    if (NSPopUpButton* popUp = GetPopUp())
    {
        popUp->selectItemAtIndex(index);
    }
}

int CDropDownListWidgetBase::GetSelectedItem() const
{
    NSPopUpButton* popUp = GetPopUp();
    // -1 stands both for no view and for no selected item.
    return popUp != nullptr ? static_cast<int>(popUp->indexOfSelectedItem()) : -1;
}

void CDropDownListWidgetBase::SetFont(const Graphics::IFont& font)
{
    // Clone first: the font given may be the one held (deleting it first would copy freed memory).
    std::unique_ptr<Graphics::IFont> copy(font.Clone());
    m_font = std::move(copy);
    if (NSPopUpButton* popUp = GetPopUp(); popUp != nullptr && m_font)
    {
        popUp->setFont(m_font->GetNativeFont());
    }
}

void CDropDownListWidgetBase::OnSelection(int index)
{
    if (NSPopUpButton* popUp = GetPopUp())
    {
        CAutoreleasePool pool;
        // The button is brought up to date before the handler runs, so a handler that calls
        // GetSelectedItem already gets the new index.
        popUp->setObjectValue(NSNumber::numberWithInteger(index));
        popUp->synchronizeTitleAndSelectedItem();
    }
    GetEventsHandler().OnSelectionStart();
    GetEventsHandler().OnItemSelected(index);
    GetEventsHandler().OnSelectionEnd();
}

} // namespace Velto::GUI::Widgets
