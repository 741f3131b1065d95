/*
 * Takes a snapshot of the values in an object dictionary and puts it back later. StoreValues
 * copies the values into one name-sorted list per kind, SerializeTo and DeSerializeFrom carry
 * these lists through a data stream, and ApplyValues looks each name up again and sets the object
 * it finds. Groups are held as nested states, so storing, applying and streaming repeat themselves
 * per group level, with a depth limit on storing and reading. When applying, collection sizes come
 * first, then groups, then the reset of objects the state does not mention, and last the values.
 */
#include "datamodel/ModelState.h"

#include "core/MessageLog.h"
#include "core/StringHash.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ModelObjectValue.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "serialization/ContainerSerializers.h"

#include <boost/unordered_set.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Velto::AppEngine
{

namespace
{

using Runtime::IDynamicObject;
using Runtime::QueryInterface;
using namespace Velto::DataModel;

constexpr const char* kCountSuffix = ".count";
// The length of the suffix without its terminating zero. ApplyValues cuts this many characters off
// a name, so the two constants must change together.
constexpr std::size_t kCountSuffixLength = 6;

// Nested records being read on this thread: a record nested deeper than object groups may be is
// refused rather than followed.
thread_local int t_readDepth = 0;

// Counts one record being read for as long as it lives. The limit is one above the group limit
// because the outermost record counts too: StoreValues makes a top state plus nested ones down to
// depth 16, which is 17 records, and 17 > 17 is false, so the deepest state it can store still
// reads back.
class CReadDepth
{
public:
    CReadDepth() { ++t_readDepth; }
    ~CReadDepth() { --t_readDepth; }
    CReadDepth(const CReadDepth&) = delete;
    CReadDepth& operator=(const CReadDepth&) = delete;
    bool IsTooDeep() const { return t_readDepth > kMaxObjectsGroupDepth + 1; }
};

// The word that lookup messages use for a kind.
template <class I> constexpr const char* KindWord()
{
    // Picked at compile time. The last branch stands for the object group, the one remaining kind
    // that is instantiated in this file.
    if constexpr (std::is_same_v<I, ICaptureParam>)
        return "parameter";
    else if constexpr (std::is_same_v<I, ICaptureCurve>)
        return "curve";
    else if constexpr (std::is_same_v<I, ICaptureSurface>)
        return "surface";
    else if constexpr (std::is_same_v<I, ICaptureString>)
        return "string";
    else if constexpr (std::is_same_v<I, ICaptureCustomProperty>)
        return "custom property";
    else if constexpr (std::is_same_v<I, ICollection>)
        return "collection";
    else
        return "group";
}

Core::IMessageLog* MessageLogOf(const Runtime::IConstDynamicObjectsDictionary& dictionary)
{
    // A message log is reachable only through a skin's dictionary. With another dictionary the
    // result is null and failed lookups go unreported, although their callers asked for a report.
    const auto* skin = dynamic_cast<const IConstSkinDynamicObjectsDictionary*>(&dictionary);
    return skin != nullptr ? skin->GetMessageLog() : nullptr;
}

// Compares the bytes of the names, so the order depends neither on the locale nor on where the
// strings lie in memory. Neither name may be null.
bool NameLess(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0;
}

template <class List> void SortByName(List& list)
{
    list.sort([](const auto& a, const auto& b) { return NameLess(a.GetName(), b.GetName()); });
}

template <class Entry, class List>
bool WriteList(Serialization::IWriteDataStream& stream, const char* key, const List& list, const char* item)
{
    // The item word names the single elements inside the list's own child entry.
    return stream.WriteObject(key, Serialization::TStdContainerSerializer<List>(list, item));
}

template <class Entry, class List>
bool ReadList(const Serialization::IReadDataStream& stream, const char* key, List& list, const char* item)
{
    Serialization::TStdContainerDeSerializer<Entry, List> reader(list, item);
    return stream.ReadObject(key, reader);
}

} // namespace

// Looks a name up and asks the object for the wanted interface. Null means either that the name is
// unknown or that the object is of another kind; the two cases differ only in the message, which
// is written when report is set and the dictionary has a log.
template <class I>
I* CModelState::FindTypedObject(const Runtime::IConstDynamicObjectsDictionary& dictionary, const char* name,
                                bool report)
{
    IDynamicObject* object = dictionary.FindObject(name);
    if (object == nullptr)
    {
        Core::IMessageLog* log = report ? MessageLogOf(dictionary) : nullptr;
        if (log != nullptr)
        {
            // A null name becomes an empty text, because a std::string must not be built from
            // null.
            const std::string text =
                std::string(name != nullptr ? name : "") + ": Unknown identifier (object does not exist).";
            log->Log(Core::kSeverityError, text.c_str(), 0);
        }
        return nullptr;
    }
    I* typed = QueryInterface<I>(object);
    if (typed == nullptr)
    {
        Core::IMessageLog* log = report ? MessageLogOf(dictionary) : nullptr;
        if (log != nullptr)
        {
            const std::string text =
                std::string(name) + ": Unknown " + KindWord<I>() + " identifier (wrong object type).";
            log->Log(Core::kSeverityError, text.c_str(), 0);
        }
    }
    return typed;
}

// The template's body is in this file, so the kinds that other files may use are instantiated
// here. A further kind needs its own line, or its callers will not link.
template ICaptureParam*
CModelState::FindTypedObject<ICaptureParam>(const Runtime::IConstDynamicObjectsDictionary&, const char*,
                                            bool);
template ICaptureCurve*
CModelState::FindTypedObject<ICaptureCurve>(const Runtime::IConstDynamicObjectsDictionary&, const char*,
                                            bool);
template ICaptureSurface*
CModelState::FindTypedObject<ICaptureSurface>(const Runtime::IConstDynamicObjectsDictionary&, const char*,
                                              bool);
template ICaptureString*
CModelState::FindTypedObject<ICaptureString>(const Runtime::IConstDynamicObjectsDictionary&, const char*,
                                             bool);
template ICaptureCustomProperty*
CModelState::FindTypedObject<ICaptureCustomProperty>(const Runtime::IConstDynamicObjectsDictionary&,
                                                     const char*, bool);
template ICollection*
CModelState::FindTypedObject<ICollection>(const Runtime::IConstDynamicObjectsDictionary&, const char*, bool);
template IObjectsGroup*
CModelState::FindTypedObject<IObjectsGroup>(const Runtime::IConstDynamicObjectsDictionary&, const char*,
                                            bool);

CModelState::CModelState() = default;

CModelState::CModelState(const CModelState& other) = default;

CModelState& CModelState::operator=(const CModelState& other)
{
    if (this != &other)
    {
        // The copy is made before anything is given up, so if copying throws, this state keeps its
        // old values. After the swaps the temporary holds the emptied lists.
        CModelState copy(other);
        Clear();
        m_params.swap(copy.m_params);
        m_curves.swap(copy.m_curves);
        m_surfaces.swap(copy.m_surfaces);
        m_strings.swap(copy.m_strings);
        m_properties.swap(copy.m_properties);
        m_collectionCounts.swap(copy.m_collectionCounts);
        m_groups.swap(copy.m_groups);
    }
    return *this;
}

CModelState::~CModelState()
{
    Clear();
}

void CModelState::Clear()
{
    m_curves.clear();
    m_surfaces.clear();
    m_properties.clear();
    m_groups.clear();
    m_params.clear();
    m_strings.clear();
    m_collectionCounts.clear();
}

// Orders the lists of this level only. Nested group states are sorted by their own StoreValues or
// DeSerializeFrom.
void CModelState::Sort()
{
    SortByName(m_params);
    SortByName(m_curves);
    SortByName(m_surfaces);
    SortByName(m_strings);
    SortByName(m_properties);
    SortByName(m_collectionCounts);
    SortByName(m_groups);
}

void CModelState::StoreValues(const Runtime::IConstDynamicObjectsDictionary& dictionary)
{
    // The dictionary passed in is level 0; each group below adds one.
    StoreValues(dictionary, 0);
}

void CModelState::StoreValues(const Runtime::IConstDynamicObjectsDictionary& dictionary, int depth)
{
    // A state can be used again: entries from an earlier snapshot must not mix with the new ones.
    Clear();
    std::unique_ptr<Containers::IIterator<IDynamicObject>> objects(dictionary.GetObjects());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.GetNames());
    if (objects == nullptr || names == nullptr)
    {
        Sort();
        return;
    }

    // Objects and names come from two separate iterators that are paired by position, so the
    // dictionary has to deliver both in the same order. The walk ends with the shorter one.
    for (objects->GoToFirst(), names->GoToFirst(); !objects->IsEnd() && !names->IsEnd();
         objects->GoToNext(), names->GoToNext())
    {
        // A collection named "items" with 3 elements is stored as "items.count" with the value 3.
        const auto* collection = QueryInterface<ICollection>(&objects->GetValue());
        if (collection != nullptr)
            m_collectionCounts.emplace_back((std::string(names->GetValue()) + kCountSuffix).c_str(),
                                            collection->GetCount());
    }

    // The tests in this pass are not exclusive: an object that answers several interfaces gets an
    // entry in each matching list.
    for (objects->GoToFirst(), names->GoToFirst(); !objects->IsEnd() && !names->IsEnd();
         objects->GoToNext(), names->GoToNext())
    {
        IDynamicObject* object = &objects->GetValue();
        const char* name = names->GetValue();
        if (const auto* param = QueryInterface<ICaptureParam>(object))
            m_params.emplace_back(name, param->GetValue());
        // The clone makes the state independent of the model, so later changes to the curve do not
        // reach the snapshot.
        if (const auto* curve = QueryInterface<ICaptureCurve>(object))
            m_curves.emplace_back(name, curve->GetValue().Clone());
        if (const auto* surface = QueryInterface<ICaptureSurface>(object))
            m_surfaces.emplace_back(name, surface->GetValue().Clone());
        if (const auto* text = QueryInterface<ICaptureString>(object))
            m_strings.emplace_back(name, Core::CCharString(text->GetValue()));
        // Asks for the read-only interface, unlike the kinds above, which are stored only if they
        // are writable.
        if (const auto* property =
                QueryInterface<IConstCaptureCustomProperty>(static_cast<const IDynamicObject*>(object)))
            m_properties.emplace_back(name, property->GetValue().Clone());
        const auto* group = QueryInterface<IConstObjectsGroup>(static_cast<const IDynamicObject*>(object));
        if (group != nullptr && depth < kMaxObjectsGroupDepth)
        {
            // A group that holds itself, directly or not, is followed only so deep.
            m_groups.emplace_back(name, CModelState());
            // The nested state is filled in place after it was added empty, which avoids copying a
            // finished tree of values. With the limit of 16, a group found at depth 15 is still
            // followed to depth 16, and groups found there are left out.
            m_groups.back().GetValue().StoreValues(group->GetMembers(), depth + 1);
        }
    }
    Sort();
}

// Sets the objects whose names appear in none of the lists below back to their defaults. Groups
// are not handled here: ApplyValues passes the stored ones on to their own states, and each of
// those resets its own members.
void CModelState::ResetUnmentioned(Runtime::IDynamicObjectsDictionary& dictionary) const
{
    using NameSet = boost::unordered_set<const char*, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;
    // Holds the name pointers of the entries without copying them, which works because the lists
    // do not change during this call.
    NameSet mentioned;
    auto mention = [&mentioned](const auto& list)
    {
        for (const auto& entry : list)
            mentioned.insert(entry.GetName());
    };
    mention(m_params);
    mention(m_curves);
    mention(m_surfaces);
    mention(m_strings);
    mention(m_properties);
    // These names carry the suffix, so an object registered as "items.count" counts as mentioned,
    // and the reset does not undo a size that was just applied.
    mention(m_collectionCounts);

    // Names are copied and looked up again before each reset: a reset notifies listeners, which
    // may change the dictionary.
    std::vector<std::string> unmentioned;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.GetNames());
    if (names == nullptr)
        return;
    for (names->GoToFirst(); !names->IsEnd(); names->GoToNext())
        if (mentioned.find(names->GetValue()) == mentioned.end())
            unmentioned.emplace_back(names->GetValue());

    for (const std::string& name : unmentioned)
    {
        // An earlier reset in this loop may have led a listener to remove the object.
        IDynamicObject* object = dictionary.FindObject(name.c_str());
        if (object == nullptr)
            continue;
        if (auto* param = QueryInterface<ICaptureParam>(object))
            param->SetValue(param->GetInfo().GetDefault());
        if (auto* curve = QueryInterface<ICaptureCurve>(object))
            curve->SetValue(curve->GetInfo().GetDefaultFunction());
        if (auto* surface = QueryInterface<ICaptureSurface>(object))
            surface->SetValue(surface->GetInfo().GetDefaultFunction());
        if (auto* text = QueryInterface<ICaptureString>(object))
            text->SetValue(text->GetInfo().GetDefaultValue());
        if (auto* property = QueryInterface<ICaptureCustomProperty>(object))
            property->SetValue(property->GetInfo().GetDefaultValue());
    }
}

// Each step looks its objects up afresh, because the steps before it may have changed the
// dictionary. Entries without a matching object are reported and skipped, and the rest still
// applies.
void CModelState::ApplyValues(Runtime::IDynamicObjectsDictionary& dictionary, bool incremental) const
{
    // Sizes go first, so that the later lookups meet the dictionary as it is after resizing.
    for (const CountEntry& entry : m_collectionCounts)
    {
        const std::string full = entry.GetName();
        // "items.count" has 11 characters, and 11 - 6 leaves the 5 of "items". A name no longer
        // than the suffix gives an empty name, which also keeps the subtraction from wrapping
        // below zero.
        const std::string name = full.size() > kCountSuffixLength
                                     ? full.substr(0, full.size() - kCountSuffixLength)
                                     : std::string();
        ICollection* collection = FindTypedObject<ICollection>(dictionary, name.c_str(), true);
        // An equal count is not set again, which leaves the collection alone.
        if (collection != nullptr && collection->GetCount() != entry.GetValue())
            collection->SetCount(entry.GetValue());
    }
    // The incremental flag is passed down, so a full apply also resets the members that a stored
    // group does not mention. A group without an entry here is not touched.
    for (const GroupEntry& entry : m_groups)
    {
        IObjectsGroup* group = FindTypedObject<IObjectsGroup>(dictionary, entry.GetName(), true);
        if (group != nullptr)
            entry.GetValue().ApplyValues(group->GetMembers(), incremental);
    }
    // Runs before the values are set. Mentioned objects are left out of it, so they go from their
    // old value straight to the stored one without passing through the default.
    if (!incremental)
        ResetUnmentioned(dictionary);
    for (const ParamEntry& entry : m_params)
        if (ICaptureParam* param = FindTypedObject<ICaptureParam>(dictionary, entry.GetName(), true))
            param->SetValue(entry.GetValue());
    for (const CurveEntry& entry : m_curves)
    {
        ICaptureCurve* curve = FindTypedObject<ICaptureCurve>(dictionary, entry.GetName(), true);
        // An entry without a function leaves the curve at its current value. Its name still counts
        // as mentioned, so the reset above has not touched the curve either.
        if (curve != nullptr && entry.GetValue() != nullptr)
            curve->SetValue(*entry.GetValue());
    }
    for (const SurfaceEntry& entry : m_surfaces)
    {
        ICaptureSurface* surface = FindTypedObject<ICaptureSurface>(dictionary, entry.GetName(), true);
        if (surface != nullptr && entry.GetValue() != nullptr)
            surface->SetValue(*entry.GetValue());
    }
    for (const StringEntry& entry : m_strings)
        if (ICaptureString* text = FindTypedObject<ICaptureString>(dictionary, entry.GetName(), true))
            text->SetValue(entry.GetValue().GetString());
    for (const PropertyEntry& entry : m_properties)
    {
        // Read-only custom properties are stored too (they travel with the state for whoever reads
        // it), but only writable ones are applied; a read-only one is no error.
        IDynamicObject* object = dictionary.FindObject(entry.GetName());
        if (object != nullptr && QueryInterface<ICaptureCustomProperty>(object) == nullptr &&
            QueryInterface<IConstCaptureCustomProperty>(static_cast<const IDynamicObject*>(object)) != nullptr)
            continue;
        // An object that does not exist also gets here, so that the lookup reports it.
        ICaptureCustomProperty* property =
            FindTypedObject<ICaptureCustomProperty>(dictionary, entry.GetName(), true);
        if (property != nullptr && entry.GetValue() != nullptr)
            property->SetValue(*entry.GetValue());
    }
}

bool CModelState::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("version", kVersion);
    // The call stands before "&& ok" here and below, so a failed list does not stop the later ones
    // from being written. Item words may repeat, such as "s" for surfaces and strings, because
    // each list is a child entry of its own.
    ok = WriteList<ParamEntry>(stream, "params", m_params, "p") && ok;
    ok = WriteList<CurveEntry>(stream, "curves", m_curves, "c") && ok;
    ok = WriteList<SurfaceEntry>(stream, "surfaces", m_surfaces, "s") && ok;
    ok = WriteList<StringEntry>(stream, "strings", m_strings, "s") && ok;
    ok = WriteList<CountEntry>(stream, "collectionCounts", m_collectionCounts, "c") && ok;
    ok = WriteList<PropertyEntry>(stream, "properties", m_properties, "p") && ok;
    ok = WriteList<GroupEntry>(stream, "groups", m_groups, "g") && ok;
    return ok;
}

bool CModelState::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    CReadDepth depth;
    // A refused record leaves the lists as they were.
    if (depth.IsTooDeep())
        return false;
    const bool incremental = stream.IsIncremental();
    // Stays 0 if the stream has no version; a full read then takes the first four lists and
    // nothing more.
    std::int32_t version = 0;
    stream.ReadInt("version", version);

    bool ok = ReadList<ParamEntry>(stream, "params", m_params, "p");
    ok = ReadList<CurveEntry>(stream, "curves", m_curves, "c") && ok;
    ok = ReadList<SurfaceEntry>(stream, "surfaces", m_surfaces, "s") && ok;
    ok = ReadList<StringEntry>(stream, "strings", m_strings, "s") && ok;
    // A list that a record's version does not have yet must not be asked for, or its absence would
    // count as a failure. A full record of version 2 is read with collection counts but without
    // properties and groups. An incremental stream may leave out the version, so there each list
    // is tried.
    if (version > 1 || incremental)
        ok = ReadList<CountEntry>(stream, "collectionCounts", m_collectionCounts, "c") && ok;
    if (version > 2 || incremental)
        ok = ReadList<PropertyEntry>(stream, "properties", m_properties, "p") && ok;
    if (version > 3 || incremental)
        ok = ReadList<GroupEntry>(stream, "groups", m_groups, "g") && ok;
    // The order in the stream is not relied on; the lists are sorted after reading, just as after
    // storing.
    Sort();
    // In an incremental stream a missing list means that nothing changed, so a failed list read is
    // not passed on as an error.
    return ok || incremental;
}

} // namespace Velto::AppEngine

namespace Velto::DataModel
{

// Tests the read-only interfaces in the same order as SerializeModelObjectValue, so the type
// reported is the kind under which the value is written. An object that answers none of them, such
// as one that is just a collection, gives null.
const char* GetModelObjectTypeID(const Runtime::IDynamicObject* object)
{
    using Runtime::QueryInterface;
    using Runtime::TTypeInfo;
    if (QueryInterface<IConstCaptureParam>(object) != nullptr)
        return TTypeInfo<IConstCaptureParam>::TypeId;
    if (QueryInterface<IConstCaptureString>(object) != nullptr)
        return TTypeInfo<IConstCaptureString>::TypeId;
    if (QueryInterface<IConstCaptureCurve>(object) != nullptr)
        return TTypeInfo<IConstCaptureCurve>::TypeId;
    if (QueryInterface<IConstCaptureSurface>(object) != nullptr)
        return TTypeInfo<IConstCaptureSurface>::TypeId;
    if (QueryInterface<IConstCaptureCustomProperty>(object) != nullptr)
        return TTypeInfo<IConstCaptureCustomProperty>::TypeId;
    if (QueryInterface<IConstObjectsGroup>(object) != nullptr)
        return TTypeInfo<IConstObjectsGroup>::TypeId;
    return nullptr;
}

} // namespace Velto::DataModel
