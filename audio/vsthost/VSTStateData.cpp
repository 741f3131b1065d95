#include "audio/vsthost/VSTStateData.h"

#include "core/CharString.h"

#include <charconv>
#include <cstdint>
#include <memory>

namespace Velto::Audio::VSTHost
{

namespace
{

// A parameter list in a stored record is bounded like the parameters of a live effect.
constexpr int kMaxStoredParams = 65536;

class CStoredRecord
{
public:
    CStoredRecord(const Serialization::IReadDataStream& stream, Serialization::CMemDataObject& record)
        : m_stream(stream), m_record(record)
    {
    }

    // Each copies the key when the stream has it and answers true; otherwise drops the kept entry
    // (not for an incremental stream) and answers false.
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
        std::unique_ptr<char[]> owned(text);
        return Settle(key, read && m_record.WriteString(key, text));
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

} // namespace

bool CVSTStateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return m_record.CopyTo(stream);
}

bool CVSTStateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    CStoredRecord copy(stream, m_record);
    bool complete = copy.CopyInt("version");
    std::int32_t version = 2;
    m_record.ReadInt("version", version);

    complete = copy.CopyBool("bypassed") && complete;
    complete = copy.CopyInt("uniqueID") && complete;
    const bool hasChunk = copy.CopyData("chunk");
    if (version >= 2)
    {
        complete = copy.CopyInt("programNumber") && complete;
        complete = copy.CopyString("programName") && complete;
    }
    if (!hasChunk)
    {
        char key[16] = "p";
        auto setIndex = [&key](int i) { *std::to_chars(key + 1, key + sizeof(key) - 1, i).ptr = '\0'; };
        int i = 0;
        for (; i < kMaxStoredParams; ++i)
        {
            setIndex(i);
            if (!copy.CopyDouble(key))
                break;
        }
        // A complete record replaces the whole list: drop what an earlier, longer one left.
        for (++i; i < kMaxStoredParams && !stream.IsIncremental(); ++i)
        {
            setIndex(i);
            if (!m_record.HasValue(key))
                break;
            m_record.RemoveValue(key);
        }
    }
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::VSTHost
