/*
 * Passes reads on to a wrapped stream unchanged and differs just in reporting itself as
 * incremental. Nested objects receive their own stream through a callback, so ReadObject puts a
 * small adapter in between that wraps that stream in another view. The views and adapters hold
 * references and own nothing.
 */
#pragma once

// A read view that answers IsIncremental for a stream and for every object nested in it, so that
// tests can read a memory data object the way an undo snapshot is read.

#include "core/DataStream.h"

namespace PluginTest
{

// The wrapped stream must outlive the view, which keeps a reference to it.
class CIncrementalView : public Velto::Serialization::IReadDataStream
{
public:
    explicit CIncrementalView(const Velto::Serialization::IReadDataStream& inner) : m_inner(inner) {}

    bool IsIncremental() const override { return true; }
    bool ReadBool(const char* key, bool& value) const override { return m_inner.ReadBool(key, value); }
    bool ReadInt(const char* key, std::int32_t& value) const override { return m_inner.ReadInt(key, value); }
    bool ReadInt64(const char* key, std::int64_t& value) const override
    {
        return m_inner.ReadInt64(key, value);
    }
    bool ReadFloat(const char* key, float& value) const override { return m_inner.ReadFloat(key, value); }
    bool ReadDouble(const char* key, double& value) const override { return m_inner.ReadDouble(key, value); }
    bool ReadString(const char* key, char*& text) const override { return m_inner.ReadString(key, text); }
    bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const override
    {
        return m_inner.ReadData(key, data, length);
    }
    bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const override
    {
        return m_inner.ReadData(key, data, length);
    }
    // The inner stream calls nested.DeSerializeFrom with its own child stream. Passing object
    // directly would hand it that plain stream, and its IsIncremental answer would be the inner
    // stream's again.
    bool ReadObject(const char* key, Velto::Serialization::IDeSerialize& object) const override
    {
        CNested nested(object);
        return m_inner.ReadObject(key, nested);
    }
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override
    {
        return m_inner.ReadDataInto(key, buffer, length);
    }
    const Velto::Containers::IConstNamedAttributes* GetContext() const override
    {
        return m_inner.GetContext();
    }

private:
    // Stands in for the real target during one ReadObject call. As the target gets a view, its own
    // ReadObject calls wrap the next level in the same way, to any depth.
    class CNested : public Velto::Serialization::IDeSerialize
    {
    public:
        explicit CNested(Velto::Serialization::IDeSerialize& object) : m_object(object) {}
        bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
        {
            CIncrementalView view(stream);
            return m_object.DeSerializeFrom(view);
        }

    private:
        Velto::Serialization::IDeSerialize& m_object;
    };

    const Velto::Serialization::IReadDataStream& m_inner;
};

} // namespace PluginTest
