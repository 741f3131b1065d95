#pragma once

// One typed value cell: a bool, a 32- or 64-bit integer, a float, a double, a text, a block of bytes
// or a nested data object. The memory data object keeps every value written to it as one data
// buffer; a read succeeds only when the buffer holds exactly the wanted kind. The kind numbers are
// part of every serialized buffer (and so of stored files): never renumber them.
//
// Threads: a buffer is used by one thread at a time.

#include "core/DataStream.h"
#include "core/TypeInfo.h"

#include <cstdint>

namespace Velto::Serialization
{

class IConstDataHolder
{
public:
    virtual bool GetValue(bool& value) const = 0;
    virtual bool GetValue(std::int32_t& value) const = 0;
    virtual bool GetValue(std::int64_t& value) const = 0;
    virtual bool GetValue(float& value) const = 0;
    virtual bool GetValue(double& value) const = 0;
    // A new array-new copy of the text, or null for a null text.
    virtual bool GetValue(char*& text) const = 0;
    // Forwards to the unsigned form.
    virtual bool GetData(unsigned char*& data, std::int32_t& size) const = 0;
    // A new array-new copy of the bytes and their number; null and 0 for an empty block.
    virtual bool GetData(unsigned char*& data, std::uint32_t& size) const = 0;
    // Lets the reader read itself from the nested data object.
    virtual bool GetObject(IDeSerialize& reader) const = 0;
    virtual ~IConstDataHolder() = default;
};

class IDataHolder : public virtual IConstDataHolder
{
public:
    ~IDataHolder() override = default;
    virtual bool SetValue(bool value) = 0;
    virtual bool SetValue(std::int32_t value) = 0;
    virtual bool SetValue(std::int64_t value) = 0;
    virtual bool SetValue(float value) = 0;
    virtual bool SetValue(double value) = 0;
    // A null text is a value of its own, distinct from "".
    virtual bool SetValue(const char* text) = 0;
    virtual bool SetData(const void* data, std::int32_t size) = 0;
    // Makes a nested data object and lets the writer write itself into it; answers the writer's
    // answer (the object is kept either way).
    virtual bool SetObject(const ISerialize& writer) = 0;
};

class CDataBuffer : public virtual IDataHolder, public virtual ITypeSerializable
{
public:
    enum Kind : std::int32_t
    {
        kRaw = -1, // untyped bytes: the state after construction
        kObject = 0,
        kBool = 1,
        kInt = 2,
        kFloat = 3,
        kDouble = 4,
        kText = 5, // the characters and their NUL; no bytes for a null text
        kData = 6,
        kInt64 = 7,
    };

    // Kind -1; size bytes (uninitialised) are held when size is not 0. The context is handed to a
    // nested data object that the buffer makes; it is borrowed.
    explicit CDataBuffer(std::uint32_t size = 0, const IConstNamedAttributes* context = nullptr);
    // A deep copy: nested data objects are cloned, null texts kept.
    CDataBuffer(const CDataBuffer& other);
    CDataBuffer& operator=(const CDataBuffer& other);
    ~CDataBuffer() override;

    bool GetValue(bool& value) const override;
    bool GetValue(std::int32_t& value) const override;
    bool GetValue(std::int64_t& value) const override;
    bool GetValue(float& value) const override;
    bool GetValue(double& value) const override;
    bool GetValue(char*& text) const override;
    bool GetData(unsigned char*& data, std::int32_t& size) const override;
    bool GetData(unsigned char*& data, std::uint32_t& size) const override;
    bool GetObject(IDeSerialize& reader) const override;

    bool SetValue(bool value) override;
    bool SetValue(std::int32_t value) override;
    bool SetValue(std::int64_t value) override;
    bool SetValue(float value) override;
    bool SetValue(double value) override;
    bool SetValue(const char* text) override;
    bool SetData(const void* data, std::int32_t size) override;
    bool SetObject(const ISerialize& writer) override;

    // Kind 6 only. A null target asks for the size (true). A target announced smaller than the
    // block gets nothing and size receives the needed size (false).
    bool CopyData(void* target, std::uint32_t& size) const;

    // False unless the kind matches. Floating point values are equal when == says so or when both
    // are NaN. Two null texts (or empty blocks) are equal.
    bool IsEqual(bool value) const;
    bool IsEqual(std::int32_t value) const;
    bool IsEqual(std::int64_t value) const;
    bool IsEqual(float value) const;
    bool IsEqual(double value) const;
    bool IsEqual(const char* text) const;
    bool IsEqual(const void* data, std::int32_t size) const;

    // "type" (the kind) and "value" (the bytes as a block, or the nested object as a child).
    bool SerializeTo(IWriteDataStream& stream) const override;
    // Refuses (false, empty buffer) an unknown kind and a text without its terminating NUL.
    bool DeSerializeFrom(const IReadDataStream& stream) override;
    const char* GetTypeId() const override;

    // Writes the value under the key with the stream's write of its kind; false for an empty or
    // untyped buffer or a size that does not fit the kind. A null text is handed on as null, so a
    // stream that can hold one keeps it and one that cannot answers false.
    bool CopyTo(IWriteDataStream& stream, const char* key) const;

    std::int32_t GetKind() const { return m_kind; }
    std::uint32_t GetSize() const { return m_size; }
    // The nested data object of kind 0, or null.
    const IDataObject* GetNestedObject() const { return m_kind == kObject ? m_object : nullptr; }
    const IConstNamedAttributes* GetContext() const { return m_context; }

private:
    void Release();
    bool StoreBytes(std::int32_t kind, const void* bytes, std::uint32_t size);
    template <class T>
    bool GetScalar(std::int32_t kind, T& value) const;

    std::uint32_t m_size = 0;
    std::int32_t m_kind = kRaw;
    unsigned char* m_bytes = nullptr; // every kind but 0; array-new, owned
    IDataObject* m_object = nullptr;  // kind 0; owned
    const IConstNamedAttributes* m_context = nullptr;
};

// Writes every entry of a data object into the stream it is given (CopyTo), so that a nested
// object is copied into another stream with the same nesting. False without a data object.
class CMemDataObjectWriter : public virtual ISerialize
{
public:
    explicit CMemDataObjectWriter(const IDataObject* object) : m_object(object) {}
    bool SerializeTo(IWriteDataStream& stream) const override;

private:
    const IDataObject* m_object; // borrowed
};

// The registered maker of nested data objects, or null when none is linked in.
const IDataObjectMaker* GetDataObjectMaker();

} // namespace Velto::Serialization

VELTO_TYPE_INFO(Velto::Serialization::CDataBuffer, "Serialization::CDataBuffer",
                "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}")
