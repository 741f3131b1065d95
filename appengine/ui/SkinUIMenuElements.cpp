/*
 * Turns the menu elements of a skin into native menus while the skin is being parsed. Start
 * handlers create the menu objects and queue their links to the model, which are resolved later by
 * link commands; end handlers undo the nesting the start handlers set up. That nesting lives in
 * the elements handler as two pieces of state: the current pop-up menu and a stack of open menu
 * items. A new entry goes into the top item when there is one, else into the pop-up. Names built
 * from an element's "id" publish actions, events and the selection to the rest of the skin.
 */
#include "appengine/ui/SkinUIMenuElements.h"

#include "appengine/model/SkinModel.h"
#include "appengine/ui/BaseCustomAction.h"
#include "appengine/ui/DirectoryMenuBuilder.h"
#include "appengine/ui/MenuItemConnect.h"
#include "appengine/ui/PopupMenuWidget.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "core/Ownership.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "gui/mac/Menu.h"

#include <string>

namespace Velto::AppEngine
{

namespace
{

using Containers::IConstNamedAttributes;
using CMenuItemConnect = CSkinUIElementsHandler::CMenuItemConnect;

// The cast is unchecked: it relies on the handler's current pop-up having been stored as a
// CPopupMenuWidget, as OnPopupMenu does. Null stays null and means that no pop-up is open.
CPopupMenuWidget* CurrentPopupMenu(CSkinUIElementsHandler& handler)
{
    return static_cast<CPopupMenuWidget*>(handler.GetCurrentPopupMenu());
}

// An absent attribute reads as empty, because a std::string must not be built from a null pointer.
// Callers therefore cannot tell a missing attribute from an empty one.
std::string Text(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value != nullptr ? value : "";
}

// A pop-up menu owned by the model, anchored to the enclosing element once it exists, with its
// ".Popup" action published when referenced.
CPopupMenuWidget* MakePopupMenu(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    auto* widget = new CPopupMenuWidget();
    ISkinModel& model = handler.GetSkinModel();
    // The model takes ownership here, so the raw pointer held by the action's command below is not
    // an owning one.
    model.AddDisconnectable(widget, Core::kOwned);
    RegisterOpenWindow(handler, widget);
    const std::string id = Text(attributes, "id");
    if (!id.empty())
    {
        auto* action = new DataModel::CAction(
            new Core::TCommand<CPopupMenuWidget>(widget, &CPopupMenuWidget::OnPopupAction), Core::kOwned);
        action->GetActionInfo().SetName(Text(attributes, "name").c_str());
        model.AddAction((id + ".Popup").c_str(), action, &model.GetReferencedIds(), Core::kOwned);
    }
    return widget;
}

// With the id "files" the event is published as "files.item_selected". It is lent to the model as
// borrowed since it is part of the menu; without an id there is no name to publish it under.
void PublishItemSelected(CSkinUIElementsHandler& handler, const std::string& id, GUI::IMenu& menu)
{
    if (id.empty())
        return;
    ISkinModel& model = handler.GetSkinModel();
    model.AddEventProvider((id + ".item_selected").c_str(), &menu.GetItemSelectedEvent(),
                           &model.GetReferencedIds(), Core::kBorrowed);
}

bool OnPopupMenu(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    if (CPopupMenuWidget* outer = CurrentPopupMenu(handler))
    {
        handler.Log(Core::kSeverityError, "Cannot instantiate a popup menu within another");
        // The refusal is remembered on the outer menu so that the end of the refused element is
        // not taken for the end of the outer one.
        outer->PushRefusedNested();
        return false;
    }
    CPopupMenuWidget* widget = MakePopupMenu(handler, attributes);
    handler.SetCurrentPopupMenu(widget);
    PublishItemSelected(handler, Text(attributes, "id"), widget->GetMenu());
    return true;
}

// For a refused menu inside an open one, the inner end uses up the recorded refusal and leaves the
// outer menu current; the outer end then finds no refusal left and clears it.
bool OnPopupMenuEnd(CSkinUIElementsHandler& handler)
{
    CPopupMenuWidget* current = CurrentPopupMenu(handler);
    if (current != nullptr && current->PopRefusedNested())
        return true;
    handler.SetCurrentPopupMenu(nullptr);
    return true;
}

// The item a new item goes into becomes a sub-menu holder. Null, after the message, outside any
// menu.
bool EnterMenu(CSkinUIElementsHandler& handler, CPopupMenuWidget*& popup, CMenuItemConnect*& parent)
{
    popup = CurrentPopupMenu(handler);
    parent = static_cast<CMenuItemConnect*>(handler.GetTopMenu());
    if (popup == nullptr && parent == nullptr)
    {
        handler.Log(Core::kSeverityError, "Cannot instantiate a menu item outside of a menu");
        return false;
    }
    // An open item wins over the pop-up around it. Clearing the pop-up leaves exactly one of the
    // two set, so the new item gets a single parent.
    if (parent != nullptr)
    {
        parent->BecomeSubMenuHolder();
        popup = nullptr;
    }
    return true;
}

bool OnMenuItem(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    CPopupMenuWidget* popup = nullptr;
    CMenuItemConnect* parent = nullptr;
    if (!EnterMenu(handler, popup, parent))
        return false;
    auto* item = new CMenuItemConnect(popup, parent, handler.GetModelFactory());
    item->SetName(attributes.GetValue("name"));
    item->SetActionId(attributes.GetValue("action_id"));
    item->SetCheckedParamId(attributes.GetValue("checked_param_id"));
    handler.GetModelFactory().AddLinkCommand(item);
    // Pushed last, so the item becomes the parent of whatever menu elements stand between its
    // start and its end.
    handler.PushMenu(item);
    return true;
}

bool OnMenuItemEnd(CSkinUIElementsHandler& handler)
{
    handler.PopMenu();
    return true;
}

// Built as an ordinary item with the separator flag, but never pushed: nothing can nest in it, and
// so it is registered without an end handler.
bool OnMenuSeparator(CSkinUIElementsHandler& handler, const IConstNamedAttributes&)
{
    CPopupMenuWidget* popup = nullptr;
    CMenuItemConnect* parent = nullptr;
    if (!EnterMenu(handler, popup, parent))
        return false;
    auto* item = new CMenuItemConnect(popup, parent, handler.GetModelFactory());
    item->SetSeparator(true);
    handler.GetModelFactory().AddLinkCommand(item);
    return true;
}

// A deferred binding of the folder menu to a model object; an empty identifier binds nothing. As
// with every binding of the user interface, one that does not resolve is reported by the look-up
// and leaves the menu working without that object; it does not fail the load.
template <class T> class TBuilderBinding final : public Core::TIReturnCommand<bool>
{
public:
    using Method = void (CDirectoryMenuBuilder::*)(T*);
    TBuilderBinding(CSkinModelFactory& factory, CDirectoryMenuBuilder& builder, Method method, std::string id)
        : m_factory(factory), m_builder(builder), m_method(method), m_id(std::move(id))
    {
    }
    bool Execute() override
    {
        if (m_id.empty())
            return true;
        // The finder is asked for when the command runs, not when it is queued. Without a finder
        // the builder stays unbound and the command still succeeds.
        ISkinDynamicObjectsDictionary* objects = m_factory.GetObjectFinder();
        if (T* object = objects != nullptr ? FindTypedObject<T>(*objects, m_id.c_str(), true) : nullptr)
            (m_builder.*m_method)(object);
        return true;
    }

private:
    // Both references must outlive the queued command; the builder is owned by the model.
    CSkinModelFactory& m_factory;
    CDirectoryMenuBuilder& m_builder;
    Method m_method;
    std::string m_id;
};

// Makes a menu filled from folders, in one of three places: under the open menu item, directly in
// the current pop-up, or, outside any menu, as a pop-up of its own. In the first two cases a new
// item holds it as a sub-menu. The element has no end handler, so neither the item nor the pop-up
// becomes the current parent for later elements.
bool OnFileSelectMenu(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    ISkinModel& model = handler.GetSkinModel();
    CSkinModelFactory& factory = handler.GetModelFactory();
    const std::string id = Text(attributes, "id");
    GUI::IMenu* menu = nullptr;
    CMenuItemConnect* holder = nullptr;
    CPopupMenuWidget* popup = CurrentPopupMenu(handler);
    auto* parent = static_cast<CMenuItemConnect*>(handler.GetTopMenu());
    if (popup != nullptr || parent != nullptr)
    {
        if (parent != nullptr)
        {
            parent->BecomeSubMenuHolder();
            popup = nullptr;
        }
        auto* item = new CMenuItemConnect(popup, parent, factory);
        item->SetName(attributes.GetValue("name"));
        item->SetCheckedParamId(attributes.GetValue("checked_param_id"));
        menu = new GUI::CMenu(item->GetName().c_str());
        item->SetSubMenu(menu);
        factory.AddLinkCommand(item);
        holder = item;
    }
    else
    {
        menu = &MakePopupMenu(handler, attributes)->GetMenu();
    }

    auto* builder = new CDirectoryMenuBuilder(*menu);
    if (holder != nullptr)
        holder->SetSubMenuFiller(builder);
    builder->SetPlaces(GetActionFilePlaces(factory));
    builder->SetMessageLog(factory.MakeCollectionLog(&model));
    builder->SetDirectories(attributes.GetValue("directories"));
    // Refused folders are known only once the directories have been set. Each is logged as an
    // error, but the element still succeeds with the folders that remain.
    for (const std::string& refused : builder->GetRefusedDirectories())
        handler.Log(Core::kSeverityError, DescribeLeftOutFolder("FILE_SELECT_MENU", "directories", refused));
    builder->SetFileTypes(attributes.GetValue("file_types"));
    builder->SetRootPaths(attributes.GetValue("root_path"));
    model.AddDisconnectable(builder, Core::kOwned);
    factory.AddLinkCommand(new TBuilderBinding<DataModel::ICaptureString>(
        factory, *builder, &CDirectoryMenuBuilder::BindFilePathString,
        Text(attributes, "file_path_string_id")));
    factory.AddLinkCommand(new TBuilderBinding<DataModel::ICaptureString>(
        factory, *builder, &CDirectoryMenuBuilder::BindFileNameString,
        Text(attributes, "file_name_string_id")));
    factory.AddLinkCommand(new TBuilderBinding<DataModel::ICaptureParam>(
        factory, *builder, &CDirectoryMenuBuilder::BindRootPathIndexParam,
        Text(attributes, "root_path_index_param_id")));

    if (!id.empty())
    {
        auto* refresh = new DataModel::CAction(
            new Core::TCommand<CDirectoryMenuBuilder>(builder, &CDirectoryMenuBuilder::Refresh),
            Core::kOwned);
        refresh->GetActionInfo().SetName("Refresh");
        model.AddAction((id + ".Refresh").c_str(), refresh, &model.GetReferencedIds(), Core::kOwned);

        // The selection parameter is created only when something refers to it, which is why
        // AddParam gets no list of referenced identifiers to check again. Its bounds, default and
        // value all start at -1, before the builder is given it.
        const std::string selectionId = id + ".selected_file_index";
        if (model.GetReferencedIds().Contains(selectionId.c_str()))
        {
            auto* selection = new DataModel::Objects::CCaptureParam();
            DataModel::Objects::CParamInfo& info = selection->GetParamInfo();
            info.SetName("Selection");
            info.SetType(1);
            info.SetMin(-1.0);
            info.SetMax(-1.0);
            info.SetDefault(-1.0);
            selection->SetValue(-1.0);
            // The builder receives the parameter only if the model accepted it, so it never holds
            // one that was not published.
            if (model.AddParam(selectionId.c_str(), selection, nullptr, Core::kOwned))
                builder->SetSelectionParam(selection);
        }
        PublishItemSelected(handler, id, *menu);
    }

    // Scanning is the default: an absent attribute reads as empty and still scans, and only the
    // exact text "false" turns it off. It comes after the folders, file types and root paths are
    // set.
    if (Text(attributes, "scan_on_load") != "false")
        builder->Refresh();
    return true;
}

} // namespace

// The two elements that change the handler's nesting state have their own end handlers to restore
// it; the other two leave no such state behind and have none.
void RegisterMenuElements(CSkinUIElementRegistry& registry)
{
    registry.Register("POPUP_MENU", &OnPopupMenu, ESkinUIElementEnd::kOwn, &OnPopupMenuEnd);
    registry.Register("MENU_ITEM", &OnMenuItem, ESkinUIElementEnd::kOwn, &OnMenuItemEnd);
    registry.Register("MENU_SEPARATOR", &OnMenuSeparator, ESkinUIElementEnd::kNone);
    registry.Register("FILE_SELECT_MENU", &OnFileSelectMenu, ESkinUIElementEnd::kNone);
}

} // namespace Velto::AppEngine
