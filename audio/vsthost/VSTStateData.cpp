#include "audio/vsthost/VSTStateData.h"

#include "core/CharString.h"
#include "serialization/RecordKeyCopier.h"

#include <charconv>
#include <cstdint>
#include <memory>

namespace Velto::Audio::VSTHost
{

namespace
{

// A parameter list in a stored record is bounded like the parameters of a live effect.
constexpr int kMaxStoredParams = 65536;

} // namespace

bool CVSTStateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return m_record.CopyTo(stream);
}

bool CVSTStateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    Serialization::CRecordKeyCopier copy(stream, m_record);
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
