#pragma once

// The value of a custom property whose stored record cannot be used as it stands: its type names
// a class this build cannot make (a slot of a plug-in format that another version hosts, a damaged
// or lower-case type id), its content is stored under another type's key, or the kind it names
// refuses what the record holds (IRecordProblem). The whole typed record is kept as it was read
// and written back unchanged, so that a document read and saved again loses nothing, and the value
// says why it was kept. It is no value of any known kind: asked for any interface but its own it
// answers null, so the audio side and the GUI treat it as they treat an empty value.
//
// Only records read from XML data objects (attribute layout, the layout of every document of the
// system), from memory data objects or from undo states (incremental snapshots, copied) can be
// kept; FromRecord answers null for any other stream.
//
// Threads: like every property value, one thread at a time; copies are independent.

#include "core/CharString.h"
#include "core/TypeInfo.h"
#include "datamodel/DynamicPropertyValue.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::Serialization
{
class CXmlRecordImage;
}

namespace Velto::Audio::Plugin
{

// A property value that read a record it cannot use as the record stands (its plug-in would run
// without the state the record holds): the reader of a whole state then keeps the record instead.
class IRecordProblem
{
public:
    // Why the record last read cannot be used as it stands; "" when it can.
    virtual const char* GetRecordProblem() const = 0;

protected:
    virtual ~IRecordProblem() = default;
};

// A property value that keeps what its typed record held beside its own content (comments,
// instructions, text, elements and attributes of another version, directly in "obj<k>"), to write
// it back after the content while the record names what does not run here (a plug-in that is
// missing): such a record goes back as it came.
class IRecordExtras
{
public:
    // Takes what a whole record read held beside the content (null: nothing).
    virtual void KeepRecordExtras(std::shared_ptr<const Serialization::CXmlRecordImage> extras) = 0;
    // What to write after the content now; null for nothing.
    virtual const Serialization::CXmlRecordImage* GetRecordExtras() const = 0;

protected:
    virtual ~IRecordExtras() = default;
};

class CKeptRecordPropertyValue final : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    // A value keeping `record`, a whole typed record ("isNull", "type", the content under its key)
    // that names the class `typeId` ("" when it names none), kept for `reason`; null when the
    // stream is of a kind that cannot be kept.
    static CKeptRecordPropertyValue* FromRecord(const char* typeId, const Serialization::IReadDataStream& record,
                                                const char* reason);

    CKeptRecordPropertyValue(const CKeptRecordPropertyValue& other);
    CKeptRecordPropertyValue& operator=(const CKeptRecordPropertyValue&) = delete;
    ~CKeptRecordPropertyValue() override;

    // Itself for the class id of this class, null for any other id.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override;
    // Another kept record of the same class with the same fields.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    // The class id the record named.
    const char* GetTypeId() const override { return m_typeId.GetString(); }
    // Writes the record's content back: the fields under the record's own content key when it has
    // them, else every field of the record but "isNull" and "type".
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // A kept record is never read into: false.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // Writes the whole typed record back as it came ("isNull" and "type" included), in the place
    // of the record a typed serializer would write.
    bool SerializeRecordTo(Serialization::IWriteDataStream& stream) const;
    // Why the record was kept.
    const char* GetReason() const { return m_reason.GetString() != nullptr ? m_reason.GetString() : ""; }
    // The name the record gives its plug-in ("pluginName", else "path", of its content); "" when
    // it gives none.
    std::string GetName() const;

private:
    class CContent;
    CKeptRecordPropertyValue(const char* typeId, const char* reason, std::unique_ptr<CContent> content);

    Core::CCharString m_typeId;
    Core::CCharString m_reason;
    std::unique_ptr<CContent> m_content;
};

namespace Detail
{

// The keys of the child objects of a record read from an XML data object (attribute layout) or a
// memory data object, in their order, or from an undo state, in no particular order; empty for any
// other stream.
std::vector<std::string> ListChildObjects(const Serialization::IReadDataStream& stream);

} // namespace Detail

} // namespace Velto::Audio::Plugin

VELTO_TYPE_INFO(Velto::Audio::Plugin::IRecordProblem, "IRecordProblem", "{A3C51E07-6D2B-4B8F-9E41-7F0B2D95C3A8}")
VELTO_TYPE_INFO(Velto::Audio::Plugin::IRecordExtras, "IRecordExtras", "{5D8F2B41-C7E3-4A09-B16D-93E0A4C72F18}")
VELTO_TYPE_INFO(Velto::Audio::Plugin::CKeptRecordPropertyValue, "CKeptRecordPropertyValue",
                "{6B0E7C2A-91D4-4F3B-A8E5-2C7D14F09B63}")
