#pragma once

// Writing records to streams and reading them back, for the tests of what saves and restores
// itself: XML text in both directions, and a stream that refuses one key.

#include "core/DataStream.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace TessellarTest
{
// The record `value` writes, as XML text; `answer` (when given) receives what SerializeTo answered.
inline std::string ToXml(const Velto::Serialization::ISerialize& value, bool* answer = nullptr)
{
    Velto::Serialization::CXmlDataObject xml("Value");
    const bool written = value.SerializeTo(xml);
    if (answer != nullptr)
        *answer = written;
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

// What DeSerializeFrom answers for the XML text.
inline bool FromXml(Velto::Serialization::IDeSerialize& value, const std::string& text)
{
    Velto::Serialization::CXmlDataObject xml("Value");
    EXPECT_TRUE(xml.Parse(text.c_str(), text.size()));
    return value.DeSerializeFrom(xml);
}

// The text under `key`; "<none>" when there is none.
inline std::string ReadString(const Velto::Serialization::CXmlDataObject& xml, const char* key)
{
    char* text = nullptr;
    if (!xml.ReadString(key, text) || text == nullptr)
        return "<none>";
    std::string result = text;
    delete[] text;
    return result;
}

// Fails the write of one key; everything else goes to a memory object.
class CFailingStream final : public Velto::Serialization::IWriteDataStream
{
public:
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
        return Ok(key) && m_data.WriteObject(key, o);
    }
    const Velto::Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

private:
    bool Ok(const char* key) const { return std::strcmp(key, m_failKey) != 0; }
    const char* m_failKey;
    Velto::Serialization::CMemDataObject m_data;
};
} // namespace TessellarTest
