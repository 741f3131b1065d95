#pragma once

// Copies single keys of a stream into a kept memory record, the way saved plug-in states are kept
// while their plug-in is missing: a key the stream has replaces the kept one; a key a complete
// stream lacks is dropped from the record; an incremental stream leaves what it does not mention.
// A kept record is written back whole: the keys its reader does not know go with it.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Serialization
{

class CRecordKeyCopier
{
public:
    CRecordKeyCopier(const IReadDataStream& stream, CMemDataObject& record) : m_stream(stream), m_record(record) {}

    // Each answers true when the stream had the key and it was kept.
    bool CopyInt(const char* key)
    {
        std::int32_t value = 0;
        return Settle(key, m_stream.ReadInt(key, value) && m_record.WriteInt(key, value));
    }
    bool CopyBool(const char* key)
    {
        bool value = false;
        return Settle(key, m_stream.ReadBool(key, value) && m_record.WriteBool(key, value));
    }
    bool CopyDouble(const char* key)
    {
        double value = 0.0;
        return Settle(key, m_stream.ReadDouble(key, value) && m_record.WriteDouble(key, value));
    }
    bool CopyString(const char* key)
    {
        char* text = nullptr;
        const bool read = m_stream.ReadString(key, text);
        const std::unique_ptr<char[]> owned(text);
        return Settle(key, read && m_record.WriteString(key, text));
    }
    // A block that is there but does not decode (a damaged base64 text) is kept as the text it
    // is, so that it goes back unchanged; the answer is then false.
    bool CopyData(const char* key)
    {
        unsigned char* data = nullptr;
        std::int32_t length = 0;
        const bool read = m_stream.ReadData(key, data, length);
        const std::unique_ptr<unsigned char[]> owned(data);
        if (read)
            return Settle(key, length >= 0 && m_record.WriteData(key, data, length));
        char* text = nullptr;
        const bool asText = m_stream.ReadString(key, text);
        const std::unique_ptr<char[]> ownedText(text);
        if (asText && text != nullptr && m_record.WriteString(key, text))
            return false;
        return Settle(key, false);
    }

    // Every entry of the stream that no copy above took (a key its reader does not know, or one it
    // knows holding another kind), kept as the stream stores it: with its own type from a memory
    // data object or an undo state, as its text from an XML data object (which keeps no types),
    // but for the keys `numbers` names, kept as doubles where their text reads as one. Child
    // objects are kept too, an XML element's as its attributes' texts and its own children. A
    // record that then holds just the keys of the XML element it was read from keeps the element's
    // image too (CXmlRecordImage), for WriteOrdered. False, with nothing copied, for a stream whose
    // keys cannot be listed.
    bool CopyOtherKeys(const std::function<bool(const std::string&)>& numbers = nullptr);

    // Every entry of the stream whose key `passes`, values and child objects, kept in the record
    // as CopyOtherKeys keeps them (replacing the record's entries under those keys), with the
    // image of what passes of an XML element as CopyOtherKeys keeps it. False, with nothing copied,
    // for a stream whose keys cannot be listed.
    static bool CopyKeys(const IReadDataStream& stream, CMemDataObject& record,
                         const std::function<bool(const std::string&)>& passes);

    // The keys of the values a stream holds (not its child objects): an XML data object's
    // attributes in document order, a memory data object's or an undo state's entries in no
    // particular order. False for a stream whose keys cannot be listed.
    static bool ListValueKeys(const IReadDataStream& stream, std::vector<std::string>& keys);

    // Every entry of the record, with its type, ordered by `rank` (lower first) and, within a
    // rank, by key with the numbers in keys compared as numbers ("p2" before "p10"): a record is
    // written back in an order of its own, not the store's. Into an XML stream, a record that holds
    // the image of the element it was read from (and nothing changed since) is written as the
    // image: what the element held, in its order, as the document had it. True when every write
    // was taken.
    static bool WriteOrdered(const CMemDataObject& record, IWriteDataStream& stream,
                             const std::function<int(const std::string&)>& rank);

    // True when `object` writes exactly the entries of the record: every key of it, no other, each
    // with the same kind and value (nested objects never match).
    static bool Matches(const CMemDataObject& record, const ISerialize& object);

    // The position of `key` among `keys` (the order a record is written in), or their count for
    // any other key.
    template <std::size_t N>
    static int RankAmong(const std::string& key, const char* const (&keys)[N])
    {
        for (std::size_t k = 0; k < N; ++k)
            if (key == keys[k])
                return static_cast<int>(k);
        return static_cast<int>(N);
    }

    // A kept data entry back into a stream (a kept damaged text as that text); true when the
    // record has none.
    static bool WriteData(const CMemDataObject& record, IWriteDataStream& stream, const char* key)
    {
        if (!record.HasValue(key))
            return true;
        unsigned char* data = nullptr;
        std::int32_t length = 0;
        if (!record.ReadData(key, data, length))
        {
            char* text = nullptr;
            if (!record.ReadString(key, text))
                return false;
            const std::unique_ptr<char[]> ownedText(text);
            return stream.WriteString(key, text);
        }
        const std::unique_ptr<unsigned char[]> owned(data);
        return stream.WriteData(key, data, length);
    }

private:
    bool Settle(const char* key, bool copied)
    {
        if (copied)
            m_taken.emplace_back(key);
        else if (!m_stream.IsIncremental())
            m_record.RemoveValue(key);
        return copied;
    }

    const IReadDataStream& m_stream;
    CMemDataObject& m_record;
    // The keys the copies above took.
    std::vector<std::string> m_taken;
};

} // namespace Velto::Serialization
