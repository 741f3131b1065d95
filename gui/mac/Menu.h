#pragma once

// Menus shown by Cocoa: plain menus (mostly sub-menus) and pop-up menus shown at a point of a
// widget that answer with the chosen item. Items are text, actions (titled with the action's name,
// enabled with it) or sub-menus, appended only; every kind takes the next index.
//
// Main thread only. A pop-up menu's selection runs inside Popup, before it returns.

#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "core/Ownership.h"

class NSMenu;
class NSObject;

namespace Velto::DataModel
{
class IConstAction;
}

namespace Velto::GUI
{

class CWidgetBase;

class IMenu
{
public:
    virtual const char* GetTitle() const = 0;
    virtual int AddItem(DataModel::IConstAction* action, bool owned, const char* keyEquivalent) = 0;
    virtual int AddItem(const char* title, const char* keyEquivalent) = 0;
    virtual int AddSeparator() = 0;
    virtual int AddSubMenu(IMenu* subMenu, bool owned) = 0;
    virtual void RemoveAllItems(bool deep) = 0;
    virtual void DisconnectItems(bool deep) = 0;
    virtual void CheckItem(int index, bool checked) = 0;
    virtual void EnableItem(int index, bool enabled) = 0;
    virtual Core::IEventProvider& GetItemSelectedEvent() = 0;
    virtual NSMenu* GetNativeMenu() const = 0;
    virtual ~IMenu() = default;
};

class CMenuBase : public virtual IMenu
{
public:
    explicit CMenuBase(const char* title);
    ~CMenuBase() override;
    CMenuBase(const CMenuBase&) = delete;
    CMenuBase& operator=(const CMenuBase&) = delete;

    const char* GetTitle() const override;
    int AddItem(DataModel::IConstAction* action, bool owned, const char* keyEquivalent) override;
    int AddItem(const char* title, const char* keyEquivalent) override;
    int AddSeparator() override;
    int AddSubMenu(IMenu* subMenu, bool owned) override;
    void RemoveAllItems(bool deep) override;
    void DisconnectItems(bool deep) override;
    void CheckItem(int index, bool checked) override;
    void EnableItem(int index, bool enabled) override;
    Core::IEventProvider& GetItemSelectedEvent() override { return m_selected; }
    NSMenu* GetNativeMenu() const override { return m_menu; }

    // What the menu does with a chosen item before the selection event is notified.
    virtual void OnItemSelected(int index) = 0;

protected:
    // The action of the item at the index, null when there is none.
    Core::ICommand* GetItemCommand(int index) const;

private:
    class CItemData
    {
    public:
        CItemData(DataModel::IConstAction* action, IMenu* subMenu, bool owned, int index, CMenuBase& owner);
        ~CItemData();
        CItemData(const CItemData&) = delete;
        CItemData& operator=(const CItemData&) = delete;

        void Disconnect();
        DataModel::IConstAction* GetAction() const { return m_action.GetObject(); }
        IMenu* GetSubMenu() const { return m_subMenu.GetObject(); }

    private:
        void OnEnableChanged();

        Core::TOwnership<DataModel::IConstAction> m_action;
        Core::TOwnership<IMenu> m_subMenu;
        Core::TCommand<CItemData> m_enableListener{this, &CItemData::OnEnableChanged};
        int m_index;
        CMenuBase& m_owner;
        bool m_listening = false;
    };

    void OnSelection(int index);
    void OnSubMenuSelection();
    int AddNativeItem(const char* title, const char* keyEquivalent);

    Core::CEventProvider m_selected;
    NSMenu* m_menu = nullptr;
    Core::TArgCommand<CMenuBase, int> m_selectionCommand{this, &CMenuBase::OnSelection};
    NSObject* m_itemTarget = nullptr;
    std::vector<CItemData*> m_items;
    Core::TCommand<CMenuBase> m_subMenuRelay{this, &CMenuBase::OnSubMenuSelection};
};

class CMenu : public CMenuBase
{
public:
    explicit CMenu(const char* title) : CMenuBase(title) {}
    ~CMenu() override;
    void OnItemSelected(int index) override;
};

class CPopupMenu : public CMenuBase
{
public:
    CPopupMenu() : CMenuBase("") {}
    ~CPopupMenu() override;
    void OnItemSelected(int index) override;

    // Shows the menu at a screen position (top-down, from the first screen's top) over the
    // widget's view and answers the chosen item of this menu; -1 when dismissed or when the
    // choice was in a sub-menu (whose action has run).
    virtual int Popup(CWidgetBase& widget, const Core::C2DPoint& screenPosition);
    virtual int Popup(NSObject* view, const Core::C2DPoint& screenPosition);
    // The menu drops down from a control showing its choice (a desktop tells it from a context
    // menu).
    void SetDropDown(bool dropDown) { m_dropDown = dropDown; }

private:
    int m_selectedIndex = -1;
    bool m_dropDown = false;
};

} // namespace Velto::GUI
