/*
 * Keeps one typed value as a kind number plus either an owned byte block or an owned nested data
 * object, and moves it in and out of streams. The scalar, text and block setters go through
 * StoreBytes, which drops the old content first; getters and comparisons check the kind before
 * they touch the content. SerializeTo stores the kind beside the bytes so that DeSerializeFrom can
 * rebuild the cell, while CopyTo writes the bare value with the typed write of its kind. Nested
 * objects come from one shared maker, and making one fails while none is registered.
 */
#include "core/DataBuffer.h"

#include "core/ObjectsFactory.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

VELTO_REGISTER_FACTORY(Velto::Serialization::CDataBuffer, Velto::Serialization::CDataBuffer)

namespace Velto::Serialization
{

namespace
{

// The size of a kind-0 buffer carries no meaning; it only says "not empty".
constexpr std::uint32_t kObjectSizeMarker = 1;

// Gives 0 for kinds without a fixed size, which CopyTo relies on to turn away untyped buffers. A
// new scalar kind needs a case here and in CopyTo.
constexpr std::uint32_t ScalarSize(std::int32_t kind)
{
    switch (kind)
    {
    case CDataBuffer::kBool:
        return 1;
    case CDataBuffer::kInt:
    case CDataBuffer::kFloat:
        return 4;
    case CDataBuffer::kDouble:
    case CDataBuffer::kInt64:
        return 8;
    default:
        return 0;
    }
}

template <class T>
bool FloatEquals(T a, T b)
{
    // NaN differs from itself under ==, so without the second test a buffer holding NaN would
    // never equal the value stored in it.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// An empty data object in its serialized form: the stand-in for a nested object that a failed
// read left missing.
class CEmptyDataObjectWriter : public virtual ISerialize
{
public:
    bool SerializeTo(IWriteDataStream& stream) const override { return stream.WriteInt64("ItemsCount", 0); }
};

} // namespace

const IDataObjectMaker* GetDataObjectMaker()
{
    // Looked up once it exists; while nothing is registered every call asks again.
    static std::atomic<IDataObjectMaker*> cached{nullptr};
    if (IDataObjectMaker* maker = cached.load(std::memory_order_acquire))
        return maker;
    auto* made = static_cast<IDataObjectMaker*>(
        Runtime::CreateObject(kMemDataObjectMakerTypeId, Runtime::TTypeInfo<IDataObjectMaker>::TypeId));
    if (made == nullptr)
        return nullptr;
    // Two threads may both find the cache empty and each make a maker. The exchange lets one win;
    // the loser deletes its own and returns the winner, which the failed exchange has put into
    // expected.
    IDataObjectMaker* expected = nullptr;
    if (!cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    {
        delete made;
        return expected;
    }
    return made;
}

// The kind stays kRaw even when bytes are allocated, so the typed getters refuse the buffer until
// a setter or a read gives it a kind.
CDataBuffer::CDataBuffer(std::uint32_t size, const IConstNamedAttributes* context) : m_context(context)
{
    if (size != 0)
    {
        m_bytes = new unsigned char[size];
        m_size = size;
    }
}

CDataBuffer::CDataBuffer(const CDataBuffer& other)
    : m_size(other.m_size), m_kind(other.m_kind), m_context(other.m_context)
{
    // Bytes and nested object exclude each other, so at most one is copied. A null text has
    // neither, and survives as kind kText with size 0.
    if (other.m_bytes != nullptr && other.m_size != 0)
    {
        m_bytes = new unsigned char[other.m_size];
        std::memcpy(m_bytes, other.m_bytes, other.m_size);
    }
    else if (other.m_object != nullptr)
    {
        m_object = other.m_object->Clone();
    }
    // Covers a nested object that is missing or could not be cloned: the size marker of 1 must not
    // claim content that is not there.
    if (m_bytes == nullptr && m_object == nullptr)
        m_size = 0;
}

CDataBuffer& CDataBuffer::operator=(const CDataBuffer& other)
{
    if (this != &other)
    {
        // The copy is made before anything here changes, so an allocation that throws leaves this
        // buffer intact. After the swaps the local copy holds the old content and frees it on
        // leaving the scope.
        CDataBuffer copy(other);
        std::swap(m_size, copy.m_size);
        std::swap(m_kind, copy.m_kind);
        std::swap(m_bytes, copy.m_bytes);
        std::swap(m_object, copy.m_object);
        std::swap(m_context, copy.m_context);
    }
    return *this;
}

CDataBuffer::~CDataBuffer()
{
    Release();
}

// Leaves the kind and the context alone, so a caller that empties the buffer must set the kind
// that fits its new state.
void CDataBuffer::Release()
{
    delete[] m_bytes;
    m_bytes = nullptr;
    delete m_object;
    m_object = nullptr;
    m_size = 0;
}

bool CDataBuffer::StoreBytes(std::int32_t kind, const void* bytes, std::uint32_t size)
{
    Release();
    if (size != 0)
    {
        m_bytes = new unsigned char[size];
        std::memcpy(m_bytes, bytes, size);
    }
    m_size = size;
    m_kind = kind;
    return true;
}

template <class T>
bool CDataBuffer::GetScalar(std::int32_t kind, T& value) const
{
    // The size is checked as well as the kind because DeSerializeFrom accepts a block of whatever
    // length the stream gives: a kInt cell read with 8 bytes answers false here instead of
    // yielding half of them.
    if (m_kind != kind || m_size != sizeof(T) || m_bytes == nullptr)
        return false;
    std::memcpy(&value, m_bytes, sizeof(T));
    return true;
}

bool CDataBuffer::GetValue(bool& value) const
{
    // The byte is tested rather than copied into the bool, since a deserialized byte may be
    // something other than 0 or 1; a stored 2 reads as true.
    if (m_kind != kBool || m_size != 1 || m_bytes == nullptr)
        return false;
    value = m_bytes[0] != 0;
    return true;
}

bool CDataBuffer::GetValue(std::int32_t& value) const
{
    return GetScalar(kInt, value);
}

bool CDataBuffer::GetValue(std::int64_t& value) const
{
    return GetScalar(kInt64, value);
}

bool CDataBuffer::GetValue(float& value) const
{
    return GetScalar(kFloat, value);
}

bool CDataBuffer::GetValue(double& value) const
{
    return GetScalar(kDouble, value);
}

bool CDataBuffer::GetValue(char*& text) const
{
    if (m_kind != kText)
        return false;
    // The size counts the NUL, so "" has size 1 and yields a new empty string, while size 0 means
    // a null text and yields null, still with the answer true.
    if (m_size != 0 && m_bytes != nullptr)
    {
        text = new char[m_size];
        std::memcpy(text, m_bytes, m_size);
        text[m_size - 1] = '\0'; // stored texts end with their NUL; make sure of it
    }
    else
    {
        text = nullptr;
    }
    return true;
}

bool CDataBuffer::GetData(unsigned char*& data, std::int32_t& size) const
{
    // The length goes through a local so that the caller's size is left untouched when the kind
    // does not match.
    std::uint32_t length = 0;
    if (!GetData(data, length))
        return false;
    size = static_cast<std::int32_t>(length);
    return true;
}

bool CDataBuffer::GetData(unsigned char*& data, std::uint32_t& size) const
{
    if (m_kind != kData)
        return false;
    if (m_size != 0 && m_bytes != nullptr)
    {
        data = new unsigned char[m_size];
        std::memcpy(data, m_bytes, m_size);
        size = m_size;
    }
    else
    {
        data = nullptr;
        size = 0;
    }
    return true;
}

bool CDataBuffer::GetObject(IDeSerialize& reader) const
{
    if (m_kind != kObject || m_object == nullptr)
        return false;
    return reader.DeSerializeFrom(*m_object);
}

bool CDataBuffer::SetValue(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return StoreBytes(kBool, &byte, 1);
}

bool CDataBuffer::SetValue(std::int32_t value)
{
    return StoreBytes(kInt, &value, sizeof value);
}

bool CDataBuffer::SetValue(std::int64_t value)
{
    return StoreBytes(kInt64, &value, sizeof value);
}

bool CDataBuffer::SetValue(float value)
{
    return StoreBytes(kFloat, &value, sizeof value);
}

bool CDataBuffer::SetValue(double value)
{
    return StoreBytes(kDouble, &value, sizeof value);
}

bool CDataBuffer::SetValue(const char* text)
{
    if (text == nullptr)
        return StoreBytes(kText, nullptr, 0);
    // The NUL is stored with the characters: "abc" takes 4 bytes and "" takes 1, which keeps ""
    // apart from the null text with its 0 bytes.
    return StoreBytes(kText, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

bool CDataBuffer::SetData(const void* data, std::int32_t size)
{
    // A null pointer is accepted with size 0 and stores an empty block; a negative size is refused
    // before the cast could turn it into a huge unsigned one.
    if (size < 0 || (size > 0 && data == nullptr))
        return false;
    return StoreBytes(kData, data, static_cast<std::uint32_t>(size));
}

bool CDataBuffer::SetObject(const ISerialize& writer)
{
    Release();
    // Set before the maker is asked, so a failure leaves an empty untyped buffer and not the old
    // kind without its content.
    m_kind = kRaw;
    const IDataObjectMaker* maker = GetDataObjectMaker();
    IDataObject* object = maker != nullptr ? maker->MakeDataObject(m_context) : nullptr;
    if (object == nullptr)
        return false;
    // The buffer takes ownership before the writer runs, so whatever was written stays here even
    // when the writer answers false.
    m_object = object;
    m_kind = kObject;
    m_size = kObjectSizeMarker;
    return writer.SerializeTo(*object);
}

// Callers can ask for the size with a null target, allocate, and call again. For a 10-byte block,
// a size of 4 comes back as 10 with false; a size of 16 copies 10 bytes and comes back as 10.
bool CDataBuffer::CopyData(void* target, std::uint32_t& size) const
{
    if (m_kind != kData)
        return false;
    if (target == nullptr)
    {
        size = m_bytes != nullptr ? m_size : 0;
        return true;
    }
    if (m_bytes != nullptr && m_size != 0)
    {
        if (size < m_size)
        {
            size = m_size;
            return false;
        }
        std::memcpy(target, m_bytes, m_size);
        size = m_size;
        return true;
    }
    size = 0;
    return true;
}

bool CDataBuffer::IsEqual(bool value) const
{
    bool stored = false;
    return GetValue(stored) && stored == value;
}

bool CDataBuffer::IsEqual(std::int32_t value) const
{
    std::int32_t stored = 0;
    return GetValue(stored) && stored == value;
}

bool CDataBuffer::IsEqual(std::int64_t value) const
{
    std::int64_t stored = 0;
    return GetValue(stored) && stored == value;
}

bool CDataBuffer::IsEqual(float value) const
{
    float stored = 0;
    return GetValue(stored) && FloatEquals(stored, value);
}

bool CDataBuffer::IsEqual(double value) const
{
    double stored = 0;
    return GetValue(stored) && FloatEquals(stored, value);
}

bool CDataBuffer::IsEqual(const char* text) const
{
    if (m_kind != kText)
        return false;
    const bool empty = m_bytes == nullptr || m_size == 0;
    // Null matches only the null text. A stored "" has one byte, its NUL, so it is not empty here
    // and goes on to strcmp.
    if (text == nullptr || empty)
        return text == nullptr && empty;
    // strcmp needs the terminating NUL, which SetValue stores and DeSerializeFrom insists on.
    return std::strcmp(reinterpret_cast<const char*>(m_bytes), text) == 0;
}

bool CDataBuffer::IsEqual(const void* data, std::int32_t size) const
{
    if (m_kind != kData)
        return false;
    const bool empty = m_bytes == nullptr || m_size == 0;
    // A size of 0 counts as an empty block even with a non-null pointer.
    if (data == nullptr || empty)
        return (data == nullptr || size == 0) && empty;
    // The sign is tested before the cast, and the sizes are compared before memcmp so that it
    // reads no further than either block.
    return size >= 0 && static_cast<std::uint32_t>(size) == m_size && std::memcmp(m_bytes, data, m_size) == 0;
}

bool CDataBuffer::SerializeTo(IWriteDataStream& stream) const
{
    const bool typeWritten = stream.WriteInt("type", m_kind);
    bool valueWritten = false;
    if (m_kind == kObject)
    {
        if (m_object != nullptr)
            valueWritten = stream.WriteObject("value", *m_object);
        else
            valueWritten = stream.WriteObject("value", CEmptyDataObjectWriter());
    }
    else
    {
        valueWritten = stream.WriteData("value", m_bytes, static_cast<std::int32_t>(m_bytes != nullptr ? m_size : 0));
    }
    return typeWritten && valueWritten;
}

bool CDataBuffer::DeSerializeFrom(const IReadDataStream& stream)
{
    Release();
    std::int32_t kind = m_kind;
    if (!stream.ReadInt("type", kind))
        return false;
    // Accepts -1 to 7, so 8 is refused. A kind added after kInt64 must widen this check, or
    // buffers of that kind could be saved but not read back.
    if (kind < kRaw || kind > kInt64)
    {
        m_kind = kRaw;
        return false;
    }
    m_kind = kind;
    if (kind != kObject)
    {
        unsigned char* bytes = nullptr;
        std::uint32_t length = 0;
        if (!stream.ReadData("value", bytes, length))
            return false;
        // An empty block is kept as a null pointer, the same form StoreBytes gives it.
        if (length == 0)
        {
            delete[] bytes;
            bytes = nullptr;
        }
        // A text must end with its NUL, or later reads would run past the block.
        if (kind == kText && bytes != nullptr && bytes[length - 1] != '\0')
        {
            delete[] bytes;
            m_kind = kRaw;
            return false;
        }
        m_bytes = bytes;
        m_size = length;
        return true;
    }
    const IDataObjectMaker* maker = GetDataObjectMaker();
    std::unique_ptr<IDataObject> object(maker != nullptr ? maker->MakeDataObject(m_context) : nullptr);
    if (!object)
        return false;
    const bool read = stream.ReadObject("value", *object);
    // In an incremental stream a missing field means "unchanged", so a nested read may answer
    // false and still hold valid values; the object is kept. Otherwise the unique_ptr deletes the
    // partly read object, and the kind stays kObject with nothing behind it.
    if (read || stream.IsIncremental())
    {
        m_object = object.release();
        m_size = kObjectSizeMarker;
    }
    return read;
}

const char* CDataBuffer::GetTypeId() const
{
    return Runtime::TTypeInfo<CDataBuffer>::TypeId;
}

bool CDataBuffer::CopyTo(IWriteDataStream& stream, const char* key) const
{
    // The writer adapter makes the target create its own nested object and then copies the entries
    // into it one by one, so deeper levels follow the same way.
    if (m_kind == kObject)
        return m_object != nullptr && stream.WriteObject(key, CMemDataObjectWriter(m_object));
    if (m_kind == kText)
        return stream.WriteString(key, m_size != 0 ? reinterpret_cast<const char*>(m_bytes) : nullptr);
    if (m_kind == kData)
        return stream.WriteData(key, m_bytes, static_cast<std::int32_t>(m_bytes != nullptr ? m_size : 0));
    // An untyped buffer fails here whatever its size: ScalarSize gives 0 for it, so a non-zero
    // size mismatches and a zero size is caught by the last test.
    if (m_bytes == nullptr || m_size != ScalarSize(m_kind) || m_size == 0)
        return false;
    switch (m_kind)
    {
    case kBool:
        return stream.WriteBool(key, m_bytes[0] != 0);
    case kInt:
    {
        // The bytes are copied into a typed variable because reading them through a pointer to
        // another type would break the aliasing rules; the size check above guarantees enough of
        // them.
        std::int32_t v = 0;
        std::memcpy(&v, m_bytes, sizeof v);
        return stream.WriteInt(key, v);
    }
    case kFloat:
    {
        float v = 0;
        std::memcpy(&v, m_bytes, sizeof v);
        return stream.WriteFloat(key, v);
    }
    case kDouble:
    {
        double v = 0;
        std::memcpy(&v, m_bytes, sizeof v);
        return stream.WriteDouble(key, v);
    }
    case kInt64:
    {
        std::int64_t v = 0;
        std::memcpy(&v, m_bytes, sizeof v);
        return stream.WriteInt64(key, v);
    }
    default:
        return false;
    }
}

bool CMemDataObjectWriter::SerializeTo(IWriteDataStream& stream) const
{
    return m_object != nullptr && m_object->CopyTo(stream);
}

} // namespace Velto::Serialization
