#pragma once

// Two list elements of the reader's saved state:
//   CSerializableNamedAttributes  an attribute set seen as a serializable object (the set's pairs
//                                 as "namedValues"); reading adds the pairs to the set.
//   TSerializableNamedPointer<T>  "name" (text) and "value" (child object, the pointed T).

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/NamedAttributesSerializer.h"

namespace Velto::Serialization
{

class CSerializableNamedAttributes : public virtual ISerializable
{
public:
    explicit CSerializableNamedAttributes(Containers::INamedAttributes& set) : m_set(set) {}

    bool SerializeTo(IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const IReadDataStream& stream) override;

private:
    Containers::INamedAttributes& m_set; // borrowed
};

// Sets every pair of the source into the target.
void CopyNamedAttributes(const Containers::IConstNamedAttributes& source, Containers::INamedAttributes& target);

template <class T> class TSerializableNamedPointer : public virtual ISerializable
{
public:
    TSerializableNamedPointer(const char* name, T* value) : m_name(name), m_value(value) {}

    const char* GetName() const { return m_name.GetString(); }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", m_name.GetString());
        const bool valueWritten = m_value != nullptr && stream.WriteObject("value", *m_value);
        return nameWritten && valueWritten;
    }

    // A missing "name" keeps the name given at construction.
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        char* name = nullptr;
        const bool nameRead = stream.ReadString("name", name);
        if (nameRead)
            m_name.Adopt(name);
        const bool valueRead = m_value != nullptr && stream.ReadObject("value", *m_value);
        return (nameRead && valueRead) || stream.IsIncremental();
    }

private:
    Core::CCharString m_name;
    T* m_value; // borrowed
};

} // namespace Velto::Serialization
