#include "serialization/RecordKeyCopier.h"

#include "serialization/IncrementalMemDataObject.h"
#include "serialization/KeyFilterStream.h"
#include "serialization/XmlDataObject.h"
#include "serialization/XmlRecordImage.h"
#include "serialization/XmlWideAttributes.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace Velto::Serialization
{

namespace
{

// Hands on the writes of the keys a predicate lets through.
class CKeyFilter final : public CKeyFilterStream
{
public:
    CKeyFilter(IWriteDataStream& target, std::function<bool(const std::string&)> passes)
        : CKeyFilterStream(target), m_passes(std::move(passes))
    {
    }

private:
    bool Passes(const char* key) const override { return key != nullptr && m_passes(key); }

    std::function<bool(const std::string&)> m_passes;
};

// A nested object of a record, written as its entries by key: in an order of its own, not the
// store's.
class CNestedEntries final : public ISerialize
{
public:
    explicit CNestedEntries(const CMemDataObject& entries) : m_entries(entries) {}
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        return CRecordKeyCopier::WriteOrdered(m_entries, stream, [](const std::string&) { return 0; });
    }

private:
    const CMemDataObject& m_entries;
};

// Takes every entry of a record with its type, to write them again in another order.
class CEntryCollector final : public IWriteDataStream
{
public:
    using Bytes = std::vector<unsigned char>;
    using Entry = std::variant<bool, std::int32_t, std::int64_t, float, double, std::string, Bytes,
                               std::shared_ptr<CMemDataObject>>;

    bool WriteBool(const char* key, bool value) override { return Keep(key, value); }
    bool WriteInt(const char* key, std::int32_t value) override { return Keep(key, value); }
    bool WriteInt64(const char* key, std::int64_t value) override { return Keep(key, value); }
    bool WriteFloat(const char* key, float value) override { return Keep(key, value); }
    bool WriteDouble(const char* key, double value) override { return Keep(key, value); }
    // A null text goes back as an empty one, which every stream can hold.
    bool WriteString(const char* key, const char* text) override
    {
        return Keep(key, std::string(text != nullptr ? text : ""));
    }
    bool WriteData(const char* key, const void* data, std::int32_t length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        const auto* bytes = static_cast<const unsigned char*>(data);
        return Keep(key, Bytes(bytes, bytes + length));
    }
    bool WriteObject(const char* key, const ISerialize& object) override
    {
        auto nested = std::make_shared<CMemDataObject>();
        return object.SerializeTo(*nested) && Keep(key, std::move(nested));
    }
    const IConstNamedAttributes* GetContext() const override { return nullptr; }

    static bool Write(IWriteDataStream& stream, const std::string& key, const Entry& entry)
    {
        const char* name = key.c_str();
        return std::visit(
            [&](const auto& value) -> bool
            {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    return stream.WriteBool(name, value);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    return stream.WriteInt(name, value);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    return stream.WriteInt64(name, value);
                else if constexpr (std::is_same_v<T, float>)
                    return stream.WriteFloat(name, value);
                else if constexpr (std::is_same_v<T, double>)
                    return stream.WriteDouble(name, value);
                else if constexpr (std::is_same_v<T, std::string>)
                    return stream.WriteString(name, value.c_str());
                else if constexpr (std::is_same_v<T, Bytes>)
                    return stream.WriteData(name, value.data(), static_cast<std::int32_t>(value.size()));
                else
                    return stream.WriteObject(name, CNestedEntries(*value));
            },
            entry);
    }

    std::vector<std::pair<std::string, Entry>> entries;

private:
    bool Keep(const char* key, Entry entry)
    {
        if (key == nullptr)
            return false;
        entries.emplace_back(key, std::move(entry));
        return true;
    }
};

// Collects the keys of the values written, not of the objects.
class CValueKeyCollector final : public IWriteDataStream
{
public:
    explicit CValueKeyCollector(std::vector<std::string>& keys) : m_keys(keys) {}
    bool WriteBool(const char* key, bool) override { return Take(key); }
    bool WriteInt(const char* key, std::int32_t) override { return Take(key); }
    bool WriteInt64(const char* key, std::int64_t) override { return Take(key); }
    bool WriteFloat(const char* key, float) override { return Take(key); }
    bool WriteDouble(const char* key, double) override { return Take(key); }
    bool WriteString(const char* key, const char*) override { return Take(key); }
    bool WriteData(const char* key, const void*, std::int32_t) override { return Take(key); }
    bool WriteObject(const char*, const ISerialize&) override { return true; }
    const IConstNamedAttributes* GetContext() const override { return nullptr; }

private:
    bool Take(const char* key)
    {
        if (key != nullptr)
            m_keys.emplace_back(key);
        return true;
    }
    std::vector<std::string>& m_keys;
};

// Compares what is written with the entries of a record. Every entry must be written, each key
// counted once: a writer that leaves entries out matches no record, even when it writes another
// key twice.
class CRecordMatcher final : public IWriteDataStream
{
public:
    explicit CRecordMatcher(const CMemDataObject& record) : m_record(record) {}

    bool WriteBool(const char* key, bool value) override { return Take(key, value); }
    bool WriteInt(const char* key, std::int32_t value) override { return Take(key, value); }
    bool WriteInt64(const char* key, std::int64_t value) override { return Take(key, value); }
    bool WriteFloat(const char* key, float value) override { return Take(key, value); }
    bool WriteDouble(const char* key, double value) override { return Take(key, value); }
    bool WriteString(const char* key, const char* text) override { return Take(key, text); }
    bool WriteData(const char* key, const void* data, std::int32_t length) override
    {
        const CDataBuffer* buffer = key != nullptr ? m_record.FindBuffer(key) : nullptr;
        return Count(key, buffer != nullptr && buffer->IsEqual(data, length));
    }
    bool WriteObject(const char* key, const ISerialize&) override { return Count(key, false); }
    const IConstNamedAttributes* GetContext() const override { return nullptr; }

    bool Matched() const
    {
        return m_matching && m_written.size() == static_cast<std::size_t>(m_record.GetCount());
    }

private:
    template <class T> bool Take(const char* key, T value)
    {
        const CDataBuffer* buffer = key != nullptr ? m_record.FindBuffer(key) : nullptr;
        return Count(key, buffer != nullptr && buffer->IsEqual(value));
    }
    bool Count(const char* key, bool matches)
    {
        m_matching = m_matching && matches && key != nullptr;
        if (key != nullptr)
            m_written.emplace(key);
        return true;
    }

    const CMemDataObject& m_record;
    bool m_matching = true;
    // The keys written, each once.
    std::unordered_set<std::string> m_written;
};

// Keys with the numbers in them compared as numbers: "p2" before "p10", "p02" after "p2".
bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size())
    {
        if (digit(a[i]) && digit(b[j]))
        {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && digit(a[endA]))
                ++endA;
            while (endB < b.size() && digit(b[endB]))
                ++endB;
            std::size_t startA = i;
            std::size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            const std::string_view numberA(a.data() + startA, endA - startA);
            const std::string_view numberB(b.data() + startB, endB - startB);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            // Equal numbers: the shorter spelling first, so that the order is total.
            if (endA - i != endB - j)
                return endA - i < endB - j;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

namespace
{

// An element of an XML record (attribute layout) as an object: its attributes as texts, its child
// elements as nested objects, as deep as the document goes (its parser bounds the depth).
class CXmlChildEntries final : public ISerialize
{
public:
    explicit CXmlChildEntries(const tinyxml2::XMLElement& element) : m_element(element) {}

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = true;
        ForEachXmlAttribute(m_element,
                            [&](const char* name, const char* text) { ok = stream.WriteString(name, text) && ok; });
        for (const tinyxml2::XMLElement* child = m_element.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ok = stream.WriteObject(child->Name(), CXmlChildEntries(*child)) && ok;
        return ok;
    }

private:
    const tinyxml2::XMLElement& m_element;
};

// Writes every entry of a stream into `target`: with its own type from a memory data object or an
// undo state (their child objects too); from an XML data object in the attribute layout, its
// attributes as texts (but for the keys `numbers` names, as doubles where their text reads as one)
// and its child elements as nested objects. False for a stream whose entries cannot be listed.
bool CopyValues(const IReadDataStream& stream, IWriteDataStream& target,
                const std::function<bool(const std::string&)>& numbers, bool withObjects)
{
    if (const auto* xml = dynamic_cast<const CXmlBaseDataObject*>(&stream))
    {
        if (xml->GetLayout() != CXmlBaseDataObject::kAttributeLayout)
            return false;
        if (const tinyxml2::XMLElement* element = xml->GetElement())
        {
            ForEachXmlAttribute(*element,
                                [&](const char* name, const char* text)
                                {
                                    double value = 0.0;
                                    if (numbers != nullptr && numbers(name) && xml->ReadDouble(name, value))
                                        target.WriteDouble(name, value);
                                    else
                                        target.WriteString(name, text);
                                });
            for (const tinyxml2::XMLElement* child = element->FirstChildElement(); withObjects && child != nullptr;
                 child = child->NextSiblingElement())
                target.WriteObject(child->Name(), CXmlChildEntries(*child));
        }
        return true;
    }
    // What the target does not take is its own business: the values were listed.
    if (const auto* memory = dynamic_cast<const CMemDataObject*>(&stream))
    {
        memory->CopyTo(target);
        return true;
    }
    if (const auto* snapshot = dynamic_cast<const CIncrementalMemDataObject*>(&stream))
    {
        snapshot->CopyTo(target);
        return true;
    }
    return false;
}

// After a record took the entries of an XML element that `passes` (every one when null): the
// element's image goes with the record while the record holds exactly those keys, so that writing
// the record into XML gives back what the element held as the document had it (repeated child
// elements, texts, comments, numbers as written), not only one entry per key.
void KeepXmlImage(const IReadDataStream& stream, CMemDataObject& record,
                  const std::function<bool(const std::string&)>& passes)
{
    const auto* xml = dynamic_cast<const CXmlBaseDataObject*>(&stream);
    if (xml == nullptr || xml->GetLayout() != CXmlBaseDataObject::kAttributeLayout || xml->GetElement() == nullptr ||
        stream.IsIncremental())
        return;
    std::shared_ptr<const CXmlRecordImage> image = CXmlRecordImage::Take(*xml->GetElement(), passes);
    if (image != nullptr && image->HoldsKeysOf(record))
        record.SetXmlImage(std::move(image));
}

} // namespace

bool CRecordKeyCopier::ListValueKeys(const IReadDataStream& stream, std::vector<std::string>& keys)
{
    keys.clear();
    CValueKeyCollector collector(keys);
    return CopyValues(stream, collector, nullptr, false);
}

bool CRecordKeyCopier::CopyOtherKeys(const std::function<bool(const std::string&)>& numbers)
{
    // The stream is the record itself: what it holds is kept already.
    if (&m_stream == static_cast<const IReadDataStream*>(&m_record))
        return true;
    const auto other = [this](const std::string& key)
    { return std::find(m_taken.begin(), m_taken.end(), key) == m_taken.end(); };
    CKeyFilter filter(m_record, other);
    if (!CopyValues(m_stream, filter, numbers, true))
        return false;
    KeepXmlImage(m_stream, m_record, nullptr);
    return true;
}

bool CRecordKeyCopier::CopyKeys(const IReadDataStream& stream, CMemDataObject& record,
                                const std::function<bool(const std::string&)>& passes)
{
    if (&stream == static_cast<const IReadDataStream*>(&record))
        return true;
    CKeyFilter filter(record, passes);
    if (!CopyValues(stream, filter, nullptr, true))
        return false;
    KeepXmlImage(stream, record, passes);
    return true;
}

bool CRecordKeyCopier::Matches(const CMemDataObject& record, const ISerialize& object)
{
    CRecordMatcher matcher(record);
    return object.SerializeTo(matcher) && matcher.Matched();
}

bool CRecordKeyCopier::WriteOrdered(const CMemDataObject& record, IWriteDataStream& stream,
                                    const std::function<int(const std::string&)>& rank)
{
    // Into XML, a record read from XML goes back as it came.
    auto* xml = dynamic_cast<CXmlBaseDataObject*>(&stream);
    if (record.GetXmlImage() != nullptr && xml != nullptr && xml->GetLayout() == CXmlBaseDataObject::kAttributeLayout &&
        xml->GetElement() != nullptr)
        return record.GetXmlImage()->WriteInto(*xml);
    CEntryCollector collector;
    bool written = record.CopyTo(collector);
    std::vector<std::pair<int, std::size_t>> order;
    order.reserve(collector.entries.size());
    for (std::size_t e = 0; e < collector.entries.size(); ++e)
        order.emplace_back(rank(collector.entries[e].first), e);
    std::sort(order.begin(), order.end(),
              [&collector](const auto& x, const auto& y)
              {
                  if (x.first != y.first)
                      return x.first < y.first;
                  return NaturalLess(collector.entries[x.second].first, collector.entries[y.second].first);
              });
    for (const auto& [unused, e] : order)
        written = CEntryCollector::Write(stream, collector.entries[e].first, collector.entries[e].second) && written;
    return written;
}

} // namespace Velto::Serialization
