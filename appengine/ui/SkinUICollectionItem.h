#pragma once

// Items of a collection in the user-interface part of a skin (COLLECTION, FOREACH). Each item is
// a private piece of user interface: its own skin UI data and model, built by a private element
// handler that replays the collection's recorded content with the item's parameters, placed where
// the collection stood. Item i starts where item i - 1 stopped (the factory keeps one placement
// state per item, plus the one where the next item would start), so the items follow each other
// in the same row, column or table. The objects an item declares are published into the
// enclosing model under the identifiers its content gave them and taken out again when the item
// is disconnected; deleting the item removes exactly the cells, rows and widgets it made.
//
// While the count changes the enclosing group cell is not laid out: the factory switches its
// automatic layout off for the whole change and gives it back at the end, so three new items cost
// one layout, not three.
//
//     CSkinUICollectionItemFactory items(&skinUI, content, &resources, handler.GetCurrentState(),
//                                        *parserState);
//     items.BeginUpdate(2);
//     items.CreateItem(0, parameters); // item_id = rows[0]
//     items.CreateItem(1, parameters); // item_id = rows[1]
//     items.EndUpdate(2);
//
// Threads: the GUI thread, which drives the skin model.

#include "appengine/collections/RetiredItems.h"
#include "appengine/collections/SkinCollectionItem.h"
#include "appengine/parser/ChosenFiles.h"
#include "appengine/parser/DocumentBudget.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "serialization/MemDataObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::AppEngine
{

class IParsedTemplate;

class CSkinUICollectionItem final : public ISkinCollectionItem
{
public:
    // The item's skin runs on the parent model's timers and thread; its gestures count as the
    // parent's.
    explicit CSkinUICollectionItem(ISkinUI& parent);
    // Disconnects, then releases everything the item built.
    ~CSkinUICollectionItem() override;

    CSkinUICollectionItem(const CSkinUICollectionItem&) = delete;
    CSkinUICollectionItem& operator=(const CSkinUICollectionItem&) = delete;

    // Leaves the parent's gestures, takes the item's objects out of the parent model and
    // disconnects the item's skin (its cells leave the layout, its widgets their hosts).
    void Disconnect() override;

    CGUISkinData& GetSkinData() { return m_data; }
    void HoldBudget(std::shared_ptr<CDocumentBudget> budget, const CDocumentBudget::CUse& use);

private:
    CGUISkinData m_data;
    ISkinUI& m_parent;
    bool m_capturing = true;
    std::shared_ptr<CDocumentBudget> m_budget;
    CDocumentBudget::CUse m_use;
};

class CSkinUICollectionItemFactory final : public ISkinCollectionItemFactory
{
public:
    // The parent skin and the resources are borrowed and outlive the factory; the content becomes
    // the factory's. The placement state is where the first item starts; the reader's public
    // state is saved now (its root folder and file), so that the items resolve file references as
    // the collection's own document does.
    CSkinUICollectionItemFactory(ISkinUI* parent, IParsedTemplate* content, GUI::CResourcesManager* resources,
                                 const CSkinUIElementsHandler::CHandlerState& placement,
                                 const Serialization::ISerializable& parserState);
    ~CSkinUICollectionItemFactory() override;

    CSkinUICollectionItemFactory(const CSkinUICollectionItemFactory&) = delete;
    CSkinUICollectionItemFactory& operator=(const CSkinUICollectionItemFactory&) = delete;

    // Where the items' native widgets are queued to be opened with their window (borrowed, may be
    // null: each item's handler opens them itself).
    void SetWidgetOpenList(ISkinWidgetOpenList* list) { m_openList = list; }
    ISkinWidgetOpenList* GetWidgetOpenList() const { return m_openList; }
    // The handler whose parse made the factory, told when the factory goes first.
    void SetLoadingHandler(CSkinUIElementsHandler* handler) { m_loadingHandler = handler; }

    int GetCount() const override { return static_cast<int>(m_items.size()); }
    void BeginUpdate(int delta) override;
    bool CreateItem(int index, const Containers::IConstNamedAttributes& parameters) override;
    bool CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters) override;
    void DeleteItem(int index) override;
    ISkinCollectionItem* GetItem(int index) override;
    void EndUpdate(int delta) override;
    CDocumentBudget* GetDocumentBudget() const override { return m_budget.get(); }

    std::size_t GetPlacementStateCount() const { return m_placements.size(); }
    const CSkinUIElementsHandler::CHandlerState& GetPlacementState(std::size_t index) const
    {
        return m_placements[index];
    }

private:
    bool Build(int index, const Containers::IConstNamedAttributes& parameters, bool precompiled);
    Layout::ILayoutCell* GetEnclosingCell() const { return m_placements.front().rootContainer; }

    ISkinUI* m_parent;
    std::unique_ptr<IParsedTemplate> m_content;
    GUI::CResourcesManager* m_resources;
    Serialization::CMemDataObject m_parserState;
    bool m_savedAutoLayout = true;
    ISkinWidgetOpenList* m_openList = nullptr;
    CSkinUIElementsHandler* m_loadingHandler = nullptr;
    // Always one more than the item slots: entry i is where item i starts.
    std::vector<CSkinUIElementsHandler::CHandlerState> m_placements;
    // Removed items a running script may still run from (RetiredItems.h).
    CRetiredItems m_retired;
    std::vector<CSkinUICollectionItem*> m_items; // owned; null only between DeleteItem and EndUpdate
    std::shared_ptr<CDocumentBudget> m_budget;
    std::vector<std::string> m_skinFolders;
    std::vector<std::string> m_userDataFolders;
    std::shared_ptr<CChosenFiles> m_chosenFiles;
};

} // namespace Velto::AppEngine
