#pragma once

// A vector of self-writing elements (MIDI CC settings) in the list layout of saved data: the item
// name followed by "Count", then each element as a child object under the item name followed by
// its index from 0 ("setting0", "setting1", ... in the plug-in state; "item0", ... in the global
// settings file).
//
// Reading never resizes the vector: its owner sizes it beforehand, the stored count is not read,
// extra stored elements are ignored, and a missing element keeps its value.
//
// The serializers are made for one write or read and borrow the vector and the item name.

#include "core/DataStream.h"

#include <string>

namespace Velto::Serialization
{

template <class V> class TVectorSerializer : public virtual ISerialize
{
public:
    TVectorSerializer(const V& vector, const char* itemName) : m_vector(vector), m_itemName(itemName) {}

    // True when every write succeeded.
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const std::string name = m_itemName != nullptr ? m_itemName : "";
        const int count = m_vector.GetCount();
        bool ok = stream.WriteInt((name + "Count").c_str(), count);
        for (int i = 0; i < count; ++i)
            ok = stream.WriteObject((name + std::to_string(i)).c_str(), m_vector[i]) && ok;
        return ok;
    }

private:
    const V& m_vector;
    const char* m_itemName;
};

template <class V> class TVectorDeSerializer : public virtual IDeSerialize
{
public:
    TVectorDeSerializer(V& vector, const char* itemName) : m_vector(vector), m_itemName(itemName) {}

    // True when every element was read; otherwise the stream's IsIncremental.
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const std::string name = m_itemName != nullptr ? m_itemName : "";
        bool ok = true;
        for (int i = 0; i < m_vector.GetCount(); ++i)
            ok = stream.ReadObject((name + std::to_string(i)).c_str(), m_vector[i]) && ok;
        return ok || stream.IsIncremental();
    }

private:
    V& m_vector;
    const char* m_itemName;
};

} // namespace Velto::Serialization
