#include "audio/plugin/KeptRecordPropertyValue.h"

#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "core/Encodings.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"

#include "serialization/IncrementalMemDataObject.h"
#include "serialization/KeyFilterStream.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"
#include "serialization/XmlRecordImage.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace Velto::Audio::Plugin
{

namespace
{

constexpr const char* kPlainContentKey = "content";

// Writes an element of the attribute layout into any stream: attributes as texts, child elements
// as nested objects.
class CElementWriter final : public Serialization::ISerialize
{
public:
    explicit CElementWriter(const tinyxml2::XMLElement& element) : m_element(element) {}

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        bool ok = true;
        Serialization::ForEachXmlAttribute(m_element, [&ok, &stream](const char* name, const char* value) {
            ok = stream.WriteString(name, value) && ok;
        });
        for (const tinyxml2::XMLElement* child = m_element.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ok = stream.WriteObject(child->Name(), CElementWriter(*child)) && ok;
        return ok;
    }

private:
    const tinyxml2::XMLElement& m_element;
};

// Passes a whole record on as its content: with `contentKey` the fields of that child object
// alone, else every field but "isNull" and "type".
class CContentFilter final : public Serialization::CKeyFilterStream
{
public:
    CContentFilter(Serialization::IWriteDataStream& target, const char* contentKey)
        : CKeyFilterStream(target), m_contentKey(contentKey)
    {
    }

    bool WriteObject(const char* key, const Serialization::ISerialize& object) override
    {
        if (m_contentKey != nullptr)
            return std::strcmp(key, m_contentKey) != 0 || object.SerializeTo(Target());
        return CKeyFilterStream::WriteObject(key, object);
    }

private:
    bool Passes(const char* key) const override
    {
        return m_contentKey == nullptr && std::strcmp(key, "isNull") != 0 && std::strcmp(key, "type") != 0;
    }

    const char* m_contentKey; // null: the whole record but its head
};

// Collects the keys of the child objects a record writes.
class CObjectKeyCollector final : public Serialization::IWriteDataStream
{
public:
    bool WriteBool(const char*, bool) override { return true; }
    bool WriteInt(const char*, std::int32_t) override { return true; }
    bool WriteInt64(const char*, std::int64_t) override { return true; }
    bool WriteFloat(const char*, float) override { return true; }
    bool WriteDouble(const char*, double) override { return true; }
    bool WriteString(const char*, const char*) override { return true; }
    bool WriteData(const char*, const void*, std::int32_t) override { return true; }
    bool WriteObject(const char* key, const Serialization::ISerialize&) override
    {
        keys.emplace_back(key);
        return true;
    }
    const Serialization::IConstNamedAttributes* GetContext() const override { return nullptr; }

    std::vector<std::string> keys;
};

// Reads the name a slot record's content gives its plug-in.
class CNameProbe final : public Serialization::IDeSerialize
{
public:
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        for (const char* key : {"pluginName", "path"})
        {
            char* text = nullptr;
            if (stream.ReadString(key, text) && text != nullptr)
            {
                const std::unique_ptr<char[]> owned(text);
                if (name.empty())
                    name = owned.get();
            }
            else
                delete[] text;
        }
        return true;
    }
    std::string name;
};

bool Contains(const std::vector<std::string>& keys, const char* key)
{
    return key != nullptr && std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The class id a content key was made from ("content" + id in base64); "" for any other key.
std::string ContentTypeOfKey(const std::string& key)
{
    std::uint32_t length = 0;
    if (!Core::Base64DecodedLength(key.c_str(), key.size(), length) ||
        length <= std::strlen(kPlainContentKey))
        return "";
    std::string decoded(length, '\0');
    std::uint32_t written = 0;
    if (!Core::Base64Decode(key.c_str(), key.size(), decoded.data(), length, written))
        return "";
    decoded.resize(written);
    if (decoded.compare(0, std::strlen(kPlainContentKey), kPlainContentKey) != 0)
        return "";
    return decoded.substr(std::strlen(kPlainContentKey));
}

// A class id with the name of its class, when this build knows it.
std::string DescribeType(const std::string& typeId)
{
    const Runtime::IRTTypeInfo* info = Runtime::FindTypeInfo(typeId.c_str());
    return info != nullptr && info->GetName() != nullptr ? typeId + " (" + info->GetName() + ")" : typeId;
}

} // namespace

// The kept record: a copy of the XML element, or of the memory data object.
class CKeptRecordPropertyValue::CContent
{
public:
    tinyxml2::XMLDocument document;
    Serialization::CXmlWideAttributeStore wideAttributes{document}; // after the document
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
        tinyxml2::XMLNode* clone = Serialization::CloneXmlElement(source, document);
        if (clone == nullptr)
            return;
        document.InsertEndChild(clone);
        element = document.RootElement();
    }

    bool WriteTo(Serialization::IWriteDataStream& stream) const
    {
        if (element != nullptr)
            return CElementWriter(*element).SerializeTo(stream);
        return record != nullptr && record->CopyTo(stream);
    }

    std::vector<std::string> ObjectKeys() const
    {
        CObjectKeyCollector collector;
        WriteTo(collector);
        return std::move(collector.keys);
    }

    std::string Name() const
    {
        if (element != nullptr)
        {
            for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement())
                for (const char* key : {"pluginName", "path"})
                    if (const char* text = Serialization::FindXmlAttribute(*child, key);
                        text != nullptr && text[0] != '\0')
                        return text;
            return "";
        }
        if (record == nullptr)
            return "";
        for (const std::string& key : ObjectKeys())
        {
            CNameProbe probe;
            if (record->ReadObject(key.c_str(), probe) && !probe.name.empty())
                return probe.name;
        }
        return "";
    }
};

CKeptRecordPropertyValue* CKeptRecordPropertyValue::FromRecord(const char* typeId,
                                                               const Serialization::IReadDataStream& record,
                                                               const char* reason)
{
    auto kept = std::make_unique<CContent>();
    if (const auto* xml = dynamic_cast<const Serialization::CXmlBaseDataObject*>(&record))
    {
        if (xml->GetElement() == nullptr || xml->GetLayout() != Serialization::CXmlBaseDataObject::kAttributeLayout)
            return nullptr;
        kept->Keep(*xml->GetElement());
    }
    else if (const auto* memory = dynamic_cast<const Serialization::CMemDataObject*>(&record))
        kept->record.reset(memory->Clone());
    else if (const auto* snapshot = dynamic_cast<const Serialization::CIncrementalMemDataObject*>(&record))
    {
        // A record of an undo state: restoring one gives the record back as it was kept.
        auto copy = std::make_unique<Serialization::CMemDataObject>();
        if (!snapshot->CopyTo(*copy))
            return nullptr;
        kept->record = std::move(copy);
    }
    else
        return nullptr;
    return new CKeptRecordPropertyValue(typeId != nullptr ? typeId : "", reason != nullptr ? reason : "",
                                        std::move(kept));
}

CKeptRecordPropertyValue::CKeptRecordPropertyValue(const char* typeId, const char* reason,
                                                   std::unique_ptr<CContent> content)
    : m_typeId(typeId), m_reason(reason), m_content(std::move(content))
{
}

CKeptRecordPropertyValue::CKeptRecordPropertyValue(const CKeptRecordPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), m_typeId(other.m_typeId), m_reason(other.m_reason),
      m_content(other.m_content->Copy())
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
        value.SerializeRecordTo(xml);
        char* printed = nullptr;
        xml.SaveToString(printed);
        const std::unique_ptr<char[]> owned(printed);
        return std::string(printed != nullptr ? printed : "");
    };
    return text(*this) == text(*kept);
}

bool CKeptRecordPropertyValue::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    const std::unique_ptr<char[]> ownKey(Serialization::MakeContentKey(GetTypeId()));
    const std::vector<std::string> keys = m_content->ObjectKeys();
    const char* contentKey = Contains(keys, ownKey.get())       ? ownKey.get()
                             : Contains(keys, kPlainContentKey) ? kPlainContentKey
                                                                : nullptr;
    CContentFilter filter(stream, contentKey);
    return m_content->WriteTo(filter);
}

bool CKeptRecordPropertyValue::DeSerializeFrom(const Serialization::IReadDataStream&)
{
    return false;
}

bool CKeptRecordPropertyValue::SerializeRecordTo(Serialization::IWriteDataStream& stream) const
{
    return m_content->WriteTo(stream);
}

std::string CKeptRecordPropertyValue::GetName() const
{
    return m_content->Name();
}

namespace
{

// Reads a typed record and keeps it whole, with the reason it cannot be used as it stands.
class CUnusableRecordKeeper final : public Serialization::IDeSerialize
{
public:
    explicit CUnusableRecordKeeper(const char* problem) : m_problem(problem != nullptr ? problem : "") {}

    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        bool isNull = false;
        if (stream.ReadBool("isNull", isNull) && isNull)
            return true; // an empty slot, used as it stands
        char* text = nullptr;
        const bool hasType = stream.ReadString("type", text) && text != nullptr;
        const std::unique_ptr<char[]> owned(text);
        const std::string type = hasType ? owned.get() : "";
        const std::vector<std::string> keys = Detail::ListChildObjects(stream);
        if (keys.empty())
            return true; // no content: nothing is lost by the default

        const std::unique_ptr<char[]> ownKey(Serialization::MakeContentKey(type.c_str()));
        const bool hasOwnContent = Contains(keys, ownKey.get()) || Contains(keys, kPlainContentKey);
        std::string foreign;
        for (const std::string& key : keys)
            if (key != (ownKey != nullptr ? ownKey.get() : "") && !(foreign = ContentTypeOfKey(key)).empty())
                break;
        const bool known =
            hasType &&
            Runtime::IsFactoryRegistered(
                type.c_str(), Runtime::TTypeInfo<DataModel::Objects::IDynamicPropertyValue>::TypeId);
        if (!m_problem.empty())
            reason = m_problem;
        else if (!hasType)
            reason = "the record names no type";
        else if (!hasOwnContent && !foreign.empty())
            reason = "its type " + type + " does not match its content, which is stored for " +
                     DescribeType(foreign);
        else if (!known)
            reason = "its type " + type + " names no known kind";
        else if (!hasOwnContent)
            reason = "it holds no content for its type " + DescribeType(type);
        else
            reason = "its kind " + DescribeType(type) + " could not read it";
        kept.reset(CKeptRecordPropertyValue::FromRecord(type.c_str(), stream, reason.c_str()));
        return true;
    }

    std::unique_ptr<CKeptRecordPropertyValue> kept;
    std::string reason;

private:
    std::string m_problem;
};

} // namespace

namespace Detail
{

std::vector<std::string> ListChildObjects(const Serialization::IReadDataStream& stream)
{
    std::vector<std::string> keys;
    if (const auto* xml = dynamic_cast<const Serialization::CXmlBaseDataObject*>(&stream))
    {
        if (xml->GetElement() != nullptr &&
            xml->GetLayout() == Serialization::CXmlBaseDataObject::kAttributeLayout)
            for (const tinyxml2::XMLElement* child = xml->GetElement()->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement())
                keys.emplace_back(child->Name());
    }
    else if (const auto* memory = dynamic_cast<const Serialization::CMemDataObject*>(&stream))
    {
        CObjectKeyCollector collector;
        memory->CopyTo(collector);
        keys = std::move(collector.keys);
    }
    else if (const auto* snapshot = dynamic_cast<const Serialization::CIncrementalMemDataObject*>(&stream))
    {
        CObjectKeyCollector collector;
        snapshot->CopyTo(collector);
        keys = std::move(collector.keys);
    }
    return keys;
}

const char* GetRecordProblem(const DataModel::Objects::IDynamicPropertyValue& value)
{
    const auto* problem =
        static_cast<const IRecordProblem*>(value.GetInterface(Runtime::TTypeInfo<IRecordProblem>::TypeId));
    return problem != nullptr && problem->GetRecordProblem() != nullptr ? problem->GetRecordProblem() : "";
}

void KeepRecordExtras(const Serialization::IReadDataStream& stream, const char* key,
                      DataModel::Objects::IDynamicPropertyValue& value)
{
    auto* keeper = static_cast<IRecordExtras*>(value.GetInterface(Runtime::TTypeInfo<IRecordExtras>::TypeId));
    if (keeper == nullptr)
        return;
    class CExtrasTaker final : public Serialization::IDeSerialize
    {
    public:
        explicit CExtrasTaker(const char* typeId) : m_contentKey(Serialization::MakeContentKey(typeId)) {}
        bool DeSerializeFrom(const Serialization::IReadDataStream& record) override
        {
            const auto* xml = dynamic_cast<const Serialization::CXmlBaseDataObject*>(&record);
            if (xml == nullptr || xml->GetLayout() != Serialization::CXmlBaseDataObject::kAttributeLayout ||
                xml->GetElement() == nullptr)
                return false;
            extras = Serialization::CXmlRecordImage::Take(
                *xml->GetElement(),
                [this](const std::string& name)
                {
                    return name != "isNull" && name != "type" && name != kPlainContentKey &&
                           (m_contentKey == nullptr || name != m_contentKey.get());
                });
            return true;
        }
        std::shared_ptr<const Serialization::CXmlRecordImage> extras;

    private:
        std::unique_ptr<char[]> m_contentKey;
    } taker(value.GetTypeId());
    stream.ReadObject(key, taker);
    keeper->KeepRecordExtras(taker.extras != nullptr && !taker.extras->IsEmpty() ? taker.extras : nullptr);
}

bool WriteTypedRecord(Serialization::IWriteDataStream& stream, const char* key,
                      const DataModel::Objects::IDynamicPropertyValue* value)
{
    const auto* kept = value != nullptr ? static_cast<const CKeptRecordPropertyValue*>(value->GetInterface(
                                              Runtime::TTypeInfo<CKeptRecordPropertyValue>::TypeId))
                                        : nullptr;
    const auto* keeper =
        value != nullptr ? static_cast<const IRecordExtras*>(value->GetInterface(Runtime::TTypeInfo<IRecordExtras>::TypeId))
                         : nullptr;
    if (kept == nullptr && keeper != nullptr && keeper->GetRecordExtras() != nullptr)
    {
        // The record as the typed serializer writes it, then what it held beside its content.
        class CWithExtras final : public Serialization::ISerialize
        {
        public:
            CWithExtras(const DataModel::Objects::IDynamicPropertyValue& value,
                        const Serialization::CXmlRecordImage& extras)
                : m_value(value), m_extras(extras)
            {
            }
            bool SerializeTo(Serialization::IWriteDataStream& target) const override
            {
                bool ok = Serialization::CTypeSerializer(&m_value).SerializeTo(target);
                if (auto* xml = dynamic_cast<Serialization::CXmlBaseDataObject*>(&target))
                    ok = m_extras.WriteInto(*xml) && ok;
                return ok;
            }

        private:
            const DataModel::Objects::IDynamicPropertyValue& m_value;
            const Serialization::CXmlRecordImage& m_extras;
        };
        return stream.WriteObject(key, CWithExtras(*value, *keeper->GetRecordExtras()));
    }
    if (kept == nullptr)
        return stream.WriteObject(key, Serialization::CTypeSerializer(value));
    class CWholeRecord final : public Serialization::ISerialize
    {
    public:
        explicit CWholeRecord(const CKeptRecordPropertyValue& record) : m_record(record) {}
        bool SerializeTo(Serialization::IWriteDataStream& target) const override
        {
            return m_record.SerializeRecordTo(target);
        }

    private:
        const CKeptRecordPropertyValue& m_record;
    };
    return stream.WriteObject(key, CWholeRecord(*kept));
}

DataModel::Objects::IDynamicPropertyValue* KeepUnusableRecord(const Serialization::IReadDataStream& stream,
                                                              const char* key, const char* problem)
{
    CUnusableRecordKeeper keeper(problem);
    stream.ReadObject(key, keeper);
    if (keeper.kept == nullptr)
        return nullptr;
    const std::string name = keeper.kept->GetName();
    ReportHostingProblem(std::string(key) + (name.empty() ? "" : " (" + name + ")") +
                         ": the record is kept as it is and written back unchanged, since " + keeper.reason);
    return keeper.kept.release();
}

} // namespace Detail

} // namespace Velto::Audio::Plugin
