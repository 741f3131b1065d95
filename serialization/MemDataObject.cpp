/*
 * Keeps typed values under text keys by giving each key a heap copy of its name and a buffer that
 * holds the value. Reads look up the buffer and let it check and convert out the value; writes
 * first put a fresh buffer in the map and then fill it. The object owns the raw pointers in its
 * map, so entries are freed in removal and clearing, and replacing a value goes through removal.
 * Changing entries also drops the attached XML image, so an image has to be attached after the
 * entries are filled. Whole-object transfer works either as a numbered list or as one write per
 * key.
 */
#include "serialization/MemDataObject.h"

#include "core/ObjectsFactory.h"

#include <cstring>
#include <memory>
#include <string>

namespace Velto::Serialization
{

namespace
{

// Nested objects of data buffers are memory data objects; core reaches this maker through the
// type registry so that it never links this library.
class CMemDataObjectMaker final : public IDataObjectMaker
{
public:
    IDataObject* MakeDataObject(const IConstNamedAttributes* context) const override
    {
        return new CMemDataObject(context);
    }
};

// The size includes the terminating zero. The copy comes from array new, so whoever drops a key
// must use delete[].
char* CopyKey(const char* key)
{
    const std::size_t n = std::strlen(key) + 1;
    char* copy = new char[n];
    std::memcpy(copy, key, n);
    return copy;
}

// Gives "Item3" for "Item" and 3. The string is a temporary, so its c_str() may be used only
// within the same full expression.
std::string Numbered(const char* prefix, std::int64_t n)
{
    return prefix + std::to_string(n);
}

} // namespace

} // namespace Velto::Serialization

// The maker sits in an unnamed namespace, so its registration has to stay in the same source file.
VELTO_TYPE_INFO(Velto::Serialization::CMemDataObjectMaker, "Serialization::CMemDataObjectMaker",
                Velto::Serialization::kMemDataObjectMakerTypeId)
VELTO_REGISTER_FACTORY(Velto::Serialization::CMemDataObjectMaker, Velto::Serialization::IDataObjectMaker)

namespace Velto::Serialization
{

CMemDataObject::CMemDataObject(const IConstNamedAttributes* context) : m_entries(17), m_context(context)
{
    m_entries.max_load_factor(1.0f);
}

// Delegating means the object counts as constructed before the entries are copied: if a copy
// throws, the destructor runs and frees those already inserted.
CMemDataObject::CMemDataObject(const CMemDataObject& other) : CMemDataObject(other.m_context)
{
    CopyEntriesFrom(other);
    m_xmlImage = other.m_xmlImage;
}

CMemDataObject& CMemDataObject::operator=(const CMemDataObject& other)
{
    // Without this test a self-assignment would clear its own source.
    if (this != &other)
    {
        Clear();
        m_context = other.m_context;
        CopyEntriesFrom(other);
        // Must follow Clear, which resets the image. The image itself is shared, not copied.
        m_xmlImage = other.m_xmlImage;
    }
    return *this;
}

CMemDataObject::~CMemDataObject()
{
    Clear();
}

// Both callers start with an empty map, so Insert finds no key taken.
void CMemDataObject::CopyEntriesFrom(const CMemDataObject& other)
{
    for (const auto& [key, buffer] : other.m_entries)
        Insert(key, new CDataBuffer(*buffer));
}

// The pointer returned stays valid only until the key is written again or removed, or the object
// is cleared.
const CDataBuffer* CMemDataObject::FindBuffer(const char* key) const
{
    if (key == nullptr || m_entries.empty())
        return nullptr;
    auto it = m_entries.find(key);
    return it != m_entries.end() ? it->second : nullptr;
}

bool CMemDataObject::HasValue(const char* key) const
{
    return FindBuffer(key) != nullptr;
}

bool CMemDataObject::RemoveValue(const char* key)
{
    if (key == nullptr)
        return true;
    auto it = m_entries.find(key);
    if (it != m_entries.end())
    {
        // The map stores bare pointers, so both are saved before the erase and freed after it; the
        // key's characters stay readable while the map unlinks the entry.
        const char* storedKey = it->first;
        CDataBuffer* buffer = it->second;
        m_entries.erase(it);
        delete buffer;
        delete[] storedKey;
        m_xmlImage.reset();
    }
    return true;
}

void CMemDataObject::Clear()
{
    // After this loop the map holds dangling pointers, so nothing may look up a key before
    // m_entries.clear().
    for (auto& [key, buffer] : m_entries)
    {
        delete buffer;
        delete[] key;
    }
    m_entries.clear();
    m_xmlImage.reset();
}

bool CMemDataObject::Insert(const char* key, CDataBuffer* buffer)
{
    // Frees the buffer when the key is null or already taken.
    std::unique_ptr<CDataBuffer> owned(buffer);
    if (key == nullptr || m_entries.find(key) != m_entries.end())
        return false;
    m_entries.emplace(CopyKey(key), owned.release());
    return true;
}

CDataBuffer* CMemDataObject::NewBuffer(const char* key)
{
    if (key == nullptr)
        return nullptr;
    RemoveValue(key);
    // RemoveValue resets the image only when it found an entry; this covers a key that is new.
    m_xmlImage.reset();
    auto* buffer = new CDataBuffer(0, m_context);
    m_entries.emplace(CopyKey(key), buffer);
    return buffer;
}

// In the scalar and text reads, the type of the output argument picks the GetValue overload. A
// missing or null key answers false.
bool CMemDataObject::ReadBool(const char* key, bool& value) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(value);
}

bool CMemDataObject::ReadInt(const char* key, std::int32_t& value) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(value);
}

bool CMemDataObject::ReadInt64(const char* key, std::int64_t& value) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(value);
}

bool CMemDataObject::ReadFloat(const char* key, float& value) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(value);
}

bool CMemDataObject::ReadDouble(const char* key, double& value) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(value);
}

bool CMemDataObject::ReadString(const char* key, char*& text) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetValue(text);
}

bool CMemDataObject::ReadData(const char* key, unsigned char*& data, std::int32_t& length) const
{
    std::uint32_t n = 0;
    if (!ReadData(key, data, n))
        return false;
    length = static_cast<std::int32_t>(n);
    return true;
}

bool CMemDataObject::ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetData(data, length);
}

bool CMemDataObject::ReadObject(const char* key, IDeSerialize& object) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->GetObject(object);
}

bool CMemDataObject::ReadDataInto(const char* key, void* target, std::uint32_t& length) const
{
    const CDataBuffer* buffer = FindBuffer(key);
    return buffer != nullptr && buffer->CopyData(target, length);
}

// The previous value is already gone when SetValue runs, so a failing set does not bring it back.
bool CMemDataObject::WriteBool(const char* key, bool value)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(value);
}

bool CMemDataObject::WriteInt(const char* key, std::int32_t value)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(value);
}

bool CMemDataObject::WriteInt64(const char* key, std::int64_t value)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(value);
}

bool CMemDataObject::WriteFloat(const char* key, float value)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(value);
}

bool CMemDataObject::WriteDouble(const char* key, double value)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(value);
}

bool CMemDataObject::WriteString(const char* key, const char* text)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetValue(text);
}

bool CMemDataObject::WriteData(const char* key, const void* data, std::int32_t length)
{
    // Checked before NewBuffer, so a refused call leaves the old value in place. Null data with
    // length 0 is accepted.
    if (key == nullptr || length < 0 || (length > 0 && data == nullptr))
        return false;
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetData(data, length);
}

bool CMemDataObject::WriteObject(const char* key, const ISerialize& object)
{
    CDataBuffer* buffer = NewBuffer(key);
    return buffer != nullptr && buffer->SetObject(object);
}

bool CMemDataObject::SerializeTo(IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt64("ItemsCount", static_cast<std::int64_t>(m_entries.size()));
    std::int64_t n = 0;
    for (const auto& [key, buffer] : m_entries)
    {
        // Both writes run before the results are combined, so a failure neither skips an item nor
        // shifts the numbering of later ones.
        const bool nameWritten = stream.WriteString(Numbered("ItemName", n).c_str(), key);
        const bool itemWritten = stream.WriteObject(Numbered("Item", n).c_str(), *buffer);
        ok = ok && nameWritten && itemWritten;
        ++n;
    }
    return ok;
}

bool CMemDataObject::DeSerializeFrom(const IReadDataStream& stream)
{
    // Clearing comes first, so a missing or refused count leaves the object empty.
    Clear();
    std::int64_t count = 0;
    bool ok = stream.ReadInt64("ItemsCount", count);
    if (!ok)
        return false;
    if (count < 0 || count > kMaxItems)
        return false;
    for (std::int64_t n = 0; n < count; ++n)
    {
        auto buffer = std::make_unique<CDataBuffer>(0, m_context);
        const bool itemRead = stream.ReadObject(Numbered("Item", n).c_str(), *buffer);
        char* nameText = nullptr;
        const bool nameRead = stream.ReadString(Numbered("ItemName", n).c_str(), nameText);
        std::unique_ptr<char[]> name(nameText);
        // An incomplete item is skipped and reading goes on. With a count of 3 and "Item1"
        // missing, items 0 and 2 are kept and the result is false. A name that reads back as null
        // also counts as incomplete.
        const bool complete = itemRead && nameRead && name != nullptr;
        // A duplicate name keeps the first entry and is not an error.
        if (complete)
            Insert(name.get(), buffer.release());
        ok = ok && complete;
    }
    return ok;
}

bool CMemDataObject::CopyTo(IWriteDataStream& target) const
{
    bool ok = true;
    // The call stands left of && so that later entries are still copied after one fails.
    for (const auto& [key, buffer] : m_entries)
        ok = buffer->CopyTo(target, key) && ok;
    return ok;
}

// The caller owns the returned copy.
IDataObject* CMemDataObject::Clone() const
{
    return new CMemDataObject(*this);
}

} // namespace Velto::Serialization
