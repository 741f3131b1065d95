#pragma once

// One value of an undo snapshot (CIncrementalMemDataObject). Like the memory data object's buffer,
// but its kind tags never leave memory: the two integer widths share tag 2 and are told apart by
// their size. Values up to eight bytes are held inline, so a snapshot entry of a number costs one
// allocation.
//
// Equality decides whether a snapshot shares its base's value: floating point values compare by
// their bits, so a NaN never equals a number (and -0 differs from +0); restoring then always
// writes back exactly what was recorded.
//
// Threads: one thread at a time.

#include "core/DataStream.h"

#include <cstdint>
#include <memory>

namespace Velto::Serialization
{

class CIncrementalMemDataObject;

class CIncrementalDataBuffer
{
public:
    enum Kind : std::int32_t
    {
        kEmpty = -1,
        kObject = 0,
        kBool = 1,
        kInteger = 2, // 4 bytes: 32-bit, 8 bytes: 64-bit
        kFloat = 3,
        kDouble = 4,
        kText = 5, // the characters and their NUL; no bytes for a null text
        kData = 6,
    };

    // The context is handed to a nested object that the buffer makes; borrowed.
    explicit CIncrementalDataBuffer(const IConstNamedAttributes* context = nullptr) : m_context(context) {}
    ~CIncrementalDataBuffer();
    CIncrementalDataBuffer(const CIncrementalDataBuffer&) = delete;
    CIncrementalDataBuffer& operator=(const CIncrementalDataBuffer&) = delete;

    // Each getter needs its kind and size exactly; otherwise false and the output is untouched.
    bool GetValue(bool& value) const;
    bool GetValue(std::int32_t& value) const;
    bool GetValue(std::int64_t& value) const;
    bool GetValue(float& value) const;
    bool GetValue(double& value) const;
    // A new array-new copy, or null for a null text.
    bool GetValue(char*& text) const;
    bool GetData(unsigned char*& data, std::int32_t& length) const;
    // A new array-new copy and its length; null and 0 for an empty block.
    bool GetData(unsigned char*& data, std::uint32_t& length) const;
    // A null buffer asks for the length (true); a shorter one gets nothing and the needed length.
    bool CopyData(void* buffer, std::uint32_t& length) const;
    // Lets the reader read itself from the nested object.
    bool GetObject(IDeSerialize& reader) const;

    // Setters replace whatever the buffer held.
    void SetValue(bool value);
    void SetValue(std::int32_t value);
    void SetValue(std::int64_t value);
    void SetValue(float value);
    void SetValue(double value);
    void SetValue(const char* text);
    // False for a negative length or null bytes with a length.
    bool SetData(const void* data, std::int32_t length);
    // Makes a nested object against the base buffer's nested object (when it holds one), lets the
    // writer write itself into it and keeps it; `unchanged` receives the nested object's unchanged
    // flag. Answers the writer's answer.
    bool SetObject(const ISerialize& writer, const CIncrementalDataBuffer* baseBuffer, bool& unchanged);
    // Holds an existing nested object (a difference object).
    void SetObject(std::shared_ptr<CIncrementalMemDataObject> object);

    bool IsEqual(bool value) const;
    bool IsEqual(std::int32_t value) const;
    bool IsEqual(std::int64_t value) const;
    bool IsEqual(float value) const;
    bool IsEqual(double value) const;
    // Two null texts are equal; a null text never equals a non-null one.
    bool IsEqual(const char* text) const;
    // A null block equals an empty one.
    bool IsEqual(const void* data, std::int32_t length) const;
    // Same kind, size and bytes; nested objects are equal only when they are the same object.
    bool IsEqual(const CIncrementalDataBuffer& other) const;

    // Writes the value into the stream under the key (a nested object as a nested object); false
    // for an empty buffer or when the stream refuses it.
    bool CopyTo(IWriteDataStream& stream, const char* key) const;

    std::int32_t GetKind() const { return m_kind; }
    std::uint32_t GetSize() const { return m_size; }
    const std::shared_ptr<CIncrementalMemDataObject>& GetNestedObject() const { return m_object; }
    const IConstNamedAttributes* GetContext() const { return m_context; }

private:
    static constexpr std::uint32_t kInlineBytes = 8;

    void Release();
    void Store(std::int32_t kind, const void* bytes, std::uint32_t size);
    const unsigned char* Bytes() const { return m_size > kInlineBytes ? m_heap : m_inline; }
    template <class T> bool GetScalar(std::int32_t kind, T& value) const;
    template <class T> bool IsEqualScalar(std::int32_t kind, T value) const;

    std::int32_t m_kind = kEmpty;
    std::uint32_t m_size = 0;
    union
    {
        unsigned char m_inline[kInlineBytes];
        unsigned char* m_heap; // array-new, owned, when m_size > kInlineBytes
    };
    std::shared_ptr<CIncrementalMemDataObject> m_object; // kind 0
    const IConstNamedAttributes* m_context;
};

} // namespace Velto::Serialization
