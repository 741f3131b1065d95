#pragma once

// The in-memory data object: a keyed store of data buffers. Every write replaces the key's buffer
// with a new one holding a copy of the value; a read succeeds only when the buffer holds exactly
// the kind and size of the read (no conversion between kinds). Written into another stream as one
// object it becomes a list:
//   "ItemsCount" (64-bit integer), then for each entry n from 0, in map order,
//   "ItemName<n>" (text, the key) and "Item<n>" (child: the buffer's "type" and "value").
// The map order is unspecified; nothing may rely on it.
//
// Threads: no locks; one thread at a time.

#include "core/DataBuffer.h"
#include "core/DataStream.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <memory>
#include <utility>

namespace Velto::Serialization
{

class CXmlRecordImage;

class CMemDataObject : public virtual IDataObject
{
public:
    // A list read back from a stream that announces more entries than this is refused.
    static constexpr std::int64_t kMaxItems = std::int64_t{1} << 20;

    explicit CMemDataObject(const IConstNamedAttributes* context = nullptr);
    // A deep copy of every buffer as it is (null texts included), with the source's context.
    CMemDataObject(const CMemDataObject& other);
    CMemDataObject& operator=(const CMemDataObject& other);
    ~CMemDataObject() override;

    bool IsIncremental() const override { return false; }
    bool ReadBool(const char* key, bool& value) const override;
    bool ReadInt(const char* key, std::int32_t& value) const override;
    bool ReadInt64(const char* key, std::int64_t& value) const override;
    bool ReadFloat(const char* key, float& value) const override;
    bool ReadDouble(const char* key, double& value) const override;
    bool ReadString(const char* key, char*& text) const override;
    bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const override;
    bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const override;
    bool ReadObject(const char* key, IDeSerialize& object) const override;
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override;
    const IConstNamedAttributes* GetContext() const override { return m_context; }

    bool HasValue(const char* key) const override;
    bool WriteBool(const char* key, bool value) override;
    bool WriteInt(const char* key, std::int32_t value) override;
    bool WriteInt64(const char* key, std::int64_t value) override;
    bool WriteFloat(const char* key, float value) override;
    bool WriteDouble(const char* key, double value) override;
    // A null text is stored as such and reads back as null.
    bool WriteString(const char* key, const char* text) override;
    bool WriteData(const char* key, const void* data, std::int32_t length) override;
    // Stores the nested object whatever the object answers, and answers what it answers.
    bool WriteObject(const char* key, const ISerialize& object) override;
    bool RemoveValue(const char* key) override;
    void Clear() override;

    bool SerializeTo(IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const IReadDataStream& stream) override;

    bool CopyTo(IWriteDataStream& target) const override;
    IDataObject* Clone() const override;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The buffer under the key, or null.
    const CDataBuffer* FindBuffer(const char* key) const;

    // The XML element the entries were read from, as the document had it (CRecordKeyCopier sets
    // it): it goes with copies and is dropped by any change of the entries.
    void SetXmlImage(std::shared_ptr<const CXmlRecordImage> image) { m_xmlImage = std::move(image); }
    const CXmlRecordImage* GetXmlImage() const { return m_xmlImage.get(); }

private:
    using EntryMap = boost::unordered_map<const char*, CDataBuffer*, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;

    // Adds a new empty buffer under the key, replacing any entry; null for a null key.
    CDataBuffer* NewBuffer(const char* key);
    // Stores the buffer under the key unless the key is taken; owns the buffer either way.
    bool Insert(const char* key, CDataBuffer* buffer);
    void CopyEntriesFrom(const CMemDataObject& other);

    EntryMap m_entries; // keys: owned array-new copies; buffers: owned
    const IConstNamedAttributes* m_context;
    std::shared_ptr<const CXmlRecordImage> m_xmlImage;
};

} // namespace Velto::Serialization
