/*
 * Stands in front of an in-memory data object so that a test can make the write of one chosen key
 * fail. Each write first compares its key with the chosen one and stops there with false on a
 * match, so the memory object never sees that value; otherwise the memory object's own result is
 * returned.
 */
#pragma once

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"

#include <cstdint>
#include <cstring>

namespace TessellarTest
{
// Fails the write of one key; everything else goes to a memory object.
class CFailingStream final : public Velto::Serialization::IWriteDataStream
{
public:
    // The pointer is kept, not the text, so the string must outlive the stream.
    explicit CFailingStream(const char* failKey) : m_failKey(failKey) {}
    bool WriteBool(const char* key, bool v) override { return Ok(key) && m_data.WriteBool(key, v); }
    bool WriteInt(const char* key, std::int32_t v) override { return Ok(key) && m_data.WriteInt(key, v); }
    bool WriteInt64(const char* key, std::int64_t v) override { return Ok(key) && m_data.WriteInt64(key, v); }
    bool WriteFloat(const char* key, float v) override { return Ok(key) && m_data.WriteFloat(key, v); }
    bool WriteDouble(const char* key, double v) override { return Ok(key) && m_data.WriteDouble(key, v); }
    bool WriteString(const char* key, const char* v) override { return Ok(key) && m_data.WriteString(key, v); }
    bool WriteData(const char* key, const void* d, std::int32_t n) override
    {
        return Ok(key) && m_data.WriteData(key, d, n);
    }
    bool WriteObject(const char* key, const Velto::Serialization::ISerialize& o) override
    {
        // Only the object's own key is compared; the memory object is not given this wrapper, so
        // keys inside the object are not.
        return Ok(key) && m_data.WriteObject(key, o);
    }
    const Velto::Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

private:
    bool Ok(const char* key) const { return std::strcmp(key, m_failKey) != 0; }
    const char* m_failKey;
    Velto::Serialization::CMemDataObject m_data;
};
} // namespace TessellarTest
