#pragma once

// List elements of saved states: a name with a value, and a name with a polymorphic object.
//   named value          "name" (text), "value" (integer, double, text or child object)
//   named typed pointer  "name" (text), "value" (child object in the type serializer's record)

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/TypeSerializer.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Velto::Serialization
{

// T is int, double, char* (an owned text kept in a CCharString) or a serializable class (written as
// a child object and read in place).
template <class T>
class TSerializableNamedValue : public virtual ISerializable
{
    static constexpr bool kIsText = std::is_same_v<T, char*>;
    static constexpr bool kIsObject = std::is_base_of_v<ISerialize, T>;
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double> || kIsText || kIsObject,
                  "a named value holds an int, a double, a text or a serializable object");

public:
    using Storage = std::conditional_t<kIsText, Core::CCharString, T>;

    TSerializableNamedValue() : m_value() {}
    TSerializableNamedValue(const char* name, const Storage& value) : m_name(name), m_value(value) {}
    TSerializableNamedValue(const TSerializableNamedValue& other) = default;
    TSerializableNamedValue& operator=(const TSerializableNamedValue& other) = default;
    ~TSerializableNamedValue() override = default;

    const char* GetName() const { return m_name.GetString(); }
    void SetName(const char* name) { m_name = name; }
    const Storage& GetValue() const { return m_value; }
    Storage& GetValue() { return m_value; }
    void SetValue(const Storage& value) { m_value = value; }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", m_name.GetString());
        bool valueWritten = false;
        if constexpr (kIsText)
            valueWritten = stream.WriteString("value", m_value.GetString());
        else if constexpr (kIsObject)
            valueWritten = stream.WriteObject("value", m_value);
        else if constexpr (std::is_same_v<T, int>)
            valueWritten = stream.WriteInt("value", m_value);
        else
            valueWritten = stream.WriteDouble("value", m_value);
        return nameWritten && valueWritten;
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        char* name = nullptr;
        const bool nameRead = stream.ReadString("name", name);
        if (nameRead)
            m_name.Adopt(name);
        bool valueRead = false;
        if constexpr (kIsText)
        {
            char* text = nullptr;
            valueRead = stream.ReadString("value", text);
            if (valueRead)
                m_value.Adopt(text);
            return (nameRead && valueRead) || stream.IsIncremental();
        }
        else
        {
            if constexpr (kIsObject)
                valueRead = stream.ReadObject("value", m_value);
            else if constexpr (std::is_same_v<T, int>)
            {
                std::int32_t v = 0;
                valueRead = stream.ReadInt("value", v);
                if (valueRead)
                    m_value = v;
            }
            else
                valueRead = stream.ReadDouble("value", m_value);
            return nameRead && valueRead;
        }
    }

private:
    Core::CCharString m_name;
    Storage m_value;
};

// A name and an object that knows its class (T derives from ITypeSerializable and has Clone).
// The entry owns its object: copies hold clones, and a read that replaces or drops the object
// frees it, so two entries never share one object.
template <class T>
class TSerializableNamedTypedPointer : public virtual ISerializable
{
public:
    TSerializableNamedTypedPointer() = default;
    // Takes ownership of object.
    TSerializableNamedTypedPointer(const char* name, T* object) : m_name(name), m_value(object) {}
    TSerializableNamedTypedPointer(const TSerializableNamedTypedPointer& other)
        : m_name(other.m_name), m_value(CloneOf(other.m_value))
    {
    }
    TSerializableNamedTypedPointer(TSerializableNamedTypedPointer&& other) noexcept
        : m_name(std::move(other.m_name)), m_value(std::exchange(other.m_value, nullptr))
    {
    }
    TSerializableNamedTypedPointer& operator=(const TSerializableNamedTypedPointer& other)
    {
        if (this != &other)
        {
            T* copy = CloneOf(other.m_value);
            delete m_value;
            m_value = copy;
            m_name = other.m_name;
        }
        return *this;
    }
    TSerializableNamedTypedPointer& operator=(TSerializableNamedTypedPointer&& other) noexcept
    {
        if (this != &other)
        {
            delete m_value;
            m_value = std::exchange(other.m_value, nullptr);
            m_name = std::move(other.m_name);
        }
        return *this;
    }
    ~TSerializableNamedTypedPointer() override { delete m_value; }

    const char* GetName() const { return m_name.GetString(); }
    void SetName(const char* name) { m_name = name; }
    T* GetValue() const { return m_value; }
    // Takes ownership of object; the previous object is freed.
    void SetValue(T* object)
    {
        if (object != m_value)
            delete m_value;
        m_value = object;
    }
    // Hands the object to the caller; the entry is left without one.
    T* Detach() { return std::exchange(m_value, nullptr); }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", m_name.GetString());
        const bool valueWritten = stream.WriteObject("value", CTypeSerializer(m_value));
        return nameWritten && valueWritten;
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        char* name = nullptr;
        const bool nameRead = stream.ReadString("name", name);
        if (nameRead)
            m_name.Adopt(name);
        // The reader frees what it replaces or drops, so m_value never dangles.
        TRuntimeDeSerializer<T> reader(&m_value);
        const bool valueRead = stream.ReadObject("value", reader);
        if (!valueRead && !stream.IsIncremental())
            SetValue(nullptr);
        return (nameRead && valueRead) || stream.IsIncremental();
    }

private:
    static T* CloneOf(const T* object)
    {
        return object != nullptr ? const_cast<T*>(static_cast<const T*>(object->Clone())) : nullptr;
    }

    Core::CCharString m_name;
    T* m_value = nullptr; // owned
};

} // namespace Velto::Serialization
