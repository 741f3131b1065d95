#pragma once

// Lists in saved data: the item name followed by "Count" (integer), then one key per element, the
// item name followed by its index in decimal from 0 ("item0", "item1", ... "item10"). An int
// element is an integer, any other element a child object written and read by the element itself.
// The serializers are made for one write or read, handed to the stream's child object operation
// and dropped after it.

#include "core/DataStream.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace Velto::Serialization
{

namespace Detail
{

inline std::string ItemKey(const char* itemName, std::int64_t index)
{
    return std::string(itemName != nullptr ? itemName : "") + std::to_string(index);
}

inline std::string CountKey(const char* itemName)
{
    return std::string(itemName != nullptr ? itemName : "") + "Count";
}

template <class T>
bool WriteElement(IWriteDataStream& stream, const char* key, const T& element)
{
    if constexpr (std::is_same_v<T, int>)
        return stream.WriteInt(key, element);
    else
        return stream.WriteObject(key, element);
}

template <class T>
bool ReadElement(const IReadDataStream& stream, const char* key, T& element)
{
    if constexpr (std::is_same_v<T, int>)
    {
        std::int32_t value = 0;
        if (!stream.ReadInt(key, value))
            return false;
        element = value;
        return true;
    }
    else
    {
        return stream.ReadObject(key, element);
    }
}

} // namespace Detail

template <class C>
class TStdContainerSerializer : public virtual ISerialize
{
public:
    // Both are borrowed and must outlive the serializer.
    TStdContainerSerializer(const C& list, const char* itemName) : m_list(list), m_itemName(itemName) {}

    // Every write is made; true when all of them succeeded.
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteInt(Detail::CountKey(m_itemName).c_str(), static_cast<std::int32_t>(m_list.size()));
        std::int64_t index = 0;
        for (const auto& element : m_list)
            ok = Detail::WriteElement(stream, Detail::ItemKey(m_itemName, index++).c_str(), element) && ok;
        return ok;
    }

private:
    const C& m_list;
    const char* m_itemName;
};

// Reads a list back into an existing list, updating its elements in place, removing those beyond
// the stored count and appending the missing ones. On a full stream a missing count leaves the list
// unchanged (false), and nothing is appended after a failed element read. On an incremental stream
// a missing count keeps the list's own length and every element reads what the stream carries.
template <class T, class C>
class TStdContainerDeSerializer : public virtual IDeSerialize
{
public:
    // A stored count above this is refused as it stands (the list is unchanged).
    static constexpr std::int32_t kMaxCount = std::int32_t{1} << 20;

    TStdContainerDeSerializer(C& list, const char* itemName) : m_list(list), m_itemName(itemName) {}

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        std::int32_t count = 0;
        bool ok = stream.ReadInt(Detail::CountKey(m_itemName).c_str(), count);
        if (!ok)
        {
            if (!incremental)
                return false;
            count = static_cast<std::int32_t>(m_list.size());
        }
        if (count < 0 || count > kMaxCount)
            return false;

        std::int32_t index = 0;
        auto it = m_list.begin();
        for (; it != m_list.end() && index < count; ++it, ++index)
            ok = Detail::ReadElement(stream, Detail::ItemKey(m_itemName, index).c_str(), *it) && ok;
        m_list.erase(it, m_list.end());

        for (; index < count; ++index)
        {
            T element{};
            ok = Detail::ReadElement(stream, Detail::ItemKey(m_itemName, index).c_str(), element) && ok;
            if (!ok && !incremental)
                break; // nothing more would be appended
            m_list.push_back(std::move(element));
        }
        return ok || incremental;
    }

private:
    C& m_list;
    const char* m_itemName;
};

} // namespace Velto::Serialization
