#pragma once

// Items of a collection in a MODEL section. Each item is a private skin model, built by a private
// reader and model factory that replay the collection's recorded content with the item's
// parameters; the objects the content declares are then published into the enclosing model under
// their own identifiers (rows[3].gain), and taken out of it again when the item is disconnected.
// The content must build its identifiers from the item parameters: an identifier the enclosing
// model already holds keeps its existing object there.
//
// Problems an item's content reports (Errors and Warnings) are handed on to the collection's log,
// word for word; an item that reported an Error is still stored.
//
// The items replay their content on the budget of the document the collection was read from
// (CDocumentBudget, shared with the collections nested in them) and read includes from its skin
// folders; an item gives back what its replay took of the budget when it is deleted.
//
//     CSkinModelCollectionItemFactory items(&model, content, *parserState);
//     items.BeginUpdate(1);
//     items.CreateItem(0, parameters); // item_id = rows[0]
//     items.EndUpdate(1);
//
// Threads: the thread that drives the skin model.

#include "appengine/collections/CollectionLog.h"
#include "appengine/collections/RetiredItems.h"
#include "appengine/collections/SkinCollectionItem.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/ChosenFiles.h"
#include "appengine/parser/DocumentBudget.h"
#include "serialization/MemDataObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::AppEngine
{

class IParsedTemplate;

class CSkinModelCollectionItem : public ISkinCollectionItem
{
public:
    // The item's model runs on the parent's timers and thread and reports to the parent's log.
    explicit CSkinModelCollectionItem(ISkinModel& parent);
    // Disconnects, then destroys the item's model with everything it built.
    ~CSkinModelCollectionItem() override;

    CSkinModelCollectionItem(const CSkinModelCollectionItem&) = delete;
    CSkinModelCollectionItem& operator=(const CSkinModelCollectionItem&) = delete;

    // Takes the item's objects out of the parent model, then disconnects them.
    void Disconnect() override;

    CSkinModel& GetModel() { return m_model; }
    // What building the item took of the document's budget, given back when the item goes.
    void HoldBudget(std::shared_ptr<CDocumentBudget> budget, const CDocumentBudget::CUse& use);

private:
    ISkinModel& m_parent;
    CSkinModel m_model;
    std::shared_ptr<CDocumentBudget> m_budget;
    CDocumentBudget::CUse m_use;
};

class CSkinModelCollectionItemFactory : public ISkinCollectionItemFactory
{
public:
    // The parent is borrowed and must outlive the factory; the content becomes the factory's. The
    // reader's public state is saved now (the root folder and the file that held the collection),
    // so that every item resolves file references as the collection's own document would; when it
    // is a reader's state, the items also take that reader's document budget and skin folders.
    CSkinModelCollectionItemFactory(ISkinModel* parent, IParsedTemplate* content,
                                    const Serialization::ISerializable& parserState);
    // Deletes any item still held, then the content.
    ~CSkinModelCollectionItemFactory() override;

    CSkinModelCollectionItemFactory(const CSkinModelCollectionItemFactory&) = delete;
    CSkinModelCollectionItemFactory& operator=(const CSkinModelCollectionItemFactory&) = delete;

    void SetLog(CCollectionLog log) { m_log = std::move(log); }

    int GetCount() const override { return static_cast<int>(m_items.size()); }
    void BeginUpdate(int delta) override;
    bool CreateItem(int index, const Containers::IConstNamedAttributes& parameters) override;
    bool CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters) override;
    void DeleteItem(int index) override;
    ISkinCollectionItem* GetItem(int index) override;
    void EndUpdate(int delta) override;
    CDocumentBudget* GetDocumentBudget() const override { return m_budget.get(); }

private:
    bool Build(int index, const Containers::IConstNamedAttributes& parameters, bool dynamic);
    void Retire(ISkinCollectionItem* item);

    // Removed items a running script may still run from (RetiredItems.h).
    CRetiredItems m_retired;
    std::vector<ISkinCollectionItem*> m_items; // owned; null only between DeleteItem and EndUpdate
    ISkinModel* m_parent;
    std::unique_ptr<IParsedTemplate> m_content;
    Serialization::CMemDataObject m_parserState;
    CCollectionLog m_log;
    std::shared_ptr<CDocumentBudget> m_budget;
    std::vector<std::string> m_skinFolders;
    std::vector<std::string> m_userDataFolders;
    std::shared_ptr<CChosenFiles> m_chosenFiles;
};

} // namespace Velto::AppEngine
