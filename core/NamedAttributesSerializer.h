#pragma once

// Writes a named-attribute set as the child object "namedValues", a list sorted by name:
//   "itemCount" (integer), then "item0", "item1", ... each a child holding "name" and "value" texts.
// The reader replaces the set's pairs with those read; on an incremental stream it starts from the
// set's own pairs, so that what the stream lacks stays.

#include "core/DataStream.h"
#include "core/NamedAttributes.h"

namespace Velto::Serialization
{

class CNamedAttributesSerializer : public virtual ISerialize
{
public:
    explicit CNamedAttributesSerializer(const Containers::IConstNamedAttributes& set) : m_set(set) {}
    bool SerializeTo(IWriteDataStream& stream) const override;

private:
    const Containers::IConstNamedAttributes& m_set; // borrowed
};

class CNamedAttributesDeSerializer : public virtual IDeSerialize
{
public:
    explicit CNamedAttributesDeSerializer(Containers::INamedAttributes& set) : m_set(set) {}
    // A failed read from a full stream leaves the set empty and answers false.
    bool DeSerializeFrom(const IReadDataStream& stream) override;

private:
    Containers::INamedAttributes& m_set; // borrowed
};

} // namespace Velto::Serialization
