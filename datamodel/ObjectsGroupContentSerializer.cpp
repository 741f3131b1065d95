/*
 * Walks a group's members in dictionary order, pairs each object with its name, and passes the
 * pair to the functions that write or read one entry. A null group or a missing iterator counts as
 * success with nothing done.
 */
#include "datamodel/ObjectsGroupContentSerializer.h"

#include "datamodel/ModelObjectValue.h"
#include "datamodel/ObjectsGroup.h"

#include <memory>

namespace Velto::DataModel
{

bool CObjectsGroupContentSerializer::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    if (m_group == nullptr)
        return true;
    const Runtime::IConstDynamicObjectsDictionary& members = m_group->GetMembers();
    // Both iterators are freed here. Pairing by position relies on the two walking the dictionary
    // in the same order.
    std::unique_ptr<Containers::IConstIterator<Runtime::IDynamicObject>> objects(members.GetConstObjects());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(members.GetNames());
    if (objects == nullptr || names == nullptr)
        return true;
    bool result = true;
    objects->GoToFirst();
    names->GoToFirst();
    // The call stands left of &&, so an earlier failure does not skip later members: true, false,
    // true still handles all three and returns false.
    for (; !objects->IsEnd() && !names->IsEnd(); objects->GoToNext(), names->GoToNext())
        result = SerializeModelObjectValue(stream, names->GetValue(), &objects->GetValue()) && result;
    return result;
}

bool CObjectsGroupContentDeSerializer::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    if (m_group == nullptr)
        return true;
    // The members drive the reading, so stream entries whose name the group lacks are not looked
    // up.
    Runtime::IDynamicObjectsDictionary& members = m_group->GetMembers();
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(members.GetObjects());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(members.GetNames());
    if (objects == nullptr || names == nullptr)
        return true;
    bool result = true;
    objects->GoToFirst();
    names->GoToFirst();
    for (; !objects->IsEnd() && !names->IsEnd(); objects->GoToNext(), names->GoToNext())
        result = DeserializeModelObjectValue(stream, names->GetValue(), &objects->GetValue()) && result;
    return result;
}

} // namespace Velto::DataModel
