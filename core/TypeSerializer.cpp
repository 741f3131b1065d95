/*
 * Writes a record that names the class of an object before its fields, and stops at the first step
 * that fails.
 */
#include "core/TypeSerializer.h"

#include "core/Encodings.h"

#include <string>

namespace Velto::Serialization
{

char* MakeContentKey(const char* typeId)
{
    if (typeId == nullptr)
        return nullptr;
    // With a 38-character id this is 45 bytes, a multiple of three, so the base64 text needs no
    // padding.
    std::string raw = "content";
    raw += typeId;
    return Core::Base64Encode(raw.data(), static_cast<std::uint32_t>(raw.size()));
}

bool CTypeSerializer::SerializeTo(IWriteDataStream& stream) const
{
    if (!stream.WriteBool("isNull", m_object == nullptr))
        return false;
    if (m_object == nullptr)
        return true;
    const char* typeId = m_object->GetTypeId();
    // By now "isNull" has been written, so a refusal leaves a partial record.
    if (typeId == nullptr || typeId[0] == '\0')
        return false;
    if (!stream.WriteString("type", typeId))
        return false;
    std::unique_ptr<char[]> key(MakeContentKey(typeId));
    if (key == nullptr)
        return false;
    const ISerialize& content = *m_object;
    return stream.WriteObject(key.get(), content);
}

} // namespace Velto::Serialization
