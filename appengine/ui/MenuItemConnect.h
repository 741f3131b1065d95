#pragma once

// One item of a skin menu, recorded while the skin is read and put into its native menu by the
// connect pass, when every model object it names exists. The connect pass runs in element order,
// so an item that holds a sub-menu has added it before its children add themselves to it.
//
// Threads: GUI thread only.

#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/Command.h"

#include <string>

namespace Velto::GUI
{
class IMenu;
}

namespace Velto::AppEngine
{

class CDirectoryMenuBuilder;
class CPopupMenuWidget;

class CSkinUIElementsHandler::CMenuItemConnect : public Core::TIReturnCommand<bool>
{
public:
    // All borrowed; the pop-up menu is null for an item inside another item.
    CMenuItemConnect(CPopupMenuWidget* popupMenu, CMenuItemConnect* parent, CSkinModelFactory& factory);
    ~CMenuItemConnect() override;
    CMenuItemConnect(const CMenuItemConnect&) = delete;
    CMenuItemConnect& operator=(const CMenuItemConnect&) = delete;

    bool Execute() override;

    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    void SetActionId(const char* id) { m_actionId = id != nullptr ? id : ""; }
    void SetCheckedParamId(const char* id) { m_checkedParamId = id != nullptr ? id : ""; }
    void SetSeparator(bool separator) { m_separator = separator; }
    const std::string& GetName() const { return m_name; }
    bool IsSubMenuHolder() const { return m_subMenuHolder; }

    // Null until the item holds one. Owned by the item until the connect pass hands it to the
    // enclosing menu, which then owns it.
    GUI::IMenu* GetSubMenu() const { return m_subMenu; }
    // Makes the item a sub-menu holder with this sub-menu (owned), deleting a previous one.
    void SetSubMenu(GUI::IMenu* subMenu);
    // An item that turns out to hold children: it loses any sub-menu made for it so far.
    void BecomeSubMenuHolder();
    // The builder that fills the sub-menu; told when the sub-menu is deleted unused.
    void SetSubMenuFiller(CDirectoryMenuBuilder* builder) { m_filler = builder; }

private:
    // The menu this item goes into: its parent's sub-menu, else the pop-up menu's.
    GUI::IMenu* GetTargetMenu() const;
    void DeleteOwnedSubMenu();

    std::string m_name;
    std::string m_actionId;
    std::string m_checkedParamId;
    bool m_separator = false;
    CPopupMenuWidget* m_popupMenu;
    CMenuItemConnect* m_parent;
    CSkinModelFactory& m_factory;
    GUI::IMenu* m_subMenu = nullptr;
    bool m_ownsSubMenu = false;
    bool m_subMenuHolder = false;
    CDirectoryMenuBuilder* m_filler = nullptr;
};

} // namespace Velto::AppEngine
