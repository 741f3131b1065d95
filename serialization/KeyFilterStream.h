#pragma once

// A write stream that hands on to another the writes of the keys it lets through, and takes the
// others as written: how a part of a record is copied out of the whole.

#include "core/DataStream.h"

#include <cstdint>

namespace Velto::Serialization
{

class CKeyFilterStream : public IWriteDataStream
{
public:
    explicit CKeyFilterStream(IWriteDataStream& target) : m_target(target) {}

    bool WriteBool(const char* key, bool value) override { return !Passes(key) || m_target.WriteBool(key, value); }
    bool WriteInt(const char* key, std::int32_t value) override
    {
        return !Passes(key) || m_target.WriteInt(key, value);
    }
    bool WriteInt64(const char* key, std::int64_t value) override
    {
        return !Passes(key) || m_target.WriteInt64(key, value);
    }
    bool WriteFloat(const char* key, float value) override
    {
        return !Passes(key) || m_target.WriteFloat(key, value);
    }
    bool WriteDouble(const char* key, double value) override
    {
        return !Passes(key) || m_target.WriteDouble(key, value);
    }
    bool WriteString(const char* key, const char* text) override
    {
        return !Passes(key) || m_target.WriteString(key, text);
    }
    bool WriteData(const char* key, const void* data, std::int32_t length) override
    {
        return !Passes(key) || m_target.WriteData(key, data, length);
    }
    bool WriteObject(const char* key, const ISerialize& object) override
    {
        return !Passes(key) || m_target.WriteObject(key, object);
    }
    const IConstNamedAttributes* GetContext() const override { return m_target.GetContext(); }

protected:
    virtual bool Passes(const char* key) const = 0;
    IWriteDataStream& Target() const { return m_target; }

private:
    IWriteDataStream& m_target;
};

} // namespace Velto::Serialization
