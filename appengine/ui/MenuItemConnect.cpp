/*
 * Turns a recorded skin menu item into a native menu entry. Execute picks the target menu from the
 * parent item or the pop-up, then adds a sub-menu, an action item, a separator or a plain label,
 * in that order of precedence. The index the menu returns ties an optional check mark to a model
 * parameter through a listener handed to the skin model. A sub-menu belongs to the item until
 * Execute passes it on, and the item keeps the pointer afterwards so that child items can still
 * find their target.
 */
#include "appengine/ui/MenuItemConnect.h"

#include "appengine/model/SkinModel.h"
#include "appengine/ui/DirectoryMenuBuilder.h"
#include "appengine/ui/PopupMenuWidget.h"
#include "core/Ownership.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "gui/mac/Menu.h"

namespace Velto::AppEngine
{

namespace
{

// Keeps an item's check mark on the parameter's value (checked when not 0). Owned by the skin
// model, which disconnects it before the menu goes away.
class CMenuItemCheckListener final : public virtual Core::ICommand, public Core::IDisconnect
{
public:
    CMenuItemCheckListener(DataModel::IConstCaptureParam& param, GUI::IMenu& menu, int index)
        : m_param(&param), m_menu(&menu), m_index(index)
    {
        m_param->GetValueChangedEvent().AddListener(this);
    }
    // Disconnect clears both pointers, so running it here after the skin model has already called
    // it does nothing.
    ~CMenuItemCheckListener() override { Disconnect(); }
    CMenuItemCheckListener(const CMenuItemCheckListener&) = delete;
    CMenuItemCheckListener& operator=(const CMenuItemCheckListener&) = delete;

    void Execute() override
    {
        // Any non-zero value checks the item: 0.5 and -1 do, 0.0 does not.
        if (m_param != nullptr && m_menu != nullptr)
            m_menu->CheckItem(m_index, m_param->GetValue() != 0.0);
    }

    void Disconnect() override
    {
        if (m_param != nullptr)
            m_param->GetValueChangedEvent().DetachListener(this);
        m_param = nullptr;
        m_menu = nullptr;
    }

private:
    DataModel::IConstCaptureParam* m_param;
    GUI::IMenu* m_menu;
    int m_index;
};

template <class T> T* FindForMenu(CSkinModelFactory& factory, const std::string& id)
{
    ISkinDynamicObjectsDictionary* objects = factory.GetObjectFinder();
    return objects != nullptr ? FindTypedObject<T>(*objects, id.c_str(), true) : nullptr;
}

} // namespace

CSkinUIElementsHandler::CMenuItemConnect::CMenuItemConnect(CPopupMenuWidget* popupMenu,
                                                           CMenuItemConnect* parent,
                                                           CSkinModelFactory& factory)
    : m_popupMenu(popupMenu), m_parent(parent), m_factory(factory)
{
}

CSkinUIElementsHandler::CMenuItemConnect::~CMenuItemConnect()
{
    DeleteOwnedSubMenu();
}

void CSkinUIElementsHandler::CMenuItemConnect::DeleteOwnedSubMenu()
{
    // After the hand-over the enclosing menu owns the sub-menu, so only the pointer is dropped.
    // While the item still owns it, the filler is told first, since it would otherwise keep a
    // pointer to a deleted menu.
    if (m_ownsSubMenu)
    {
        if (m_filler != nullptr)
            m_filler->ForgetMenu();
        delete m_subMenu;
    }
    m_subMenu = nullptr;
    m_ownsSubMenu = false;
}

void CSkinUIElementsHandler::CMenuItemConnect::SetSubMenu(GUI::IMenu* subMenu)
{
    // Setting the same sub-menu again must not delete it, as the pointer is stored again just
    // below.
    if (subMenu != m_subMenu)
        DeleteOwnedSubMenu();
    m_subMenu = subMenu;
    m_ownsSubMenu = subMenu != nullptr;
    m_subMenuHolder = true;
}

void CSkinUIElementsHandler::CMenuItemConnect::BecomeSubMenuHolder()
{
    // Leaves the sub-menu null, so Execute creates an empty one titled with the item's name for
    // the children to fill.
    DeleteOwnedSubMenu();
    m_subMenuHolder = true;
}

GUI::IMenu* CSkinUIElementsHandler::CMenuItemConnect::GetTargetMenu() const
{
    // A parent takes precedence over the pop-up, and the result is null while that parent holds no
    // sub-menu.
    if (m_parent != nullptr)
        return m_parent->GetSubMenu();
    return m_popupMenu != nullptr ? &m_popupMenu->GetMenu() : nullptr;
}

bool CSkinUIElementsHandler::CMenuItemConnect::Execute()
{
    GUI::IMenu* target = GetTargetMenu();
    // An item with nowhere to go is skipped and still counts as success.
    if (target == nullptr)
        return true;

    bool result = true;
    // Stays -1 if this run adds nothing, for instance when a holder has already handed over its
    // sub-menu; a check mark then cannot be bound.
    int index = -1;
    if (m_subMenuHolder)
    {
        if (m_subMenu == nullptr)
            SetSubMenu(new GUI::CMenu(m_name.c_str()));
        // Handed over only once: a second run would give the menu two owners.
        if (m_ownsSubMenu)
        {
            index = target->AddSubMenu(m_subMenu, true);
            m_ownsSubMenu = false;
        }
    }
    else if (!m_actionId.empty())
    {
        if (auto* action = FindForMenu<DataModel::IConstAction>(m_factory, m_actionId))
        {
            index = target->AddItem(action, false, "");
        }
        else
        {
            // A visible placeholder takes the item's place, and the false result reports the
            // missing action.
            index = target->AddItem("Action Not Found", "");
            result = false;
        }
    }
    else
    {
        index = m_separator ? target->AddSeparator() : target->AddItem(m_name.c_str(), "");
    }

    if (!m_checkedParamId.empty())
    {
        auto* param = FindForMenu<DataModel::IConstCaptureParam>(m_factory, m_checkedParamId);
        if (param == nullptr || index < 0)
            return false;
        auto* listener = new CMenuItemCheckListener(*param, *target, index);
        // The event reports only later changes, so the initial mark is set by hand.
        listener->Execute();
        m_factory.GetTargetModel().AddDisconnectable(listener, Core::kOwned);
    }
    return result;
}

} // namespace Velto::AppEngine
