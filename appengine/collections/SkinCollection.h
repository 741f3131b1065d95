#pragma once

// Skin collections: a piece of markup declared once and instantiated a variable number of times.
//
//   COLLECTION   has a count of its own, set by the skin, the count parameter ("rows.count"),
//                scripts or the model state; it stays within its minimum and maximum.
//   FOREACH      follows one or more other collections and always has as many items as the
//                smallest of them.
//
// Item i of a collection rows is built by the item factory with the parameter item_id = rows[i]
// (a FOREACH also passes rows_item_id = rows[i] for each source rows). When the count grows the
// new items are built in increasing order; when it shrinks, the removed items are all
// disconnected, in increasing order, before the first of them is deleted. The count-changing event
// carries the new count before any item changes; the count-changed event follows once the items
// match it. A change that leaves the count as it is announces nothing.
//
// While a skin loads, each collection builds one precompiled item (rows[]) so that scripts and the
// referenced identifiers see what every item declares; it is discarded before the counts are set.
//
//     CSkinCollection rows("rows");
//     rows.SetItemFactory(new CSkinModelCollectionItemFactory(...)); // owned
//     rows.SetCount(3);                                              // rows[0] .. rows[2]
//
// Every item is a complete private parse of the content: no collection holds more than
// kMaxItemCount items, whatever its skin, a script or a saved state ask for. The items of all the
// collections of one document, nested ones included, also share the document's budget
// (CDocumentBudget): a count change that would take the document beyond it, by its own items or
// by what they build, is refused whole with an Error, and the collection keeps the items it had.
// What an item costs is known from the precompiled item, then from the items built: a change that
// so many items of that cost would take beyond the budget is refused before its first item is
// built, and one that turns out dearer stops as soon as the rest would not fit.
//
// Threads: the thread that drives the skin model; no locks.

#include "appengine/collections/CollectionLog.h"
#include "appengine/parser/DocumentBudget.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/Collection.h"

#include <string>
#include <vector>

namespace Velto::Containers
{
class INamedAttributes;
}

namespace Velto::AppEngine
{

class ISkinCollectionItemFactory;

class CSkinCollectionBase : public virtual DataModel::IConstCollection
{
public:
    static constexpr int kMaxItemCount = 4096;

    // A null name is an anonymous collection (a FOREACH without "id").
    explicit CSkinCollectionBase(const char* name);
    // Deletes every item (both events are announced), then the item factory.
    ~CSkinCollectionBase() override;

    CSkinCollectionBase(const CSkinCollectionBase&) = delete;
    CSkinCollectionBase& operator=(const CSkinCollectionBase&) = delete;

    int GetCount() const override { return m_count; }
    Core::TIArgEventProvider<int>& GetCountChangingEvent() const override { return m_countChanging; }
    Core::IEventProvider& GetCountChangedEvent() const override { return m_countChanged; }
    // Builds the precompiled item once; later calls answer true and build nothing.
    bool Precompile() override;
    // Disconnects every item; the items stay.
    void Disconnect() override;

    // The parameters of item index beyond the item name (index -1: the precompiled item).
    virtual void AddItemAttributes(Containers::INamedAttributes& parameters, int index);
    virtual bool PrecompileSources() { return true; }

    const char* GetName() const { return m_name.GetString(); }
    void SetItemName(const char* name);
    const char* GetItemName() const { return m_itemName.GetString(); }
    // Takes ownership and brings the items to the count. A collection takes one factory: a second
    // one is deleted.
    void SetItemFactory(ISkinCollectionItemFactory* factory);
    ISkinCollectionItemFactory* GetItemFactory() const { return m_factory; }
    // Builds or deletes items until the factory holds as many as the count.
    void UpdateItems();
    void DisconnectPrecompiledItem();
    void DiscardPrecompiledItem();
    bool HasPrecompiledItem() const { return m_hasPrecompiledItem; }

    // Where out-of-range counts are reported.
    void SetLog(CCollectionLog log) { m_log = std::move(log); }
    const CCollectionLog& GetLog() const { return m_log; }

    // Told, with this collection, when it is being destroyed: whoever follows it lets go of it.
    Core::TIArgEventProvider<DataModel::IConstCollection*>& GetDestroyingEvent() { return m_destroying; }

    // The item identifier of item index: name[index].
    static Core::CCharString ItemIdentifier(const char* name, int index);

protected:
    void DisconnectItems(int from, int to);
    // The kind whose limit that many more items of the known cost would go beyond; kKindCount
    // when they fit or the cost is not known yet.
    CDocumentBudget::EKind FindKindBeyond(const CDocumentBudget* budget, int items) const;
    // Takes what the budget gained since `before` as the cost of the item just built.
    void NoteItemCost(const CDocumentBudget::CUse& before, const CDocumentBudget& budget, bool precompiled);
    // The count stays where the items are; the reason goes to the log.
    void RefuseCount(int requested, int kept, const std::string& reason);
    // The items this collection holds of the document's budget; given back once, at the latest
    // when the collection is disconnected.
    bool ChargeItems(CDocumentBudget& budget, int items);
    void ReleaseItems(CDocumentBudget& budget, int items);

    int m_count = 0;

private:
    Core::CCharString m_name;
    Core::CCharString m_itemName;
    ISkinCollectionItemFactory* m_factory = nullptr;
    bool m_precompiled = false;
    bool m_hasPrecompiledItem = false;
    bool m_updating = false;
    bool m_updateAgain = false;
    CDocumentBudget::CUse m_itemCost; // the most one item cost, kind by kind
    bool m_itemCostKnown = false;
    bool m_itemCostPrecompiled = false; // measured on the precompiled item only
    int m_chargedItems = 0;

    mutable Core::TArgEventProvider<int> m_countChanging;
    mutable Core::CEventProvider m_countChanged;
    Core::TArgEventProvider<DataModel::IConstCollection*> m_destroying;
    CCollectionLog m_log;
};

class CSkinCollection : public CSkinCollectionBase, public virtual DataModel::ICollection
{
public:
    explicit CSkinCollection(const char* name) : CSkinCollectionBase(name) {}

    // A count outside the range is brought into it and reported.
    void SetCount(int count) override;

    // The bounds of the count, themselves kept within 0..kMaxItemCount; a minimum above the
    // maximum gives way to it.
    void SetRange(int minCount, int maxCount);
    int GetMinCount() const { return m_minCount; }
    int GetMaxCount() const { return m_maxCount; }
    // Where a count falls in the range.
    int Bound(int count) const;

private:
    int m_minCount = 0;
    int m_maxCount = kMaxItemCount;
};

class CForEachSkinCollection : public CSkinCollectionBase
{
public:
    explicit CForEachSkinCollection(const char* name);
    // Leaves its sources first.
    ~CForEachSkinCollection() override;

    // Disconnects the items and leaves every source.
    void Disconnect() override;
    void AddItemAttributes(Containers::INamedAttributes& parameters, int index) override;
    // Precompiles every source (all of them, also after a failure).
    bool PrecompileSources() override;

    // Follows one more collection under the name the skin gave it, and takes its count at once.
    void AddCollection(const char* name, DataModel::IConstCollection& collection);
    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }

private:
    struct CSource
    {
        Core::CCharString name;
        DataModel::IConstCollection* collection; // borrowed; null once it is gone
    };

    void OnSourceCountChanging(int count);
    void OnSourceChanged();
    void OnSourceDestroying(DataModel::IConstCollection* collection);
    void Leave(DataModel::IConstCollection& collection);
    int SmallestSourceCount() const;

    std::vector<CSource> m_sources;
    Core::TArgCommand<CForEachSkinCollection, int> m_countChangingListener{
        this, &CForEachSkinCollection::OnSourceCountChanging};
    Core::TCommand<CForEachSkinCollection> m_countChangedListener{this,
                                                                  &CForEachSkinCollection::OnSourceChanged};
    Core::TArgCommand<CForEachSkinCollection, DataModel::IConstCollection*> m_destroyingListener{
        this, &CForEachSkinCollection::OnSourceDestroying};
};

} // namespace Velto::AppEngine
