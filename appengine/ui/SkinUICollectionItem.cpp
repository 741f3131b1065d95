/*
 * Builds, replaces and removes the items of a collection by replaying its recorded content once
 * per item. The factory keeps the reader state, folders and budget it got at construction, and
 * Build hands them to a fresh parser and element handler for each item. A change of count runs as
 * BeginUpdate, then CreateItem or DeleteItem per slot, then EndUpdate with the same delta: the
 * first adds slots, the last takes them away. Each finished build writes the starting point of the
 * next slot, so new items have to be created in ascending order.
 */
#include "appengine/ui/SkinUICollectionItem.h"

#include "appengine/model/SkinLoading.h"
#include "appengine/parser/ParsedTemplate.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/parser/SkinParserPublicState.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/LayoutInterfaces.h"

#include <algorithm>

namespace Velto::AppEngine
{

// ---------------------------------------------------------------------------------------------
// CSkinUICollectionItem

CSkinUICollectionItem::CSkinUICollectionItem(ISkinUI& parent)
    : m_data(parent.GetSkinModel().GetTimerProvider(), parent.GetSkinModel().GetThreadInvoker(), nullptr),
      m_parent(parent)
{
    m_data.GetModel().SetSkinActivity(parent.GetSkinModel().GetSkinActivity());
    m_parent.AddCapture(m_data);
}

CSkinUICollectionItem::~CSkinUICollectionItem()
{
    // The item may have been disconnected before now. The capture and budget steps then do
    // nothing, since m_capturing is false and m_budget is null, so the budget gets its share back
    // only once.
    Disconnect();
    m_data.Release();
}

void CSkinUICollectionItem::HoldBudget(std::shared_ptr<CDocumentBudget> budget, const CDocumentBudget::CUse& use)
{
    m_budget = std::move(budget);
    m_use = use;
}

void CSkinUICollectionItem::Disconnect()
{
    if (m_capturing)
    {
        m_parent.RemoveCapture(m_data);
        m_capturing = false;
    }
    UnshareObjects(m_parent.GetSkinModel(), m_data.GetSkinModel());
    m_data.Disconnect();
    // A disconnected item is gone for the document, whenever it is destroyed (RetiredItems.h).
    if (m_budget)
        m_budget->Release(m_use);
    m_budget.reset();
}

// ---------------------------------------------------------------------------------------------
// CSkinUICollectionItemFactory

CSkinUICollectionItemFactory::CSkinUICollectionItemFactory(ISkinUI* parent, IParsedTemplate* content,
                                                           GUI::CResourcesManager* resources,
                                                           const CSkinUIElementsHandler::CHandlerState& placement,
                                                           const Serialization::ISerializable& parserState)
    : m_parent(parent), m_content(content), m_resources(resources)
{
    // With no items there is already one placement, so GetEnclosingCell can take front() without a
    // check.
    m_placements.push_back(placement);
    parserState.SerializeTo(m_parserState);
    // These four are taken from the live parser, not from the saved state. With another kind of
    // state the folder lists stay empty and the budget is made below.
    if (const auto* state = dynamic_cast<const CSkinParser::CPublicState*>(&parserState))
    {
        m_budget = state->GetParser().GetDocumentBudget();
        m_skinFolders = state->GetParser().GetSkinFolders();
        m_userDataFolders = state->GetParser().GetUserDataFolders();
        m_chosenFiles = state->GetParser().GetChosenFiles();
    }
    if (!m_budget)
        m_budget = std::make_shared<CDocumentBudget>();
}

CSkinUICollectionItemFactory::~CSkinUICollectionItemFactory()
{
    if (m_loadingHandler != nullptr)
        m_loadingHandler->ForgetItemFactory(this);
    // Newest first: a later item's cells sit after an earlier one's.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        delete *it;
}

void CSkinUICollectionItemFactory::BeginUpdate(int delta)
{
    if (Layout::ILayoutCell* cell = GetEnclosingCell())
    {
        // One saved flag serves one update at a time: a second BeginUpdate before EndUpdate would
        // save the switched-off value, and the layout would stay off afterwards.
        m_savedAutoLayout = cell->IsAutoLayout();
        cell->SetAutoLayout(false);
    }
    if (delta >= 1)
    {
        // With 2 items and a delta of 3, the placements go from 3 to 6 and the slots from 2 to 5.
        // The added placements are only copies of the last one until Build, after item i, fills in
        // entry i + 1.
        m_placements.resize(m_placements.size() + static_cast<std::size_t>(delta), m_placements.back());
        m_items.resize(m_items.size() + static_cast<std::size_t>(delta), nullptr);
    }
}

void CSkinUICollectionItemFactory::EndUpdate(int delta)
{
    if (delta < 0)
    {
        // The delta is clamped to what exists: 2 slots and a delta of -5 remove 2. With 5 slots
        // and 2 removed, the loop below retires slot 4, then slot 3. A slot that DeleteItem has
        // already emptied passes null to Retire.
        const std::size_t removed = std::min(m_items.size(), static_cast<std::size_t>(-static_cast<long>(delta)));
        // Slots the collection did not empty.
        for (std::size_t i = m_items.size(); i-- > m_items.size() - removed;)
            m_retired.Retire(m_items[i], m_parent != nullptr ? m_parent->GetSkinModel().GetThreadInvoker() : nullptr);
        m_items.resize(m_items.size() - removed);
        m_placements.resize(m_items.size() + 1, m_placements.front());
    }
    // Lays the enclosing cell out once for the whole change when its layout was on.
    if (Layout::ILayoutCell* cell = GetEnclosingCell())
        cell->SetAutoLayout(m_savedAutoLayout);
}

bool CSkinUICollectionItemFactory::CreateItem(int index, const Containers::IConstNamedAttributes& parameters)
{
    return Build(index, parameters, false);
}

bool CSkinUICollectionItemFactory::CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters)
{
    return Build(index, parameters, true);
}

void CSkinUICollectionItemFactory::DeleteItem(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    // A reference, so that clearing it below empties the slot itself. The slot and its placement
    // stay, which lets Build fill the same index again at the same position; only EndUpdate lowers
    // the count.
    CSkinUICollectionItem*& item = m_items[static_cast<std::size_t>(index)];
    // Widgets still waiting for their window must not be opened once they are gone.
    if (item != nullptr && m_openList != nullptr)
        item->GetSkinData().RemoveOpenCommands(*m_openList);
    m_retired.Retire(item, m_parent != nullptr ? m_parent->GetSkinModel().GetThreadInvoker() : nullptr);
    item = nullptr;
}

ISkinCollectionItem* CSkinUICollectionItemFactory::GetItem(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

bool CSkinUICollectionItemFactory::Build(int index, const Containers::IConstNamedAttributes& parameters,
                                         bool precompiled)
{
    if (m_parent == nullptr || index < 0 || index >= GetCount())
        return false;
    const auto slot = static_cast<std::size_t>(index);
    DeleteItem(index);

    auto item = std::make_unique<CSkinUICollectionItem>(*m_parent);
    CoreUtilities::CMemMessageLog log;
    {
        CSkinParser parser(&log);
        {
            std::unique_ptr<Serialization::ISerializable> state(parser.CreatePublicState(CSkinParser::kStateFiles));
            state->DeSerializeFrom(m_parserState);
        }
        // Every item is given the same budget object, so what the items use adds up instead of
        // starting anew for each.
        parser.SetDocumentBudget(m_budget);
        parser.SetSkinFolders(m_skinFolders);
        parser.SetUserDataFolders(m_userDataFolders);
        parser.SetChosenFiles(m_chosenFiles);
        CSkinUIElementsHandler handler(&log, &parser, &item->GetSkinData(), m_resources, m_parent);
        if (!precompiled && m_openList != nullptr)
            handler.PushOpenList(m_openList);
        const CSkinUIElementsHandler::CHandlerState& placement = m_placements[slot];
        // An item that starts a group goes first in it, before what the skin wrote after the
        // collection.
        if (placement.rootContainerInsertionPoint == nullptr)
            if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(placement.rootContainer))
                group->SetInsertAfter(nullptr);
        handler.RestoreState(placement);
        // The enclosing cell is laid out once the whole count change is in (EndUpdate).
        handler.SetEnableLayout(false);
        Containers::CNamedAttributes none;
        handler.ReadRootAttributes(none, precompiled);
        if (m_content)
        {
            std::unique_ptr<IParsedTemplateInstance> instance(m_content->CreateInstance(parameters, &parser));
            if (instance)
                instance->Continue();
        }
        handler.Build();
        // The next item goes on where this one stopped.
        if (slot + 1 < m_placements.size())
            m_placements[slot + 1] = handler.GetState();
        if (!precompiled && m_openList != nullptr)
            handler.PopOpenList();
        // Read inside this block, while the parser that gives access to the account still exists.
        item->HoldBudget(m_budget, parser.GetBudgetAccount()->GetUse());
    }
    // The item goes into its slot even when errors were logged: the caller gets false, and
    // whatever was built stays there until it is deleted or rebuilt.
    m_items[slot] = item.release();

    const bool failed = log.GetMessageCount(Core::kSeverityError) > 0;
    // With one warning and no error, an ordinary item returns true without a report, while a
    // precompiled one shows the report and still returns true. One error shows the report and
    // returns false for both.
    if (failed || (precompiled && log.GetMessageCount(Core::kSeverityWarning) > 0))
        ShowSkinLoadingReport(log, nullptr, true, false, nullptr);
    return !failed;
}

} // namespace Velto::AppEngine
