#pragma once

// Copies single keys of a stream into a kept memory record, the way saved plug-in states are kept
// while their plug-in is missing: a key the stream has replaces the kept one; a key a complete
// stream lacks is dropped from the record; an incremental stream leaves what it does not mention.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

#include <cstdint>
#include <memory>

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
        if (!copied && !m_stream.IsIncremental())
            m_record.RemoveValue(key);
        return copied;
    }

    const IReadDataStream& m_stream;
    CMemDataObject& m_record;
};

} // namespace Velto::Serialization
