#pragma once

// The keyed data-stream model through which every saved object writes itself as named, typed
// fields and reads itself back. Serializers are written against these interfaces only, so one
// serializer saves to memory, XML files, the clipboard and undo snapshots alike.
//
// The interfaces live in core so that core's own serializable classes (the data buffer, the type
// serializer, named attributes) can use them; the data objects that implement them (memory, XML)
// live in the serialization library, which core never links. A data buffer that must make a
// nested data object asks the type registry for the maker registered under
// kMemDataObjectMakerTypeId (see IDataObjectMaker).
//
// Ownership: ReadString and ReadData hand out array-new copies that the caller frees with
// delete[]. A stream never keeps what a caller passed to a write: texts, blocks and objects are
// copied (objects by writing themselves). Reads of a missing key, or of a key holding another kind,
// answer false and leave every output untouched.
//
// Threads: a data stream is used by one thread at a time.

#include "core/TypeInfo.h"

#include <cstdint>

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::Serialization
{

using Velto::Containers::IConstNamedAttributes;

class IDeSerialize;
class ISerialize;

class IReadDataStream
{
public:
    // True when the stream holds only the values that changed against a reference state: a missing
    // key then means "unchanged", and readers apply no default.
    virtual bool IsIncremental() const = 0;
    virtual bool ReadBool(const char* key, bool& value) const = 0;
    virtual bool ReadInt(const char* key, std::int32_t& value) const = 0;
    virtual bool ReadInt64(const char* key, std::int64_t& value) const = 0;
    virtual bool ReadFloat(const char* key, float& value) const = 0;
    virtual bool ReadDouble(const char* key, double& value) const = 0;
    // A new copy of the text, or null for a stored null text.
    virtual bool ReadString(const char* key, char*& text) const = 0;
    // Forwards to the unsigned form.
    virtual bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const = 0;
    // A new copy of the byte block and its length.
    virtual bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const = 0;
    // Lets the object read itself from the nested object of the key; answers what it answers.
    virtual bool ReadObject(const char* key, IDeSerialize& object) const = 0;
    // Copies a byte block into the caller's buffer. A null buffer asks for the length (true); a
    // buffer shorter than the block gets nothing, length receives the needed length (false).
    virtual bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const = 0;
    // The stream's context ("ApplicativeContext" and the like), or null. Borrowed.
    virtual const IConstNamedAttributes* GetContext() const = 0;
    virtual ~IReadDataStream() = default;
};

class IWriteDataStream
{
public:
    // Each write replaces whatever the key held and answers true when the value was stored.
    virtual bool WriteBool(const char* key, bool value) = 0;
    virtual bool WriteInt(const char* key, std::int32_t value) = 0;
    virtual bool WriteInt64(const char* key, std::int64_t value) = 0;
    virtual bool WriteFloat(const char* key, float value) = 0;
    virtual bool WriteDouble(const char* key, double value) = 0;
    virtual bool WriteString(const char* key, const char* text) = 0;
    virtual bool WriteData(const char* key, const void* data, std::int32_t length) = 0;
    // Creates a nested data object under the key and lets the object write itself into it.
    virtual bool WriteObject(const char* key, const ISerialize& object) = 0;
    virtual const IConstNamedAttributes* GetContext() const = 0;
    virtual ~IWriteDataStream() = default;
};

class IReadWriteDataStream : public virtual IReadDataStream, public virtual IWriteDataStream
{
public:
    // One context for both sides.
    const IConstNamedAttributes* GetContext() const override = 0;
    ~IReadWriteDataStream() override = default;
};

class ISerialize
{
public:
    // True when every field was written.
    virtual bool SerializeTo(IWriteDataStream& stream) const = 0;
    virtual ~ISerialize() = default;
};

class IDeSerialize
{
public:
    // True when every field was read.
    virtual bool DeSerializeFrom(const IReadDataStream& stream) = 0;
    virtual ~IDeSerialize() = default;
};

class ISerializable : public virtual ISerialize, public virtual IDeSerialize
{
public:
    ~ISerializable() override = default;
};

// An object stored polymorphically: it names its class so that a reader can re-create it through
// the type registry (CTypeSerializer, TRuntimeDeSerializer).
class ITypeSerializable : public virtual ISerializable
{
public:
    ~ITypeSerializable() override = default;
    virtual const char* GetTypeId() const = 0;
};

// A whole keyed store (the memory data object): a stream that can also be written into another
// stream as one object, read back from one, copied entry by entry and cloned.
class IDataObject : public virtual IReadWriteDataStream, public virtual ISerializable
{
public:
    ~IDataObject() override = default;
    virtual bool HasValue(const char* key) const = 0;
    // True whether or not the key existed.
    virtual bool RemoveValue(const char* key) = 0;
    virtual void Clear() = 0;
    // Writes every entry into the target under its own key; true when every entry was written.
    virtual bool CopyTo(IWriteDataStream& target) const = 0;
    // An independent deep copy with the same context, null texts included; the caller owns it.
    virtual IDataObject* Clone() const = 0;
};

// Makes the empty data objects that data buffers nest. The serialization library registers one
// under (kMemDataObjectMakerTypeId, id of IDataObjectMaker); without it a data buffer cannot hold
// a nested object and answers false where it would need one.
class IDataObjectMaker
{
public:
    virtual ~IDataObjectMaker() = default;
    // A new empty data object with the given (borrowed) context; the caller owns it.
    virtual IDataObject* MakeDataObject(const IConstNamedAttributes* context) const = 0;
};

inline constexpr const char* kMemDataObjectMakerTypeId = "{187EDB92-6AF2-4AF5-91B2-C053D631362A}";

} // namespace Velto::Serialization

VELTO_TYPE_INFO(Velto::Serialization::IDataObjectMaker, "Serialization::IDataObjectMaker",
                "{13E60224-DFE1-4F48-A5EB-8C3783CA8C71}")
VELTO_TYPE_INFO(Velto::Serialization::ITypeSerializable, "Serialization::ITypeSerializable",
                "{DDF6EF3C-BE62-4FC7-8224-C8F53C746637}")
