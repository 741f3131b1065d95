/*
 * Builds the items of a model collection by replaying recorded content into a private skin model
 * for each, and undoes that when an item goes. The factory saves the reader's state once; a build
 * restores it into a fresh parser, replays the content, notes the budget taken and fills the
 * item's slot. BeginUpdate must add slots before items are created in them, and EndUpdate drops
 * slots from the end. Items taken out by DeleteItem or EndUpdate go through the retired list.
 */
#include "appengine/collections/SkinModelCollectionItem.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinLoading.h"
#include "appengine/parser/ParsedTemplate.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/parser/SkinParserPublicState.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

namespace Velto::AppEngine
{

// ---------------------------------------------------------------------------------------------
// CSkinModelCollectionItem

CSkinModelCollectionItem::CSkinModelCollectionItem(ISkinModel& parent)
    : m_parent(parent),
      m_model(parent.GetTimerProvider(), parent.GetThreadInvoker(), parent.GetObjects().GetMessageLog())
{
    m_model.SetSkinActivity(parent.GetSkinActivity());
}

CSkinModelCollectionItem::~CSkinModelCollectionItem()
{
    Disconnect();
}

void CSkinModelCollectionItem::HoldBudget(std::shared_ptr<CDocumentBudget> budget, const CDocumentBudget::CUse& use)
{
    m_budget = std::move(budget);
    m_use = use;
}

// Runs when called directly and again from the destructor. Resetting the budget pointer at the end
// means a second call finds nothing to release, so the same use is not given back twice.
void CSkinModelCollectionItem::Disconnect()
{
    UnshareObjects(m_parent, m_model);
    m_model.DisconnectObjects();
    // A disconnected item is gone for the document, whenever it is destroyed (RetiredItems.h).
    if (m_budget)
        m_budget->Release(m_use);
    m_budget.reset();
}

// ---------------------------------------------------------------------------------------------
// CSkinModelCollectionItemFactory

CSkinModelCollectionItemFactory::CSkinModelCollectionItemFactory(
    ISkinModel* parent, IParsedTemplate* content, const Serialization::ISerializable& parserState)
    : m_parent(parent), m_content(content)
{
    parserState.SerializeTo(m_parserState);
    if (const auto* state = dynamic_cast<const CSkinParser::CPublicState*>(&parserState))
    {
        m_budget = state->GetParser().GetDocumentBudget();
        m_skinFolders = state->GetParser().GetSkinFolders();
        m_userDataFolders = state->GetParser().GetUserDataFolders();
        m_chosenFiles = state->GetParser().GetChosenFiles();
    }
    // Without a reader's budget the factory makes its own, which its items then share.
    if (!m_budget)
        m_budget = std::make_shared<CDocumentBudget>();
}

CSkinModelCollectionItemFactory::~CSkinModelCollectionItemFactory()
{
    for (ISkinCollectionItem* item : m_items)
        delete item;
}

void CSkinModelCollectionItemFactory::Retire(ISkinCollectionItem* item)
{
    m_retired.Retire(item, m_parent != nullptr ? m_parent->GetThreadInvoker() : nullptr);
}

void CSkinModelCollectionItemFactory::BeginUpdate(int delta)
{
    if (delta >= 1)
        m_items.resize(m_items.size() + static_cast<std::size_t>(delta), nullptr);
}

void CSkinModelCollectionItemFactory::EndUpdate(int delta)
{
    if (delta >= 0)
        return;
    // With five slots and a delta of -2, removed is 2 and slots 3 and 4 are retired. The minimum
    // keeps a delta larger than the count from pushing the start index below zero.
    const std::size_t removed = std::min(m_items.size(), static_cast<std::size_t>(-static_cast<long>(delta)));
    for (std::size_t i = m_items.size() - removed; i < m_items.size(); ++i)
        Retire(m_items[i]); // a slot the collection did not empty
    m_items.resize(m_items.size() - removed);
}

bool CSkinModelCollectionItemFactory::CreateItem(int index,
                                                 const Containers::IConstNamedAttributes& parameters)
{
    return Build(index, parameters, false);
}

bool CSkinModelCollectionItemFactory::CreatePrecompiledItem(
    int index, const Containers::IConstNamedAttributes& parameters)
{
    return Build(index, parameters, true);
}

void CSkinModelCollectionItemFactory::DeleteItem(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    Retire(m_items[static_cast<std::size_t>(index)]);
    // The slot stays, empty, so the indexes of later items do not shift; EndUpdate is what
    // shortens the list.
    m_items[static_cast<std::size_t>(index)] = nullptr;
}

ISkinCollectionItem* CSkinModelCollectionItemFactory::GetItem(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

// A missing parent or a bad index returns false with nothing stored. After that point false only
// means that an error was logged, and the item is already in its slot.
bool CSkinModelCollectionItemFactory::Build(int index, const Containers::IConstNamedAttributes& parameters,
                                            bool dynamic)
{
    if (m_parent == nullptr || index < 0 || index >= GetCount())
        return false;
    auto item = std::make_unique<CSkinModelCollectionItem>(*m_parent);
    CoreUtilities::CMemMessageLog log;
    {
        // Parser and factory live only in this block: they point at the log and the item's model,
        // and are gone before the item is stored.
        CSkinParser parser(&log);
        {
            std::unique_ptr<Serialization::ISerializable> state(
                parser.CreatePublicState(CSkinParser::kStateFiles));
            state->DeSerializeFrom(m_parserState);
        }
        parser.SetDocumentBudget(m_budget);
        parser.SetSkinFolders(m_skinFolders);
        parser.SetUserDataFolders(m_userDataFolders);
        parser.SetChosenFiles(m_chosenFiles);
        CSkinModelFactory factory(&log, &parser, &item->GetModel(), m_parent);
        Containers::CNamedAttributes none;
        // The root attributes come from an empty set; the dynamic flag is the only difference
        // between CreateItem and CreatePrecompiledItem.
        factory.ReadRootAttributes(none, dynamic);
        if (m_content)
        {
            std::unique_ptr<IParsedTemplateInstance> instance(m_content->CreateInstance(parameters, &parser));
            if (instance)
                instance->Continue();
        }
        factory.OnModelEnd();
        // The use is read after OnModelEnd, so it covers the whole build, and while the parser
        // that gives the account still exists.
        item->HoldBudget(m_budget, parser.GetBudgetAccount()->GetUse());
    }
    delete m_items[static_cast<std::size_t>(index)];
    m_items[static_cast<std::size_t>(index)] = item.release();

    // The item's own log goes with its build: what the user must see goes on to the collection's.
    bool failed = false;
    // Lower severities are dropped. A log with one warning and one plain message passes on the
    // warning and the result stays true; a single error makes it false.
    for (int i = 0; i < log.GetEntryCount(); ++i)
    {
        const CoreUtilities::CMemMessageLog::CEntry* entry = log.GetEntry(i);
        if (entry->GetSeverity() == Core::kSeverityError)
            failed = true;
        if (entry->GetSeverity() == Core::kSeverityError || entry->GetSeverity() == Core::kSeverityWarning)
            if (Core::IMessageLog* enclosing = m_log.Get())
                enclosing->Log(entry->GetSeverity(), entry->GetText(), entry->GetLevel());
    }
    return !failed;
}

} // namespace Velto::AppEngine
