#include "audio/vst3host/VST3StateData.h"

#include <cstdint>
#include <memory>

namespace Velto::Audio::VST3Host
{

namespace
{

// Each copies the key from the stream and answers true; otherwise drops the kept entry (not for
// an incremental stream) and answers false.
bool Settle(const Serialization::IReadDataStream& stream, Serialization::CMemDataObject& record,
            const char* key, bool copied)
{
    if (!copied && !stream.IsIncremental())
        record.RemoveValue(key);
    return copied;
}

bool CopyData(const Serialization::IReadDataStream& stream, Serialization::CMemDataObject& record,
              const char* key)
{
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    const bool read = stream.ReadData(key, data, length);
    const std::unique_ptr<unsigned char[]> owned(data);
    return Settle(stream, record, key, read && length >= 0 && record.WriteData(key, data, length));
}

bool WriteData(const Serialization::CMemDataObject& record, Serialization::IWriteDataStream& stream,
               const char* key)
{
    if (!record.HasValue(key))
        return true;
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    if (!record.ReadData(key, data, length))
        return false;
    const std::unique_ptr<unsigned char[]> owned(data);
    return stream.WriteData(key, data, length);
}

} // namespace

bool CVST3StateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool written = true;
    std::int32_t version = 0;
    if (m_record.ReadInt("version", version))
        written = stream.WriteInt("version", version) && written;
    bool bypassed = false;
    if (m_record.ReadBool("bypassed", bypassed))
        written = stream.WriteBool("bypassed", bypassed) && written;
    written = WriteData(m_record, stream, "chunk") && written;
    written = WriteData(m_record, stream, "controllerChunk") && written;
    return written;
}

bool CVST3StateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    std::int32_t version = 0;
    bool complete = Settle(stream, m_record, "version",
                           stream.ReadInt("version", version) && m_record.WriteInt("version", version));
    bool bypassed = false;
    complete = Settle(stream, m_record, "bypassed",
                      stream.ReadBool("bypassed", bypassed) && m_record.WriteBool("bypassed", bypassed)) &&
               complete;
    complete = CopyData(stream, m_record, "chunk") && complete;
    CopyData(stream, m_record, "controllerChunk");
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::VST3Host
