#include "audio/plugin/KeptRecordPropertyValue.h"

#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"

#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>

namespace Velto::Audio::Plugin
{

namespace
{

// Writes an element of the attribute layout into any stream: attributes as texts, child elements
// as nested objects.
class CElementWriter final : public Serialization::ISerialize
{
public:
    explicit CElementWriter(const tinyxml2::XMLElement& element) : m_element(element) {}

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        bool ok = true;
        for (const tinyxml2::XMLAttribute* a = m_element.FirstAttribute(); a != nullptr; a = a->Next())
            ok = stream.WriteString(a->Name(), a->Value()) && ok;
        for (const tinyxml2::XMLElement* child = m_element.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ok = stream.WriteObject(child->Name(), CElementWriter(*child)) && ok;
        return ok;
    }

private:
    const tinyxml2::XMLElement& m_element;
};

} // namespace

// The kept fields: a copy of the XML element, or of the memory data object.
class CKeptRecordPropertyValue::CContent
{
public:
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* element = nullptr;
    std::unique_ptr<Serialization::IDataObject> record;

    std::unique_ptr<CContent> Copy() const
    {
        auto copy = std::make_unique<CContent>();
        if (element != nullptr)
            copy->Keep(*element);
        if (record != nullptr)
            copy->record.reset(record->Clone());
        return copy;
    }

    void Keep(const tinyxml2::XMLElement& source)
    {
        tinyxml2::XMLNode* clone = source.DeepClone(&document);
        document.InsertEndChild(clone);
        element = document.RootElement();
    }

    bool WriteTo(Serialization::IWriteDataStream& stream) const
    {
        if (element != nullptr)
            return CElementWriter(*element).SerializeTo(stream);
        return record != nullptr && record->CopyTo(stream);
    }
};

CKeptRecordPropertyValue* CKeptRecordPropertyValue::FromRecord(const char* typeId,
                                                               const Serialization::IReadDataStream& content)
{
    if (typeId == nullptr)
        return nullptr;
    auto kept = std::make_unique<CContent>();
    if (const auto* xml = dynamic_cast<const Serialization::CXmlBaseDataObject*>(&content))
    {
        if (xml->GetElement() == nullptr || xml->GetLayout() != Serialization::CXmlBaseDataObject::kAttributeLayout)
            return nullptr;
        kept->Keep(*xml->GetElement());
    }
    else if (const auto* memory = dynamic_cast<const Serialization::CMemDataObject*>(&content))
        kept->record.reset(memory->Clone());
    else
        return nullptr;
    return new CKeptRecordPropertyValue(typeId, std::move(kept));
}

CKeptRecordPropertyValue::CKeptRecordPropertyValue(const char* typeId, std::unique_ptr<CContent> content)
    : m_typeId(typeId), m_content(std::move(content))
{
}

CKeptRecordPropertyValue::CKeptRecordPropertyValue(const CKeptRecordPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(), IDynamicPropertyValue(),
      m_typeId(other.m_typeId), m_content(other.m_content->Copy())
{
}

CKeptRecordPropertyValue::~CKeptRecordPropertyValue() = default;

const void* CKeptRecordPropertyValue::GetInterface(const char* id) const
{
    return id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CKeptRecordPropertyValue>::TypeId) == 0 ? this
                                                                                                        : nullptr;
}

void* CKeptRecordPropertyValue::GetInterface(const char* id)
{
    return const_cast<void*>(static_cast<const CKeptRecordPropertyValue*>(this)->GetInterface(id));
}

DataModel::Objects::IDynamicPropertyValue* CKeptRecordPropertyValue::Clone() const
{
    return new CKeptRecordPropertyValue(*this);
}

bool CKeptRecordPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    const auto* kept = static_cast<const CKeptRecordPropertyValue*>(
        other.GetInterface(Runtime::TTypeInfo<CKeptRecordPropertyValue>::TypeId));
    if (kept == nullptr || std::strcmp(GetTypeId(), kept->GetTypeId()) != 0)
        return false;
    auto text = [](const CKeptRecordPropertyValue& value) {
        Serialization::CXmlDataObject xml("R");
        value.SerializeTo(xml);
        char* printed = nullptr;
        xml.SaveToString(printed);
        const std::unique_ptr<char[]> owned(printed);
        return std::string(printed);
    };
    return text(*this) == text(*kept);
}

bool CKeptRecordPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return m_content->WriteTo(stream);
}

bool CKeptRecordPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream&)
{
    return false;
}

namespace
{

// Reads a typed record's class id and keeps its fields when that class cannot be made.
class CUnknownRecordKeeper final : public Serialization::IDeSerialize
{
public:
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        bool isNull = true;
        char* text = nullptr;
        if (!stream.ReadBool("isNull", isNull) || isNull || !stream.ReadString("type", text) || text == nullptr)
            return true;
        const std::unique_ptr<char[]> type(text);
        using DataModel::Objects::IDynamicPropertyValue;
        if (auto* made = static_cast<IDynamicPropertyValue*>(
                Runtime::CreateObject(type.get(), Runtime::TTypeInfo<IDynamicPropertyValue>::TypeId)))
        {
            delete made; // a class this build knows: its record failed for another reason
            return true;
        }
        class CContentReader final : public Serialization::IDeSerialize
        {
        public:
            explicit CContentReader(const char* typeId) : m_typeId(typeId) {}
            bool DeSerializeFrom(const Serialization::IReadDataStream& content) override
            {
                kept.reset(CKeptRecordPropertyValue::FromRecord(m_typeId, content));
                return kept != nullptr;
            }
            std::unique_ptr<CKeptRecordPropertyValue> kept;

        private:
            const char* m_typeId;
        } reader(type.get());
        const std::unique_ptr<char[]> contentKey(Serialization::MakeContentKey(type.get()));
        if ((contentKey == nullptr || !stream.ReadObject(contentKey.get(), reader)) &&
            !stream.ReadObject("content", reader))
            return true;
        kept = std::move(reader.kept);
        typeId = type.get();
        return true;
    }

    std::unique_ptr<CKeptRecordPropertyValue> kept;
    std::string typeId;
};

} // namespace

namespace Detail
{

DataModel::Objects::IDynamicPropertyValue* KeepUnknownRecord(const Serialization::IReadDataStream& stream,
                                                             const char* key)
{
    CUnknownRecordKeeper keeper;
    stream.ReadObject(key, keeper);
    if (keeper.kept == nullptr)
        return nullptr;
    ReportHostingProblem(std::string(key) + ": a record of the unknown kind " + keeper.typeId +
                         " is kept as it is and written back unchanged");
    return keeper.kept.release();
}

} // namespace Detail

} // namespace Velto::Audio::Plugin
