/*
 * Steers serialization through small adapters, so a test decides what a reader sees and which
 * write fails. All of them work on nested objects: the read view wraps each nested stream in
 * another view, the refusing writer hands itself down to nested objects, and the path reader takes
 * one key off the path per level. The view borrows the stream it wraps, which must outlive it.
 */
#pragma once

// Data-stream helpers for the table tests: records written by a function, a read view that
// answers IsIncremental at every level (as an undo snapshot does), a writer that refuses one key,
// and a reader of one int at a path of nested objects.

#include "core/DataStream.h"

#include <functional>
#include <string>
#include <vector>

namespace Velto::Audio::PluginHost::Test
{

// An object whose SerializeTo is the given function.
class CWriteFunction : public Serialization::ISerialize
{
public:
    explicit CWriteFunction(std::function<bool(Serialization::IWriteDataStream&)> write)
        : m_write(std::move(write))
    {
    }
    // An empty std::function would throw std::bad_function_call here, so the caller has to pass a
    // callable one.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override { return m_write(stream); }

private:
    std::function<bool(Serialization::IWriteDataStream&)> m_write;
};

class CIncrementalView : public Serialization::IReadDataStream
{
public:
    explicit CIncrementalView(const Serialization::IReadDataStream& inner) : m_inner(inner) {}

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
    bool ReadObject(const char* key, Serialization::IDeSerialize& object) const override
    {
        // The stream calls the wrapper instead of the object. Passing the object straight on would
        // show it the inner stream's own IsIncremental answer from the second level down.
        CNested nested(object);
        return m_inner.ReadObject(key, nested);
    }
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override
    {
        return m_inner.ReadDataInto(key, buffer, length);
    }
    const Containers::IConstNamedAttributes* GetContext() const override { return m_inner.GetContext(); }

private:
    class CNested : public Serialization::IDeSerialize
    {
    public:
        explicit CNested(Serialization::IDeSerialize& object) : m_object(object) {}
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
        {
            // The view lives only for this call, so the object must not keep a reference to the
            // stream it reads from.
            CIncrementalView view(stream);
            return m_object.DeSerializeFrom(view);
        }

    private:
        Serialization::IDeSerialize& m_object;
    };

    const Serialization::IReadDataStream& m_inner;
};

// Accepts every write (and nested object) except those under one key, at any depth.
class CRefusingWriter : public Serialization::IWriteDataStream
{
public:
    explicit CRefusingWriter(std::string refused) : m_refused(std::move(refused)) {}

    bool WriteBool(const char* key, bool) override { return Take(key); }
    bool WriteInt(const char* key, std::int32_t) override { return Take(key); }
    bool WriteInt64(const char* key, std::int64_t) override { return Take(key); }
    bool WriteFloat(const char* key, float) override { return Take(key); }
    bool WriteDouble(const char* key, double) override { return Take(key); }
    bool WriteString(const char* key, const char*) override { return Take(key); }
    bool WriteData(const char* key, const void*, std::int32_t) override { return Take(key); }
    bool WriteObject(const char* key, const Serialization::ISerialize& object) override
    {
        // The nested object writes first and into this same writer, so its keys are recorded
        // before its own: an object "a" holding "x" and "y" gives x, y, a.
        const bool written = object.SerializeTo(*this);
        // Take stands first so that the key is recorded even when the nested object failed; the
        // other order would skip it.
        return Take(key) && written;
    }
    const Containers::IConstNamedAttributes* GetContext() const override { return nullptr; }

    // Keys in the order they were tried, the refused one included, without their parent's name; a
    // key used at two levels appears twice.
    std::vector<std::string> keys;

private:
    bool Take(const char* key)
    {
        // Builds a std::string from the key, so a null key is not allowed.
        keys.emplace_back(key);
        return m_refused != key;
    }
    std::string m_refused;
};

// The int at path[0] / path[1] / ... ; false when any step is missing.
inline bool ReadIntAt(const Serialization::IReadDataStream& stream, std::vector<std::string> path,
                      std::int32_t& value)
{
    // End of the recursion: the last key names the int itself, the ones before it name objects.
    // The path must hold at least one key, since front() on an empty vector is undefined.
    if (path.size() == 1)
        return stream.ReadInt(path[0].c_str(), value);
    class CStep : public Serialization::IDeSerialize
    {
    public:
        CStep(std::vector<std::string> rest, std::int32_t& value) : m_rest(std::move(rest)), m_value(value) {}
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
        {
            return ReadIntAt(stream, m_rest, m_value);
        }

    private:
        std::vector<std::string> m_rest;
        std::int32_t& m_value;
    };
    const std::string first = path.front();
    // For the path a, b, c this reads object "a" with the rest b, c, then object "b" with the rest
    // c, and then the int "c". The value is passed by reference through all steps, so the
    // innermost read fills the caller's variable.
    CStep step(std::vector<std::string>(path.begin() + 1, path.end()), value);
    return stream.ReadObject(first.c_str(), step);
}

} // namespace Velto::Audio::PluginHost::Test
