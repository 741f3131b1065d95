#include "appengine/collections/SkinCollection.h"

#include "appengine/collections/SkinCollectionItem.h"
#include "appengine/parser/DocumentBudget.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

#include <algorithm>
#include <climits>
#include <string>

namespace Velto::AppEngine
{

// ---------------------------------------------------------------------------------------------
// CSkinCollectionBase

CSkinCollectionBase::CSkinCollectionBase(const char* name) : m_name(name), m_itemName("item_id") {}

CSkinCollectionBase::~CSkinCollectionBase()
{
    m_count = 0;
    m_destroying.Notify(this);
    // Nested precompiled items live until the precompiled item that holds them goes.
    if (m_hasPrecompiledItem)
    {
        DisconnectPrecompiledItem();
        DiscardPrecompiledItem();
    }
    UpdateItems();
    delete m_factory;
}

Core::CCharString CSkinCollectionBase::ItemIdentifier(const char* name, int index)
{
    std::string text(name != nullptr ? name : "");
    text += '[';
    if (index >= 0)
        text += std::to_string(index);
    text += ']';
    return Core::CCharString(text.c_str());
}

void CSkinCollectionBase::SetItemName(const char* name)
{
    m_itemName = name;
}

void CSkinCollectionBase::AddItemAttributes(Containers::INamedAttributes&, int) {}

void CSkinCollectionBase::SetItemFactory(ISkinCollectionItemFactory* factory)
{
    if (factory == nullptr)
        return;
    if (m_factory != nullptr)
    {
        delete factory;
        return;
    }
    m_factory = factory;
    UpdateItems();
}

void CSkinCollectionBase::UpdateItems()
{
    // While the precompiled item stands in slot 0 the slots do not count items: the items follow
    // the count once it is discarded.
    if (m_factory == nullptr || m_hasPrecompiledItem)
        return;
    // A change requested while items are being built or removed (by an item's own links, or by a
    // listener of the events) is carried out once the running one is complete.
    if (m_updating)
    {
        m_updateAgain = true;
        return;
    }
    m_updating = true;
    do
    {
        m_updateAgain = false;
        const int held = m_factory->GetCount();
        const int count = std::clamp(m_count, 0, kMaxItemCount);
        if (held == count)
            break;
        const int delta = count - held;
        CDocumentBudget* budget = m_factory->GetDocumentBudget();
        if (delta > 0 && budget != nullptr && !ChargeItems(*budget, delta))
        {
            RefuseCount(count, held, budget->DescribeLimit(CDocumentBudget::kItems));
            break;
        }
        // A change whose items cost more than the document has left is refused before any is built.
        if (const CDocumentBudget::EKind beyond = FindKindBeyond(budget, delta);
            beyond != CDocumentBudget::kKindCount)
        {
            ReleaseItems(*budget, delta);
            RefuseCount(count, held, budget->DescribeLimit(beyond));
            break;
        }
        const int refusals = budget != nullptr ? budget->GetRefusalCount() : 0;
        CDocumentBudget::EKind foreseen = CDocumentBudget::kKindCount;
        m_countChanging.Notify(count);
        m_factory->BeginUpdate(delta);
        if (delta > 0)
        {
            for (int i = held; i < count && (budget == nullptr || budget->GetRefusalCount() == refusals) &&
                               foreseen == CDocumentBudget::kKindCount;
                 ++i)
            {
                Containers::CNamedAttributes parameters;
                parameters.SetValue(m_itemName.GetString(),
                                    ItemIdentifier(m_name.GetString(), i).GetString());
                AddItemAttributes(parameters, i);
                const CDocumentBudget::CUse before =
                    budget != nullptr ? budget->GetUse() : CDocumentBudget::CUse();
                // A failed item is stored all the same; its messages went to the collection's log.
                m_factory->CreateItem(i, parameters);
                if (budget != nullptr)
                {
                    NoteItemCost(before, *budget, false);
                    foreseen = FindKindBeyond(budget, count - i - 1);
                }
            }
        }
        else
        {
            DisconnectItems(count, held);
            for (int i = held; i-- > count;)
                m_factory->DeleteItem(i);
            if (budget != nullptr)
                ReleaseItems(*budget, -delta);
        }
        m_factory->EndUpdate(delta);
        m_countChanged.Notify();
        // What the new items built went beyond the budget (their elements, or the items of
        // collections inside them), or the rest of them would have: the whole change is taken
        // back, so that no part of it stays.
        if (delta > 0 && budget != nullptr &&
            (budget->GetRefusalCount() != refusals || foreseen != CDocumentBudget::kKindCount))
        {
            RefuseCount(count, held,
                        budget->DescribeLimit(
                            foreseen != CDocumentBudget::kKindCount ? foreseen : budget->GetLastRefused()));
            m_updateAgain = true;
        }
    } while (m_updateAgain);
    m_updating = false;
}

CDocumentBudget::EKind CSkinCollectionBase::FindKindBeyond(const CDocumentBudget* budget, int items) const
{
    if (budget == nullptr || !m_itemCostKnown || items <= 0)
        return CDocumentBudget::kKindCount;
    return budget->FindKindBeyond(m_itemCost, items);
}

void CSkinCollectionBase::NoteItemCost(const CDocumentBudget::CUse& before, const CDocumentBudget& budget,
                                       bool precompiled)
{
    CDocumentBudget::CUse cost;
    for (int kind = 0; kind < CDocumentBudget::kKindCount; ++kind)
        cost.amount[kind] = std::max<std::int64_t>(0, budget.GetUse().amount[kind] - before.amount[kind]);
    // A real item tells what items cost better than the precompiled one, which builds what every
    // item declares but not what their counts make.
    if (!precompiled && m_itemCostPrecompiled)
    {
        m_itemCost = cost;
        m_itemCostPrecompiled = false;
    }
    else if (!m_itemCostKnown)
    {
        m_itemCost = cost;
        m_itemCostPrecompiled = precompiled;
    }
    else if (!precompiled || m_itemCostPrecompiled)
    {
        for (int kind = 0; kind < CDocumentBudget::kKindCount; ++kind)
            m_itemCost.amount[kind] = std::max(m_itemCost.amount[kind], cost.amount[kind]);
    }
    m_itemCostKnown = true;
}

void CSkinCollectionBase::RefuseCount(int requested, int kept, const std::string& reason)
{
    m_count = kept;
    const std::string text = std::string("Collection '") + GetName() + "': a count of " + std::to_string(requested) +
                             " is refused, " + reason + "; the count stays " + std::to_string(kept) + ".";
    m_log.Log(Core::kSeverityError, text.c_str());
}

void CSkinCollectionBase::DisconnectItems(int from, int to)
{
    if (m_factory == nullptr)
        return;
    // Newest first: what an item put into the containers it shares with the others sits after
    // what the items before it put there, and so leaves from the end.
    for (int i = std::min(to, m_factory->GetCount()); i-- > std::max(from, 0);)
        if (ISkinCollectionItem* item = m_factory->GetItem(i))
            item->Disconnect();
}

void CSkinCollectionBase::Disconnect()
{
    if (m_factory == nullptr)
        return;
    // A change of no items: the factory holds the layout of the items' container while they all go.
    m_factory->BeginUpdate(0);
    DisconnectItems(0, m_factory->GetCount());
    m_factory->EndUpdate(0);
    // Disconnected, the items are gone for the document, however long what ran from them keeps
    // them (RetiredItems.h).
    if (CDocumentBudget* budget = m_factory->GetDocumentBudget())
        ReleaseItems(*budget, m_chargedItems);
}

bool CSkinCollectionBase::ChargeItems(CDocumentBudget& budget, int items)
{
    if (!budget.Charge(CDocumentBudget::kItems, items))
        return false;
    m_chargedItems += items;
    return true;
}

void CSkinCollectionBase::ReleaseItems(CDocumentBudget& budget, int items)
{
    const int released = std::min(items, m_chargedItems);
    if (released <= 0)
        return;
    budget.Release(CDocumentBudget::kItems, released);
    m_chargedItems -= released;
}

bool CSkinCollectionBase::Precompile()
{
    if (m_precompiled)
        return true;
    m_precompiled = true;
    const bool sources = PrecompileSources();
    // Without a factory (a document that ended inside the content) or with items already built,
    // there is no slot for the precompiled item.
    if (m_factory == nullptr || m_factory->GetCount() != 0)
        return sources;
    CDocumentBudget* budget = m_factory->GetDocumentBudget();
    if (budget != nullptr && !ChargeItems(*budget, 1))
    {
        m_log.Log(Core::kSeverityError, (std::string("Collection '") + GetName() + "': its items are refused, " +
                                         budget->DescribeLimit(CDocumentBudget::kItems) + ".")
                                            .c_str());
        return false;
    }
    Containers::CNamedAttributes parameters;
    parameters.SetValue(m_itemName.GetString(), ItemIdentifier(m_name.GetString(), -1).GetString());
    AddItemAttributes(parameters, -1);
    m_factory->BeginUpdate(1);
    const CDocumentBudget::CUse before = budget != nullptr ? budget->GetUse() : CDocumentBudget::CUse();
    const bool built = m_factory->CreatePrecompiledItem(0, parameters);
    if (budget != nullptr)
        NoteItemCost(before, *budget, true);
    m_hasPrecompiledItem = true;
    m_factory->EndUpdate(1);
    return built && sources;
}

void CSkinCollectionBase::DisconnectPrecompiledItem()
{
    if (m_hasPrecompiledItem && m_factory != nullptr)
        if (ISkinCollectionItem* item = m_factory->GetItem(0))
            item->Disconnect();
}

void CSkinCollectionBase::DiscardPrecompiledItem()
{
    const bool had = m_hasPrecompiledItem;
    m_precompiled = false;
    m_hasPrecompiledItem = false;
    if (!had || m_factory == nullptr)
        return;
    m_factory->BeginUpdate(-1);
    m_factory->DeleteItem(0);
    m_factory->EndUpdate(-1);
    if (CDocumentBudget* budget = m_factory->GetDocumentBudget())
        ReleaseItems(*budget, 1);
    UpdateItems();
}

// ---------------------------------------------------------------------------------------------
// CSkinCollection

void CSkinCollection::SetRange(int minCount, int maxCount)
{
    m_maxCount = std::clamp(maxCount, 0, kMaxItemCount);
    m_minCount = std::clamp(minCount, 0, m_maxCount);
}

int CSkinCollection::Bound(int count) const
{
    return std::clamp(count, m_minCount, m_maxCount);
}

void CSkinCollection::SetCount(int count)
{
    const int bounded = Bound(count);
    if (bounded != count)
    {
        const std::string text = std::string("Collection '") + GetName() + "': count " +
                                 std::to_string(count) + " is outside " + std::to_string(m_minCount) + ".." +
                                 std::to_string(m_maxCount) + ", " + std::to_string(bounded) + " is used.";
        GetLog().Log(Core::kSeverityError, text.c_str());
    }
    m_count = bounded;
    UpdateItems();
}

// ---------------------------------------------------------------------------------------------
// CForEachSkinCollection

CForEachSkinCollection::CForEachSkinCollection(const char* name) : CSkinCollectionBase(name) {}

CForEachSkinCollection::~CForEachSkinCollection()
{
    CForEachSkinCollection::Disconnect();
}

void CForEachSkinCollection::Leave(DataModel::IConstCollection& collection)
{
    collection.GetCountChangingEvent().DetachListener(&m_countChangingListener);
    collection.GetCountChangedEvent().DetachListener(&m_countChangedListener);
    if (auto* skin = dynamic_cast<CSkinCollectionBase*>(&collection))
        skin->GetDestroyingEvent().DetachListener(&m_destroyingListener);
}

void CForEachSkinCollection::Disconnect()
{
    CSkinCollectionBase::Disconnect();
    for (CSource& source : m_sources)
        if (source.collection != nullptr)
            Leave(*source.collection);
    m_sources.clear();
}

void CForEachSkinCollection::AddItemAttributes(Containers::INamedAttributes& parameters, int index)
{
    const std::string suffix = std::string("_") + GetItemName();
    for (const CSource& source : m_sources)
        parameters.SetValue((std::string(source.name.GetString()) + suffix).c_str(),
                            ItemIdentifier(source.name.GetString(), index).GetString());
}

bool CForEachSkinCollection::PrecompileSources()
{
    bool result = true;
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].collection != nullptr)
            result = m_sources[i].collection->Precompile() && result;
    return result;
}

void CForEachSkinCollection::AddCollection(const char* name, DataModel::IConstCollection& collection)
{
    m_sources.push_back(CSource{Core::CCharString(name), &collection});
    collection.GetCountChangedEvent().AddListener(m_countChangedListener);
    collection.GetCountChangingEvent().AddListener(m_countChangingListener);
    if (auto* skin = dynamic_cast<CSkinCollectionBase*>(&collection))
        skin->GetDestroyingEvent().AddListener(m_destroyingListener);
    m_count = SmallestSourceCount();
    UpdateItems();
}

int CForEachSkinCollection::SmallestSourceCount() const
{
    if (m_sources.empty())
        return 0;
    int smallest = INT_MAX;
    for (const CSource& source : m_sources)
        smallest = std::min(smallest, source.collection != nullptr ? source.collection->GetCount() : 0);
    return std::max(smallest, 0);
}

// Items that use objects of the source's disappearing items stop using them before those
// objects are destroyed; they are deleted once the source has finished.
void CForEachSkinCollection::OnSourceCountChanging(int count)
{
    if (GetItemFactory() != nullptr && count < m_count)
        DisconnectItems(std::max(count, 0), m_count);
}

void CForEachSkinCollection::OnSourceChanged()
{
    m_count = SmallestSourceCount();
    UpdateItems();
}

// A source destroyed before this collection (it lived in an item that went) counts as empty from
// then on.
void CForEachSkinCollection::OnSourceDestroying(DataModel::IConstCollection* collection)
{
    bool found = false;
    for (CSource& source : m_sources)
        if (source.collection == collection && collection != nullptr)
        {
            if (!found)
                Leave(*collection);
            source.collection = nullptr;
            found = true;
        }
    if (!found)
        return;
    m_count = SmallestSourceCount();
    UpdateItems();
}

} // namespace Velto::AppEngine
