/*
 * Builds Cocoa menus and routes the user's choice to actions and listeners. The native items and
 * m_items run in parallel: an item has the same index in both, and texts and separators hold a
 * null entry in m_items to keep them aligned. A pick arrives at OnSelection through the shared
 * item target; OnItemSelected executes the item's action, then m_selected is notified. A parent
 * menu listens to that event of its sub-menus through m_subMenuRelay and passes it on as its own.
 */
#include "gui/mac/Menu.h"

#include "core/AutoreleasePool.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "gui/UserInput.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/Widget.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSPopUpButton.h"
#include "platform/appkit/NSView.h"

namespace Velto::GUI
{

namespace
{
SEL MenuItemSelected()
{
    static const SEL selector = sel_registerName("menuItemSelected:");
    return selector;
}
} // namespace

// An entry holds either an action or a sub-menu, and the owned flag decides whether it is deleted
// with the entry. The listener registered here is a member of the entry, so the entry must not
// move in memory; that is why m_items stores pointers.
CMenuBase::CItemData::CItemData(DataModel::IConstAction* action, IMenu* subMenu, bool owned, int index,
                                CMenuBase& owner)
    : m_action(action, owned ? Core::kOwned : Core::kBorrowed),
      m_subMenu(subMenu, owned ? Core::kOwned : Core::kBorrowed), m_index(index), m_owner(owner)
{
    if (action != nullptr)
    {
        action->GetEventProvider().AddListener(&m_enableListener);
        m_listening = true;
    }
    if (subMenu != nullptr)
    {
        // The relay belongs to the menu and is shared by all its sub-menus.
        subMenu->GetItemSelectedEvent().AddListener(&owner.m_subMenuRelay);
        m_listening = true;
    }
}

CMenuBase::CItemData::~CItemData()
{
    // Must come before the members are destroyed: a borrowed action lives on and would otherwise
    // keep a listener that no longer exists.
    Disconnect();
    // The ownership objects delete what they own.
}

void CMenuBase::CItemData::Disconnect()
{
    // Makes a second call harmless. After DisconnectItems, deleting the entry no longer touches a
    // borrowed action, which may therefore be gone by then.
    if (!m_listening)
    {
        return;
    }
    if (DataModel::IConstAction* action = m_action.GetObject())
    {
        action->GetEventProvider().DetachListener(&m_enableListener);
    }
    if (IMenu* subMenu = m_subMenu.GetObject())
    {
        subMenu->GetItemSelectedEvent().DetachListener(&m_owner.m_subMenuRelay);
    }
    m_listening = false;
}

void CMenuBase::CItemData::OnEnableChanged()
{
    if (DataModel::IConstAction* action = m_action.GetObject())
    {
        // The stored index stays right because items are only appended, and removed all at once.
        m_owner.EnableItem(m_index, action->IsEnabled());
    }
}

CMenuBase::CMenuBase(const char* title) : m_menu(NSMenu::alloc()->init())
{
    // Otherwise AppKit would enable and disable items by its own rules and override EnableItem.
    m_menu->setAutoenablesItems(false);
    m_itemTarget = OSXGUIUtils::CreateMenuItemTarget(&m_selectionCommand, nullptr);
    OSXGUIUtils::SetMenuItemTargetMenu(m_itemTarget, m_menu);
    m_menu->setTitle(title != nullptr ? title : "");
}

CMenuBase::~CMenuBase()
{
    // The derived destructors empty the menu through the virtual slot; this catches the rest.
    CMenuBase::RemoveAllItems(false);
    // The items are already removed, so even if something else still retains the native menu, none
    // of its items points at the target released below.
    m_menu->release();
    if (m_itemTarget != nullptr)
    {
        m_itemTarget->release();
    }
}

const char* CMenuBase::GetTitle() const
{
    return m_menu->title().c_str();
}

int CMenuBase::AddNativeItem(const char* title, const char* keyEquivalent)
{
    NSMenuItem* item = m_menu->addItemWithTitle(title != nullptr ? title : "", MenuItemSelected(),
                                                keyEquivalent != nullptr ? keyEquivalent : "");
    item->setTarget(m_itemTarget);
    return static_cast<int>(m_menu->numberOfItems()) - 1;
}

int CMenuBase::AddItem(DataModel::IConstAction* action, bool owned, const char* keyEquivalent)
{
    // Nothing is added for a null action, so both lists keep the same length.
    if (action == nullptr)
    {
        return -1;
    }
    CAutoreleasePool pool;
    AddNativeItem(action->GetInfo().GetName(), keyEquivalent);
    // The size before the insertion is the new entry's index: with 2 items it is 2, the same value
    // as returned below.
    m_items.push_back(new CItemData(action, nullptr, owned, static_cast<int>(m_items.size()), *this));
    const int index = static_cast<int>(m_items.size()) - 1;
    // The listener reports only later changes, so the present state is applied here, once the
    // native item exists.
    EnableItem(index, action->IsEnabled());
    return index;
}

int CMenuBase::AddItem(const char* title, const char* keyEquivalent)
{
    CAutoreleasePool pool;
    AddNativeItem(title, keyEquivalent);
    m_items.push_back(nullptr);
    return static_cast<int>(m_items.size()) - 1;
}

int CMenuBase::AddSeparator()
{
    m_menu->addItem(NSMenuItem::separatorItem());
    m_items.push_back(nullptr);
    return static_cast<int>(m_items.size()) - 1;
}

int CMenuBase::AddSubMenu(IMenu* subMenu, bool owned)
{
    if (subMenu == nullptr)
    {
        return -1;
    }
    // No selector is set because this item only opens its sub-menu; picks inside that go to the
    // sub-menu's own target.
    NSMenuItem* item = m_menu->addItemWithTitle(subMenu->GetTitle(), nullptr, "");
    m_menu->setSubmenu(subMenu->GetNativeMenu(), item);
    m_items.push_back(new CItemData(nullptr, subMenu, owned, static_cast<int>(m_items.size()), *this));
    return static_cast<int>(m_items.size()) - 1;
}

void CMenuBase::RemoveAllItems(bool deep)
{
    for (CItemData* item : m_items)
    {
        // The sub-menu is emptied before its entry is deleted, since deleting the entry also
        // deletes an owned sub-menu. For a borrowed one, deep decides whether it keeps its items.
        if (item != nullptr && deep && item->GetSubMenu() != nullptr)
        {
            item->GetSubMenu()->RemoveAllItems(true);
        }
        delete item;
    }
    m_items.clear();
    // From the end: taking the first item each time moves every item after it, once per item.
    while (m_menu->numberOfItems() > 0)
    {
        m_menu->removeItemAtIndex(m_menu->numberOfItems() - 1);
    }
}

void CMenuBase::DisconnectItems(bool deep)
{
    for (CItemData* item : m_items)
    {
        if (item == nullptr)
        {
            continue;
        }
        if (deep && item->GetSubMenu() != nullptr)
        {
            item->GetSubMenu()->DisconnectItems(true);
        }
        item->Disconnect();
    }
}

void CMenuBase::CheckItem(int index, bool checked)
{
    if (NSMenuItem* item = m_menu->itemAtIndex(index))
    {
        item->setState(checked ? 1 : 0);
    }
}

void CMenuBase::EnableItem(int index, bool enabled)
{
    if (NSMenuItem* item = m_menu->itemAtIndex(index))
    {
        item->setEnabled(enabled);
    }
}

Core::ICommand* CMenuBase::GetItemCommand(int index) const
{
    // The cast turns a negative index into a huge number (-1 becomes 4294967295), so one
    // comparison rejects both ends. Texts and separators stop at the null entry; a sub-menu passes
    // but has no action, so the result is null as well.
    if (static_cast<unsigned>(index) >= m_items.size() || m_items[static_cast<std::size_t>(index)] == nullptr)
    {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)]->GetAction();
}

void CMenuBase::OnSelection(int index)
{
    // A pick is the user's own, also in a menu opened after the click that asked for it.
    CUserInputScope userInput;
    // The action runs before the event, so listeners are told when its work is done.
    OnItemSelected(index);
    m_selected.Notify();
}

void CMenuBase::OnSubMenuSelection()
{
    // OnItemSelected is not called here: the sub-menu has already handled its own item, and its
    // index would mean nothing in this menu.
    m_selected.Notify();
}

CMenu::~CMenu()
{
    RemoveAllItems(false);
}

void CMenu::OnItemSelected(int index)
{
    if (Core::ICommand* command = GetItemCommand(index))
    {
        command->Execute();
    }
}

CPopupMenu::~CPopupMenu()
{
    RemoveAllItems(false);
}

void CPopupMenu::OnItemSelected(int index)
{
    if (Core::ICommand* command = GetItemCommand(index))
    {
        command->Execute();
    }
    // Stored for items without an action too, so that a caller of Popup can act on the index of a
    // plain text item.
    m_selectedIndex = index;
}

int CPopupMenu::Popup(CWidgetBase& widget, const Core::C2DPoint& screenPosition)
{
    return Popup(widget.GetHandle(), screenPosition);
}

int CPopupMenu::Popup(NSObject* view, const Core::C2DPoint& screenPosition)
{
    // Clears the previous choice, so a dismissed menu does not return an old index.
    m_selectedIndex = -1;
    NSView* native = OSXGUIUtils::AsView(view);
    if (native == nullptr)
    {
        return -1;
    }
    Core::C2DPoint point = screenPosition;
    OSXGUIUtils::ScreenToViewPoint(native, point);
    const NSRect rect = OSXGUIUtils::RectToView(native, Core::C2DRectangle(point, Core::C2DSize(10, 10)));
    NSPopUpButtonCell* cell = NSPopUpButtonCell::alloc()->initTextCell("", false);
    // Keeps the cell from putting its own check mark on the selected item, which would mix with
    // the marks set by CheckItem.
    cell->setAltersStateOfSelectedItem(false);
    cell->setAutoenablesItems(false);
    cell->standInSetMenuRole(m_dropDown ? EStandInWindowRole::kDropDownMenu : EStandInWindowRole::kPopUpMenu);
    cell->setMenu(GetNativeMenu());
    // A pop-up cell places its selected item over the given frame, so the menu opens with its
    // first item at the requested point.
    cell->selectItemAtIndex(0);
    // Returns only when the menu has closed; a pick has by then gone through OnItemSelected and
    // set m_selectedIndex.
    cell->performClickWithFrame(rect, native);
    cell->release();
    return m_selectedIndex;
}

} // namespace Velto::GUI
