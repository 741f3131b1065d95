/*
 * Reads a state record into m_record and writes it back, both through CRecordKeyCopier, with
 * kStateKeys fixing the order of the output.
 */
#include "audio/auhost/AUStateData.h"

#include "audio/auhost/AUStateKeys.h"
#include "serialization/RecordKeyCopier.h"

#include <string>

namespace Velto::Audio::AUHost
{

namespace
{

// The order the adapter writes its record in; keys it does not write go last.
int KeyRank(const std::string& key)
{
    return Serialization::CRecordKeyCopier::RankAmong(key, kStateKeys);
}

} // namespace

bool CAUStateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return Serialization::CRecordKeyCopier::WriteOrdered(m_record, stream, KeyRank);
}

bool CAUStateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    if (!stream.IsIncremental())
        m_record.Clear();
    Serialization::CRecordKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt(kKeyVersion);
    // The copy stands left of &&, so a key that is missing does not keep the later ones from being
    // copied.
    complete = copy.CopyBool(kKeyBypassed) && complete;
    complete = copy.CopyInt(kKeyType) && complete;
    complete = copy.CopyInt(kKeySubType) && complete;
    complete = copy.CopyInt(kKeyManufacturer) && complete;
    complete = copy.CopyData(kKeyChunk) && complete;
    // Its outcome is not counted: only the six known keys decide whether the record is complete.
    copy.CopyOtherKeys();
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::AUHost
