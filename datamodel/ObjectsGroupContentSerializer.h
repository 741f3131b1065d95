#pragma once

// A group's content in a data stream: one entry per member, keyed by the member's name in the
// group, each written and read by the member's kind (datamodel/ModelObjectValue.h); a member group
// is a child object of the same layout. Entries follow the dictionary's order; readers look them
// up by name.

#include "core/DataStream.h"

namespace Velto::DataModel
{

class IConstObjectsGroup;
class IObjectsGroup;

class CObjectsGroupContentSerializer : public virtual Serialization::ISerialize
{
public:
    // The group is borrowed.
    explicit CObjectsGroupContentSerializer(const IConstObjectsGroup* group) : m_group(group) {}

    // Writes every member; false when one could not be written (the others are written anyway).
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstObjectsGroup* m_group;
};

class CObjectsGroupContentDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    // The group is borrowed.
    explicit CObjectsGroupContentDeSerializer(IObjectsGroup* group) : m_group(group) {}

    // Reads every member from its entry (a missing entry resets the member to its default unless
    // the stream is incremental); false when a member is of a kind that cannot be read.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

private:
    IObjectsGroup* m_group;
};

} // namespace Velto::DataModel
