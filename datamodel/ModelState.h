#pragma once

// The model state record: the values of the objects of an objects dictionary (parameters, curves,
// surfaces, strings, custom properties, collection sizes and, recursively, object groups), stored
// from one dictionary, applied to another (or the same) and written to any data stream. The skin
// model keeps its persistent objects' values in one and writes it under "state" of its own record,
// so it travels in the plug-in state, presets, undo snapshots and the global model's file.
//
// The record, keys in write order:
//   "version"           4
//   "params"            list "p": {"name", "value" double}
//   "curves"            list "c": {"name", "value" typed object}
//   "surfaces"          list "s": {"name", "value" typed object}
//   "strings"           list "s": {"name", "value" text}
//   "collectionCounts"  list "c": {"name" = collection name + ".count", "value" integer}
//   "properties"        list "p": {"name", "value" typed object}
//   "groups"            list "g": {"name", "value" a nested record}
// A list is "<item>Count" and "<item>0", "<item>1"... Older records are read by version: 0 and 1
// hold the first four lists, 2 adds "collectionCounts", 3 "properties", 4 "groups"; an incremental
// stream is read as if it held them all.
//
// Applying goes: collection counts first (so the items exist), then groups, then (unless
// incremental) every object the state does not mention goes back to its default, then the values.
// Names the dictionary lacks, or objects of another kind, are skipped with a message to the
// dictionary's message log.
//
// Ownership: the state owns the functions and property values of its entries; copies hold clones.
// Threads: the caller's, one at a time; the objects' own setters do their cross-thread handling.

#include "core/DataStream.h"
#include "core/DynamicObjectsDictionary.h"
#include "datamodel/DynamicPropertyValue.h"
#include "math/FunctionInterfaces.h"
#include "serialization/NamedValueSerializers.h"

#include <list>

namespace Velto::AppEngine
{

class CModelState : public virtual Serialization::ISerializable
{
public:
    static constexpr int kVersion = 4;

    using ParamEntry = Serialization::TSerializableNamedValue<double>;
    using CurveEntry = Serialization::TSerializableNamedTypedPointer<Math::IFunction>;
    using SurfaceEntry = Serialization::TSerializableNamedTypedPointer<Math::IBinaryFunction>;
    using StringEntry = Serialization::TSerializableNamedValue<char*>;
    using PropertyEntry =
        Serialization::TSerializableNamedTypedPointer<DataModel::Objects::IDynamicPropertyValue>;
    using CountEntry = Serialization::TSerializableNamedValue<int>;
    using GroupEntry = Serialization::TSerializableNamedValue<CModelState>;

    CModelState();
    // Element by element; typed entries get clones.
    CModelState(const CModelState& other);
    CModelState& operator=(const CModelState& other);
    ~CModelState() override;

    // Clears, then stores the values of the dictionary's objects, every list sorted by name.
    void StoreValues(const Runtime::IConstDynamicObjectsDictionary& dictionary);
    // Applies the stored values (see above). Raises no event of its own: each object that is set
    // reports its change itself.
    void ApplyValues(Runtime::IDynamicObjectsDictionary& dictionary, bool incremental) const;

    // Every write is attempted; true when all succeeded.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Updates the lists in place (by index), then sorts them. On a full stream false when a list
    // that the version holds could not be read; on an incremental stream always true.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    void Clear();
    // Each list by name in byte order, stable.
    void Sort();

    const std::list<ParamEntry>& GetParams() const { return m_params; }
    const std::list<CurveEntry>& GetCurves() const { return m_curves; }
    const std::list<SurfaceEntry>& GetSurfaces() const { return m_surfaces; }
    const std::list<StringEntry>& GetStrings() const { return m_strings; }
    const std::list<PropertyEntry>& GetProperties() const { return m_properties; }
    const std::list<CountEntry>& GetCollectionCounts() const { return m_collectionCounts; }
    const std::list<GroupEntry>& GetGroups() const { return m_groups; }

    // The interface I of the named object, or null; with report, a missing name or an object of
    // another kind is logged to the dictionary's message log (when it has one).
    template <class I>
    static I* FindTypedObject(const Runtime::IConstDynamicObjectsDictionary& dictionary, const char* name,
                              bool report);

private:
    void StoreValues(const Runtime::IConstDynamicObjectsDictionary& dictionary, int depth);
    void ResetUnmentioned(Runtime::IDynamicObjectsDictionary& dictionary) const;

    std::list<ParamEntry> m_params;
    std::list<CurveEntry> m_curves;
    std::list<SurfaceEntry> m_surfaces;
    std::list<StringEntry> m_strings;
    std::list<PropertyEntry> m_properties;
    std::list<CountEntry> m_collectionCounts;
    std::list<GroupEntry> m_groups;
};

} // namespace Velto::AppEngine

namespace Velto::DataModel
{

// The type id of the model object's kind, by the first read-only interface it offers: parameter,
// string, curve, surface, custom property, objects group; null for any other object.
const char* GetModelObjectTypeID(const Runtime::IDynamicObject* object);

} // namespace Velto::DataModel
