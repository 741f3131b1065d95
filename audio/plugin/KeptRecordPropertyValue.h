#pragma once

// The value of a custom property whose stored record names a class this build cannot make (a
// slot of a plug-in format that another version hosts, a damaged type id): the record is kept as
// it was read and written back unchanged, so that a document read and saved again loses nothing.
// It is no value of any known kind: asked for any interface but its own it answers null, so the
// audio side and the GUI treat it as they treat an empty value.
//
// Only records read from XML data objects (attribute layout, the layout of every document of the
// system) or from memory data objects can be kept; FromRecord answers null for any other stream.
//
// Threads: like every property value, one thread at a time; copies are independent.

#include "core/CharString.h"
#include "datamodel/DynamicPropertyValue.h"

#include <memory>

namespace Velto::Audio::Plugin
{

class CKeptRecordPropertyValue final : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    // A value keeping `content`, the fields of a record of class `typeId`; null when the stream is
    // of a kind that cannot be kept.
    static CKeptRecordPropertyValue* FromRecord(const char* typeId, const Serialization::IReadDataStream& content);

    CKeptRecordPropertyValue(const CKeptRecordPropertyValue& other);
    CKeptRecordPropertyValue& operator=(const CKeptRecordPropertyValue&) = delete;
    ~CKeptRecordPropertyValue() override;

    // Itself for the class id of this class, null for any other id.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override;
    // Another kept record of the same class with the same fields.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    // The class id the record named, so that it is written back under it.
    const char* GetTypeId() const override { return m_typeId.GetString(); }
    // Writes the kept fields back.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // A kept record is never read into: false.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

private:
    class CContent;
    CKeptRecordPropertyValue(const char* typeId, std::unique_ptr<CContent> content);

    Core::CCharString m_typeId;
    std::unique_ptr<CContent> m_content;
};

} // namespace Velto::Audio::Plugin

VELTO_TYPE_INFO(Velto::Audio::Plugin::CKeptRecordPropertyValue, "CKeptRecordPropertyValue",
                "{6B0E7C2A-91D4-4F3B-A8E5-2C7D14F09B63}")
