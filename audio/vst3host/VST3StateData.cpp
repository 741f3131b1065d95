#include "audio/vst3host/VST3StateData.h"

#include "serialization/RecordKeyCopier.h"

#include <cstdint>
#include <memory>

namespace Velto::Audio::VST3Host
{

bool CVST3StateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool written = true;
    std::int32_t version = 0;
    if (m_record.ReadInt("version", version))
        written = stream.WriteInt("version", version) && written;
    bool bypassed = false;
    if (m_record.ReadBool("bypassed", bypassed))
        written = stream.WriteBool("bypassed", bypassed) && written;
    written = Serialization::CRecordKeyCopier::WriteData(m_record, stream, "chunk") && written;
    written = Serialization::CRecordKeyCopier::WriteData(m_record, stream, "controllerChunk") && written;
    return written;
}

bool CVST3StateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    Serialization::CRecordKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt("version");
    complete = copy.CopyBool("bypassed") && complete;
    complete = copy.CopyData("chunk") && complete;
    copy.CopyData("controllerChunk");
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::VST3Host
