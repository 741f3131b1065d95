#include "audio/auhost/AUStateData.h"

#include "audio/auhost/AUStateKeys.h"

#include <cstdint>
#include <memory>

namespace Velto::Audio::AUHost
{

namespace
{

// Copies one key of the stream into the record; a key the stream lacks is dropped from the record
// unless the stream is incremental.
class CKeyCopier
{
public:
    CKeyCopier(const Serialization::IReadDataStream& stream, Serialization::CMemDataObject& record)
        : m_stream(stream), m_record(record)
    {
    }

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
    bool CopyData(const char* key)
    {
        unsigned char* data = nullptr;
        std::int32_t length = 0;
        const bool read = m_stream.ReadData(key, data, length);
        std::unique_ptr<unsigned char[]> owned(data);
        return Settle(key, read && length >= 0 && m_record.WriteData(key, data, length));
    }

private:
    bool Settle(const char* key, bool copied)
    {
        if (!copied && !m_stream.IsIncremental())
            m_record.RemoveValue(key);
        return copied;
    }

    const Serialization::IReadDataStream& m_stream;
    Serialization::CMemDataObject& m_record;
};

// One kept entry back into a stream with the type it was read with; absent entries are skipped.
bool WriteKept(const Serialization::CMemDataObject& record, Serialization::IWriteDataStream& stream,
               const char* key)
{
    if (!record.HasValue(key))
        return true;
    std::int32_t number = 0;
    if (record.ReadInt(key, number))
        return stream.WriteInt(key, number);
    bool flag = false;
    if (record.ReadBool(key, flag))
        return stream.WriteBool(key, flag);
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    if (record.ReadData(key, data, length))
    {
        std::unique_ptr<unsigned char[]> owned(data);
        return stream.WriteData(key, data, length);
    }
    return false;
}

} // namespace

bool CAUStateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool written = true;
    for (const char* key : kStateKeys)
        written = WriteKept(m_record, stream, key) && written;
    return written;
}

bool CAUStateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    CKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt(kKeyVersion);
    complete = copy.CopyBool(kKeyBypassed) && complete;
    complete = copy.CopyInt(kKeyType) && complete;
    complete = copy.CopyInt(kKeySubType) && complete;
    complete = copy.CopyInt(kKeyManufacturer) && complete;
    complete = copy.CopyData(kKeyChunk) && complete;
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::AUHost
