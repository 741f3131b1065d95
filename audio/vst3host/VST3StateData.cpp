/*
 * Reads and writes a plug-in's state record through one shared key copier, so what was read can be
 * saved again with the known keys in a fixed order.
 */
#include "audio/vst3host/VST3StateData.h"

#include "serialization/RecordKeyCopier.h"

#include <string>

namespace Velto::Audio::VST3Host
{

namespace
{

constexpr const char* kStateKeys[] = {"version", "bypassed", "chunk", "controllerChunk"};

// The order the adapter writes its record in; keys it does not write go last.
int KeyRank(const std::string& key)
{
    return Serialization::CRecordKeyCopier::RankAmong(key, kStateKeys);
}

} // namespace

bool CVST3StateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return Serialization::CRecordKeyCopier::WriteOrdered(m_record, stream, KeyRank);
}

bool CVST3StateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    if (!stream.IsIncremental())
        m_record.Clear();
    Serialization::CRecordKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt("version");
    // The copy stands left of && so that it runs even when an earlier key failed: without
    // "version", "chunk" is still copied.
    complete = copy.CopyBool("bypassed") && complete;
    complete = copy.CopyData("chunk") && complete;
    // Its result is dropped, so a record without this key can still be complete.
    copy.CopyData("controllerChunk");
    copy.CopyOtherKeys();
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::VST3Host
