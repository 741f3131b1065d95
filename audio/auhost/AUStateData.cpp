#include "audio/auhost/AUStateData.h"

#include "audio/auhost/AUStateKeys.h"
#include "serialization/RecordKeyCopier.h"

#include <cstdint>
#include <memory>

namespace Velto::Audio::AUHost
{

namespace
{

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
    return Serialization::CRecordKeyCopier::WriteData(record, stream, key);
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
    Serialization::CRecordKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt(kKeyVersion);
    complete = copy.CopyBool(kKeyBypassed) && complete;
    complete = copy.CopyInt(kKeyType) && complete;
    complete = copy.CopyInt(kKeySubType) && complete;
    complete = copy.CopyInt(kKeyManufacturer) && complete;
    complete = copy.CopyData(kKeyChunk) && complete;
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::AUHost
