/*
 * Stores one tagged value as raw bytes, or as a shared nested object, and hands it back, compares
 * it or writes it to a stream. Setters for plain values go through Store, which frees the old
 * value before copying the new bytes; nested objects bypass it and leave the size at 0. Getters
 * and comparisons test the kind, and mostly the size too, before they touch the bytes. The size
 * also tells whether the bytes lie inline or on the heap, so size and storage must change
 * together.
 */
#include "serialization/IncrementalDataBuffer.h"

#include "serialization/IncrementalMemDataObject.h"

#include <cstring>

namespace Velto::Serialization
{

CIncrementalDataBuffer::~CIncrementalDataBuffer()
{
    Release();
}

void CIncrementalDataBuffer::Release()
{
    // The size tells which union member is live, so it is tested before it is reset; for a small
    // value m_heap would be read from inline bytes.
    if (m_size > kInlineBytes)
        delete[] m_heap;
    m_size = 0;
    m_kind = kEmpty;
    m_object.reset();
}

// Size and kind are set only once the bytes are in place, so an allocation that throws leaves the
// buffer empty rather than pointing at memory it does not have.
void CIncrementalDataBuffer::Store(std::int32_t kind, const void* bytes, std::uint32_t size)
{
    Release();
    unsigned char* target = m_inline;
    if (size > kInlineBytes)
    {
        m_heap = new unsigned char[size];
        target = m_heap;
    }
    // A null text or empty block arrives with a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(target, bytes, size);
    m_size = size;
    m_kind = kind;
}

template <class T> bool CIncrementalDataBuffer::GetScalar(std::int32_t kind, T& value) const
{
    // The size separates the integer widths: a 64-bit value holds 8 bytes, so reading it as 32-bit
    // fails instead of cutting it off.
    if (m_kind != kind || m_size != sizeof(T))
        return false;
    std::memcpy(&value, Bytes(), sizeof(T));
    return true;
}

bool CIncrementalDataBuffer::GetValue(bool& value) const
{
    if (m_kind != kBool || m_size != 1)
        return false;
    value = Bytes()[0] != 0;
    return true;
}

bool CIncrementalDataBuffer::GetValue(std::int32_t& value) const
{
    return GetScalar(kInteger, value);
}

bool CIncrementalDataBuffer::GetValue(std::int64_t& value) const
{
    return GetScalar(kInteger, value);
}

bool CIncrementalDataBuffer::GetValue(float& value) const
{
    return GetScalar(kFloat, value);
}

bool CIncrementalDataBuffer::GetValue(double& value) const
{
    return GetScalar(kDouble, value);
}

bool CIncrementalDataBuffer::GetValue(char*& text) const
{
    if (m_kind != kText)
        return false;
    // Size 0 means a null text. An empty string still has its NUL and so has size 1, which keeps
    // the two apart.
    if (m_size == 0)
    {
        text = nullptr;
        return true;
    }
    // The caller owns the copy and frees it with delete[].
    text = new char[m_size];
    std::memcpy(text, Bytes(), m_size);
    text[m_size - 1] = '\0';
    return true;
}

bool CIncrementalDataBuffer::GetData(unsigned char*& data, std::int32_t& length) const
{
    // Locals take the result first, so a refusal leaves both of the caller's outputs untouched.
    unsigned char* block = nullptr;
    std::uint32_t size = 0;
    if (!GetData(block, size))
        return false;
    data = block;
    length = static_cast<std::int32_t>(size); // written through a 32-bit signed length
    return true;
}

bool CIncrementalDataBuffer::GetData(unsigned char*& data, std::uint32_t& length) const
{
    if (m_kind != kData)
        return false;
    if (m_size == 0)
    {
        data = nullptr;
        length = 0;
        return true;
    }
    data = new unsigned char[m_size];
    std::memcpy(data, Bytes(), m_size);
    length = m_size;
    return true;
}

bool CIncrementalDataBuffer::CopyData(void* buffer, std::uint32_t& length) const
{
    if (m_kind != kData)
        return false;
    // A caller can ask for the length with a null buffer, allocate, and call again. With 10 bytes
    // stored, a length of 4 comes back as 10 with false and nothing copied.
    if (buffer == nullptr)
    {
        length = m_size;
        return true;
    }
    if (length < m_size)
    {
        length = m_size;
        return false;
    }
    if (m_size > 0)
        std::memcpy(buffer, Bytes(), m_size);
    length = m_size;
    return true;
}

bool CIncrementalDataBuffer::CopyTo(IWriteDataStream& stream, const char* key) const
{
    // A nested object writes its values the same way.
    class CNested final : public ISerialize
    {
    public:
        // Borrows the object; the adapter is a temporary that lives until WriteObject returns.
        explicit CNested(const CIncrementalMemDataObject& object) : m_object(object) {}
        bool SerializeTo(IWriteDataStream& target) const override { return m_object.CopyTo(target); }

    private:
        const CIncrementalMemDataObject& m_object;
    };
    switch (m_kind)
    {
    case kObject:
        return m_object != nullptr && stream.WriteObject(key, CNested(*m_object));
    case kText:
        return stream.WriteString(key, m_size != 0 ? reinterpret_cast<const char*>(Bytes()) : nullptr);
    case kData:
        return stream.WriteData(key, Bytes(), static_cast<std::int32_t>(m_size));
    case kBool:
        return m_size == 1 && stream.WriteBool(key, Bytes()[0] != 0);
    case kInteger:
    {
        std::int32_t narrow = 0;
        std::int64_t wide = 0;
        // At most one of the two reads succeeds, as the stored size is either 4 or 8, so the value
        // is written back at the width it was set with.
        return GetScalar(kInteger, narrow) ? stream.WriteInt(key, narrow)
                                           : GetScalar(kInteger, wide) && stream.WriteInt64(key, wide);
    }
    case kFloat:
    {
        float value = 0.0f;
        return GetScalar(kFloat, value) && stream.WriteFloat(key, value);
    }
    case kDouble:
    {
        double value = 0.0;
        return GetScalar(kDouble, value) && stream.WriteDouble(key, value);
    }
    // Covers kEmpty: there is nothing to write, and the caller learns so from the false.
    default:
        return false;
    }
}

bool CIncrementalDataBuffer::GetObject(IDeSerialize& reader) const
{
    if (m_kind != kObject || m_object == nullptr)
        return false;
    return reader.DeSerializeFrom(*m_object);
}

void CIncrementalDataBuffer::SetValue(bool value)
{
    // Stored as exactly one byte, because the bool getter, comparison and CopyTo all require size
    // 1.
    const unsigned char byte = value ? 1 : 0;
    Store(kBool, &byte, 1);
}

void CIncrementalDataBuffer::SetValue(std::int32_t value)
{
    Store(kInteger, &value, sizeof value);
}

void CIncrementalDataBuffer::SetValue(std::int64_t value)
{
    Store(kInteger, &value, sizeof value);
}

void CIncrementalDataBuffer::SetValue(float value)
{
    Store(kFloat, &value, sizeof value);
}

void CIncrementalDataBuffer::SetValue(double value)
{
    Store(kDouble, &value, sizeof value);
}

void CIncrementalDataBuffer::SetValue(const char* text)
{
    if (text == nullptr)
    {
        Store(kText, nullptr, 0);
        return;
    }
    // The NUL is counted, so "abc" takes 4 bytes, and 7 characters are the longest text that still
    // fits inline.
    Store(kText, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

bool CIncrementalDataBuffer::SetData(const void* data, std::int32_t length)
{
    // Null with length 0 is accepted and stored as an empty block. A refusal happens before Store,
    // so the old value stays.
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    Store(kData, data, static_cast<std::uint32_t>(length));
    return true;
}

bool CIncrementalDataBuffer::SetObject(const ISerialize& writer, const CIncrementalDataBuffer* baseBuffer,
                                       bool& unchanged)
{
    Release();
    CIncrementalMemDataObject::ConstPtr base;
    // A base of another kind, or none, leaves this null, and the nested object is then made
    // without a base.
    if (baseBuffer != nullptr && baseBuffer->m_kind == kObject)
        base = baseBuffer->m_object;
    auto nested = std::make_shared<CIncrementalMemDataObject>(std::move(base), false, m_context);
    const bool written = writer.SerializeTo(*nested);
    // Read after the writer has finished, since the flag describes what was written, and before
    // the move empties the local pointer.
    unchanged = nested->IsUnchanged();
    // The nested object is kept even when the writer answered false; the caller decides from the
    // return value what to do with it.
    m_object = std::move(nested);
    m_kind = kObject;
    return written;
}

void CIncrementalDataBuffer::SetObject(std::shared_ptr<CIncrementalMemDataObject> object)
{
    Release();
    m_object = std::move(object);
    m_kind = kObject;
}

// The kind counts as well as the bytes, so a stored float never equals a double, and a 32-bit 5
// does not equal a 64-bit 5 because their sizes differ.
template <class T> bool CIncrementalDataBuffer::IsEqualScalar(std::int32_t kind, T value) const
{
    // Bits, not ==: NaN must not match a number, and -0 must not match +0.
    return m_kind == kind && m_size == sizeof(T) && std::memcmp(Bytes(), &value, sizeof(T)) == 0;
}

bool CIncrementalDataBuffer::IsEqual(bool value) const
{
    return m_kind == kBool && m_size == 1 && (Bytes()[0] != 0) == value;
}

bool CIncrementalDataBuffer::IsEqual(std::int32_t value) const
{
    return IsEqualScalar(kInteger, value);
}

bool CIncrementalDataBuffer::IsEqual(std::int64_t value) const
{
    return IsEqualScalar(kInteger, value);
}

bool CIncrementalDataBuffer::IsEqual(float value) const
{
    return IsEqualScalar(kFloat, value);
}

bool CIncrementalDataBuffer::IsEqual(double value) const
{
    return IsEqualScalar(kDouble, value);
}

bool CIncrementalDataBuffer::IsEqual(const char* text) const
{
    if (m_kind != kText)
        return false;
    // Once either side is null, they are equal only if both are; this also keeps strlen from
    // getting a null pointer.
    if (text == nullptr || m_size == 0)
        return text == nullptr && m_size == 0;
    const std::size_t length = std::strlen(text) + 1;
    // Comparing lengths first keeps memcmp inside both texts.
    return length == m_size && std::memcmp(Bytes(), text, length) == 0;
}

bool CIncrementalDataBuffer::IsEqual(const void* data, std::int32_t length) const
{
    if (m_kind != kData || length < 0)
        return false;
    if (static_cast<std::uint32_t>(length) != m_size)
        return false;
    // The lengths already match here, so size 0 means both are empty and the data pointer is not
    // looked at.
    return m_size == 0 || (data != nullptr && std::memcmp(Bytes(), data, m_size) == 0);
}

bool CIncrementalDataBuffer::IsEqual(const CIncrementalDataBuffer& other) const
{
    if (m_kind != other.m_kind || m_size != other.m_size)
        return false;
    // Nested objects have size 0, so without this branch the last line would call any two of them
    // equal. Two empty buffers do reach that line and are equal.
    if (m_kind == kObject)
        return m_object == other.m_object;
    return m_size == 0 || std::memcmp(Bytes(), other.Bytes(), m_size) == 0;
}

} // namespace Velto::Serialization
