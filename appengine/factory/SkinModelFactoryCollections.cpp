// The COLLECTION and FOREACH elements of the build pass. Their content is recorded, not built:
// the end element hands the recording to an item factory, which replays it once per item.

#include "appengine/collections/SkinCollection.h"
#include "appengine/collections/SkinModelCollectionItem.h"
#include "appengine/factory/CapturedValueAdapters.h"
#include "appengine/factory/ConnectByRefWithIdCommand.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"

#include <algorithm>
#include <climits>
#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;

namespace
{

// Fills in the description of a count parameter, an integer within the given limits. COLLECTION
// passes its own range, while FOREACH passes zero up to the limit on items.
void DescribeCount(DataModel::Objects::CParamInfo& description, const std::string& name, int min, int max,
                   int value)
{
    description.SetName(name.c_str());
    description.SetType(DataModel::Objects::kParamTypeInteger);
    description.SetMin(min);
    description.SetMax(max);
    description.SetDefault(value);
}

} // namespace

// Makes the collection, hands it to the model and leaves it pending, so that the end element can
// give it its item factory. The count is not set here but queued as a command, because that
// factory is made only once the content has been recorded.
bool CSkinModelFactory::OnCollectionStart(const IConstNamedAttributes& a)
{
    // First, whatever follows: a refused element must still not have its content built.
    m_parser->StartContentRecording(nullptr);
    const char* id = RequiredId(a, "collection");
    if (id == nullptr)
        return false;

    auto* collection = new CSkinCollection(id);
    // Setting one pending pointer clears the other, so an end element cannot pick up a collection
    // of the other kind.
    m_pendingCollection = collection;
    m_pendingForEach = nullptr;
    if (const char* itemName = a.GetValue("item_name"))
        collection->SetItemName(itemName);
    collection->SetLog(MakeCollectionLog(m_model));
    // The model owns the collection from here on. The pointers kept below and in the queued
    // commands are only borrowed.
    m_model->AddCollection(id, collection, nullptr, Core::kOwned);

    const std::string countName = std::string(id) + ".count";
    if (AttributeEquals(a, "persistent", "true"))
        AddPersistentId(id);
    // Exposing a collection publishes two ids: "list" gives both "list" and "list.count".
    if (AttributeEquals(a, "exposed", "true"))
    {
        m_exposedIds->Add(id);
        m_exposedIds->Add(countName.c_str());
    }

    // The count the element asks for is "count" raised to "min_count", then lowered to "max_count"
    // (no maximum: any); what lies beyond the limit on items is refused with an error.
    constexpr int kLimit = CSkinCollectionBase::kMaxItemCount;
    // With min_count 3 and max_count 10, a count of 2 becomes 3 and a count of 12 becomes 10. The
    // maximum is applied last, so it wins over a larger minimum: count 0, minimum 5, maximum 3
    // gives 3.
    const int count = GetIntAttribute(a, "count", 0);
    const int minCount = GetIntAttribute(a, "min_count", 0);
    const int maxCount = GetIntAttribute(a, "max_count", INT_MAX);
    // A missing max_count reads as INT_MAX and is not an error in itself, but a written one above
    // the limit is reported even when the count is small. The message does not end the handler or
    // change its result.
    if (std::min(std::max(count, minCount), maxCount) > kLimit || (maxCount > kLimit && maxCount != INT_MAX))
        Log(Core::kSeverityError, std::string("Collection '") + id + "': a collection holds at most " +
                                      std::to_string(kLimit) + " items.");
    // The range has to be in place before Bound is asked for the first count. The parameter
    // description below reads its limits back from the collection, not from the attributes.
    collection->SetRange(minCount, maxCount);
    const int initial = collection->Bound(count);

    bool result = true;
    if (IsReferenced(countName))
    {
        // The count becomes a parameter only when something refers to it. The adapter is given the
        // change event of the collection as well as its getter and setter.
        auto* adapter = new DataModel::CCountAdapter(collection, &Containers::IConstCount::GetCount,
                                                     &Containers::ICount::SetCount, nullptr, nullptr,
                                                     &collection->GetCountChangedEvent());
        DescribeCount(adapter->GetDescription(), countName, collection->GetMinCount(),
                      collection->GetMaxCount(), initial);
        // A failure here is kept for the return value only. The collection is still queued for the
        // steps below.
        result = m_model->AddWrappedParam(countName.c_str(), adapter, m_referencedIds, Core::kOwned);
    }

    m_precompileCollections.push_back(collection);
    using CSetCount = Core::TArgCommand<CSkinCollection, int>;
    m_countCommands.emplace_back(
        new Core::TArgCommandWrapper<CSetCount>(CSetCount(collection, &CSkinCollection::SetCount), initial));
    return result;
}

// Works like OnCollectionStart, but the items come from other collections, so there is no count to
// read or to queue. Without collection_id nothing is created, though the recording has already
// begun and the end element still has to stop it.
bool CSkinModelFactory::OnForEachStart(const IConstNamedAttributes& a)
{
    m_parser->StartContentRecording(nullptr);
    const char* sources = a.GetValue("collection_id");
    if (sources == nullptr)
    {
        Log(Core::kSeverityError, "Cannot create \"foreach\" collection, collection_id field is empty.");
        return false;
    }

    const char* id = a.GetValue("id");
    // An id that is present but empty counts as anonymous, just like a missing one.
    const bool named = id != nullptr && *id != '\0';
    auto* collection = new CForEachSkinCollection(id);
    m_pendingForEach = collection;
    m_pendingCollection = nullptr;
    if (const char* itemName = a.GetValue("item_name"))
        collection->SetItemName(itemName);
    collection->SetLog(MakeCollectionLog(m_model));
    // An anonymous FOREACH cannot be found, but goes with the model all the same.
    if (named)
        m_model->AddConstCollection(id, collection, nullptr, Core::kOwned);
    else
        m_model->AddDisconnectable(collection, Core::kOwned);

    bool result = true;
    // An anonymous FOREACH has no count parameter: every one of them would be named ".count".
    if (named)
    {
        const std::string countName = std::string(id) + ".count";
        if (AttributeEquals(a, "exposed", "true"))
            m_exposedIds->Add(countName.c_str());
        if (IsReferenced(countName))
        {
            // This count can be read but not set, so the adapter takes no setter and is added as a
            // const parameter.
            auto* adapter = new DataModel::CConstCountAdapter(collection, &Containers::IConstCount::GetCount,
                                                              &collection->GetCountChangedEvent());
            DescribeCount(adapter->GetDescription(), countName, 0, CSkinCollectionBase::kMaxItemCount,
                          collection->GetCount());
            result = m_model->AddWrappedConstParam(countName.c_str(), adapter, m_referencedIds, Core::kOwned);
        }
    }

    // One command is queued for each source named in collection_id, so two names give two
    // AddCollection calls. They go to the pre-link queue and are not run here.
    for (const std::string& piece : SplitList(sources))
        m_preLinkCommands.emplace_back(
            new TConnectByRefWithIdCommand<CForEachSkinCollection, DataModel::IConstCollection>(
                m_objects, collection, &CForEachSkinCollection::AddCollection, piece.c_str()));
    m_precompileCollections.push_back(collection);
    return result;
}

bool CSkinModelFactory::OnCollectionEnd()
{
    return EndCollectionContent(false);
}

bool CSkinModelFactory::OnForEachEnd()
{
    return EndCollectionContent(true);
}

// Turns the recording into an item factory and gives it to the pending collection. It also runs
// after a refused start element, since the recording begun there must be stopped; a null recording
// leaves nothing to replay and is not a failure.
bool CSkinModelFactory::EndCollectionContent(bool forEach)
{
    std::unique_ptr<IParsedTemplate> content(m_parser->StopContentRecording(nullptr));
    if (!content)
        return true;
    // Items of a collection nested in an item publish where that item publishes.
    ISkinModel* parent = m_outerModel != nullptr ? m_outerModel : m_model;
    // The state is passed by reference and destroyed when this function returns, so it is
    // available to the factory only during its construction.
    std::unique_ptr<Serialization::ISerializable> state(
        m_parser->CreatePublicState(CSkinParser::kStateFiles));
    // Ownership of the recording passes to the factory with release(). The factory then belongs to
    // whichever setter is called below.
    auto* factory = new CSkinModelCollectionItemFactory(parent, content.release(), *state);
    factory->SetLog(MakeCollectionLog(parent));
    return forEach ? SetForEachItemFactory(factory) : SetCollectionItemFactory(factory);
}

// Takes ownership of the factory in both cases: it goes to the pending collection, or is deleted
// when the start element left none.
bool CSkinModelFactory::SetCollectionItemFactory(ISkinCollectionItemFactory* factory)
{
    CSkinCollection* pending = m_pendingCollection;
    // Cleared at once, so that a later end element cannot give a second factory to the same
    // collection.
    m_pendingCollection = nullptr;
    if (pending != nullptr)
        pending->SetItemFactory(factory);
    else
        delete factory;
    return true;
}

// The FOREACH counterpart of SetCollectionItemFactory, with the same ownership rule.
bool CSkinModelFactory::SetForEachItemFactory(ISkinCollectionItemFactory* factory)
{
    CForEachSkinCollection* pending = m_pendingForEach;
    m_pendingForEach = nullptr;
    if (pending != nullptr)
        pending->SetItemFactory(factory);
    else
        delete factory;
    return true;
}

} // namespace Velto::AppEngine
