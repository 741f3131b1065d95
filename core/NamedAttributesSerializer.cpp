#include "core/NamedAttributesSerializer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The list layout here is the one the serialization library's list and named-value serializers
// write (item name + "Count", item name + index, "name"/"value" texts); core keeps its own copy of
// the few lines it needs so that it never depends on that library.

namespace Velto::Serialization
{

namespace
{

constexpr const char* kListKey = "namedValues";
constexpr const char* kCountKey = "itemCount";
constexpr const char* kItemName = "item";
// A stored count above this is refused as it stands.
constexpr std::int32_t kMaxCount = std::int32_t{1} << 20;

std::string ItemKey(std::int32_t index)
{
    return kItemName + std::to_string(index);
}

// One (name, value) pair, written and read as two texts.
class CNamedText : public virtual ISerializable
{
public:
    CNamedText() = default;
    CNamedText(const char* name, const char* value) : m_name(name), m_value(value) {}

    const char* GetName() const { return m_name.GetString(); }
    const char* GetValue() const { return m_value.GetString(); }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", m_name.GetString());
        const bool valueWritten = stream.WriteString("value", m_value.GetString());
        return nameWritten && valueWritten;
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        char* name = nullptr;
        const bool nameRead = stream.ReadString("name", name);
        if (nameRead)
            m_name.Adopt(name);
        char* value = nullptr;
        const bool valueRead = stream.ReadString("value", value);
        if (valueRead)
            m_value.Adopt(value);
        return (nameRead && valueRead) || stream.IsIncremental();
    }

private:
    Core::CCharString m_name;
    Core::CCharString m_value;
};

using PairList = std::vector<CNamedText>;

void SortByName(PairList& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const CNamedText& a, const CNamedText& b) { return std::strcmp(a.GetName(), b.GetName()) < 0; });
}

PairList PairsOf(const Containers::IConstNamedAttributes& set)
{
    PairList pairs;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(set.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(set.GetValues());
    if (!names || !values)
        return pairs;
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
        pairs.emplace_back(names->GetValue(), values->GetValue());
    SortByName(pairs);
    return pairs;
}

class CListWriter : public virtual ISerialize
{
public:
    explicit CListWriter(const PairList& pairs) : m_pairs(pairs) {}

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteInt(kCountKey, static_cast<std::int32_t>(m_pairs.size()));
        std::int32_t index = 0;
        for (const auto& pair : m_pairs)
            ok = stream.WriteObject(ItemKey(index++).c_str(), pair) && ok;
        return ok;
    }

private:
    const PairList& m_pairs;
};

// Updates the list in place, removes what lies beyond the stored count and appends the rest; on a
// full stream a missing count changes nothing and nothing is appended after a failed item.
class CListReader : public virtual IDeSerialize
{
public:
    explicit CListReader(PairList& pairs) : m_pairs(pairs) {}

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        std::int32_t count = 0;
        bool ok = stream.ReadInt(kCountKey, count);
        if (!ok)
        {
            if (!incremental)
                return false;
            count = static_cast<std::int32_t>(m_pairs.size());
        }
        if (count < 0 || count > kMaxCount)
            return false;
        std::int32_t index = 0;
        for (; index < count && index < static_cast<std::int32_t>(m_pairs.size()); ++index)
            ok = stream.ReadObject(ItemKey(index).c_str(), m_pairs[static_cast<std::size_t>(index)]) && ok;
        if (static_cast<std::int32_t>(m_pairs.size()) > count)
            m_pairs.resize(static_cast<std::size_t>(count));
        for (; index < count; ++index)
        {
            CNamedText pair;
            ok = stream.ReadObject(ItemKey(index).c_str(), pair) && ok;
            if (!ok && !incremental)
                break;
            m_pairs.push_back(pair);
        }
        return ok || incremental;
    }

private:
    PairList& m_pairs;
};

} // namespace

bool CNamedAttributesSerializer::SerializeTo(IWriteDataStream& stream) const
{
    const PairList pairs = PairsOf(m_set);
    return stream.WriteObject(kListKey, CListWriter(pairs));
}

bool CNamedAttributesDeSerializer::DeSerializeFrom(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    PairList pairs = incremental ? PairsOf(m_set) : PairList();
    CListReader reader(pairs);
    const bool read = stream.ReadObject(kListKey, reader);
    m_set.Clear();
    if (read || incremental)
    {
        for (const auto& pair : pairs)
            m_set.SetValue(pair.GetName(), pair.GetValue());
    }
    return read || incremental;
}

} // namespace Velto::Serialization
