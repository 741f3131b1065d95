#include "audio/vsthost/VSTStateData.h"

#include "serialization/RecordKeyCopier.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace Velto::Audio::VSTHost
{

namespace
{

// Where a stream's keys cannot be listed, the parameters looked for are bounded like those of a
// live effect.
constexpr int kMaxStoredParams = 65536;

constexpr const char* kHeadKeys[] = {"version", "bypassed", "uniqueID", "chunk"};
constexpr const char* kProgramKeys[] = {"programNumber", "programName"};

// The rank of a key in the order the effect writes its record; keys it does not write go last.
int KeyRank(const std::string& key)
{
    for (int k = 0; k < 4; ++k)
        if (key == kHeadKeys[k])
            return k;
    if (IsParameterKey(key))
        return 4;
    for (int k = 0; k < 2; ++k)
        if (key == kProgramKeys[k])
            return 5 + k;
    return 7;
}

} // namespace

bool IsParameterKey(const std::string& key)
{
    if (key.size() < 2 || key[0] != 'p' || (key[1] == '0' && key.size() > 2))
        return false;
    return std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CVSTStateData::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return Serialization::CRecordKeyCopier::WriteOrdered(m_record, stream, KeyRank);
}

bool CVSTStateData::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // A complete record replaces the whole one kept, whatever keys each has.
    if (!stream.IsIncremental())
        m_record.Clear();
    Serialization::CRecordKeyCopier copy(stream, m_record);
    bool complete = copy.CopyInt("version");
    std::int32_t version = 2;
    m_record.ReadInt("version", version);

    complete = copy.CopyBool("bypassed") && complete;
    complete = copy.CopyInt("uniqueID") && complete;
    copy.CopyData("chunk");
    if (version >= 2)
    {
        complete = copy.CopyInt("programNumber") && complete;
        complete = copy.CopyString("programName") && complete;
    }
    else
    {
        // Written back as they came, though an effect reading a record this old takes none of them.
        copy.CopyInt("programNumber");
        copy.CopyString("programName");
    }

    // Every parameter the record holds, gaps and a chunk beside them or not: the effect, once
    // found, takes what it can of them, and what it cannot goes back into the document anyway.
    // A parameter of an XML document is a text until read as a number.
    if (!copy.CopyOtherKeys(IsParameterKey))
    {
        char key[16] = "p";
        for (int i = 0; i < kMaxStoredParams; ++i)
        {
            *std::to_chars(key + 1, key + sizeof(key) - 1, i).ptr = '\0';
            copy.CopyDouble(key);
        }
    }
    return complete || stream.IsIncremental();
}

} // namespace Velto::Audio::VSTHost
