#pragma once

// Test helpers: an incremental view over any read stream (the undo history's difference objects
// are the only incremental streams of the system), and round trips of typed math parts through
// the memory and XML data objects.

#include "core/DataStream.h"
#include "core/TypeSerializer.h"
#include "math/FunctionInterfaces.h"
#include "math/PartDeSerializer.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <memory>
#include <vector>

namespace MathTest
{

using Velto::Serialization::IDeSerialize;
using Velto::Serialization::IReadDataStream;

// Reads through to another stream but reports itself, and every nested object, as incremental.
class CIncrementalView final : public IReadDataStream
{
public:
    explicit CIncrementalView(const IReadDataStream& source) : m_source(source) {}

    bool IsIncremental() const override { return true; }
    bool ReadBool(const char* key, bool& value) const override { return m_source.ReadBool(key, value); }
    bool ReadInt(const char* key, std::int32_t& value) const override { return m_source.ReadInt(key, value); }
    bool ReadInt64(const char* key, std::int64_t& value) const override
    {
        return m_source.ReadInt64(key, value);
    }
    bool ReadFloat(const char* key, float& value) const override { return m_source.ReadFloat(key, value); }
    bool ReadDouble(const char* key, double& value) const override { return m_source.ReadDouble(key, value); }
    bool ReadString(const char* key, char*& text) const override { return m_source.ReadString(key, text); }
    bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const override
    {
        return m_source.ReadData(key, data, length);
    }
    bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const override
    {
        return m_source.ReadData(key, data, length);
    }
    bool ReadObject(const char* key, IDeSerialize& object) const override
    {
        CNested nested(object);
        return m_source.ReadObject(key, nested);
    }
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override
    {
        return m_source.ReadDataInto(key, buffer, length);
    }
    const Velto::Serialization::IConstNamedAttributes* GetContext() const override
    {
        return m_source.GetContext();
    }

private:
    class CNested final : public IDeSerialize
    {
    public:
        explicit CNested(IDeSerialize& object) : m_object(object) {}
        bool DeSerializeFrom(const IReadDataStream& stream) override
        {
            CIncrementalView view(stream);
            return m_object.DeSerializeFrom(view);
        }

    private:
        IDeSerialize& m_object;
    };

    const IReadDataStream& m_source;
};

// Writes one serializable object (its fields, no type record) under a key.
inline bool WriteFields(Velto::Serialization::IWriteDataStream& stream, const char* key,
                        const Velto::Serialization::ISerialize& object)
{
    return stream.WriteObject(key, object);
}

// Writes a typed part under "value".
inline bool WritePart(Velto::Serialization::IWriteDataStream& stream,
                      const Velto::Serialization::ITypeSerializable* part)
{
    return stream.WriteObject("value", Velto::Serialization::CTypeSerializer(part));
}

// Reads the typed part under "value" into a new object; null when the read fails.
template <class I> std::unique_ptr<I> ReadPart(const IReadDataStream& stream)
{
    const I* slot = nullptr;
    Velto::Math::TPartDeSerializer<I> reader(slot);
    if (!stream.ReadObject("value", reader))
    {
        delete slot;
        return nullptr;
    }
    return std::unique_ptr<I>(const_cast<I*>(slot));
}

// A part written into a memory data object and re-created from it through the type registry.
template <class I> std::unique_ptr<I> RoundTripMemory(const I& part)
{
    Velto::Serialization::CMemDataObject data;
    if (!WritePart(data, &part))
        return nullptr;
    return ReadPart<I>(data);
}

// The same through the text of an XML document, parsed again.
template <class I> std::unique_ptr<I> RoundTripXml(const I& part)
{
    Velto::Serialization::CXmlDataObject written("Preset");
    if (!WritePart(written, &part))
        return nullptr;
    char* text = nullptr;
    if (!written.SaveToString(text))
        return nullptr;
    std::unique_ptr<char[]> owned(text);
    Velto::Serialization::CXmlDataObject read("Preset");
    if (!read.Parse(text, std::char_traits<char>::length(text)))
        return nullptr;
    return ReadPart<I>(read);
}

// Values of a math object at a few points, for comparing two objects.
inline std::vector<double> Sample(const Velto::Math::IConstant& c)
{
    return {c.GetValue()};
}

inline std::vector<double> Sample(const Velto::Math::IFunction& f)
{
    std::vector<double> values;
    for (double x : {-3.0, -0.5, 0.0, 0.25, 1.0, 2.0, 7.5})
        values.push_back(f.GetValue(x));
    return values;
}

inline std::vector<double> Sample(const Velto::Math::IBinaryFunction& f)
{
    std::vector<double> values;
    for (double x : {-2.0, 0.0, 0.5, 3.0})
        for (double y : {-1.5, 0.0, 1.0, 4.0})
            values.push_back(f.GetValue(x, y));
    return values;
}

} // namespace MathTest
