/*
 * Keeps named sets of default attributes and merges them into elements that use those names.
 * Definitions enter through Define or AddDefinition, which check base_type, or through
 * DeSerializeFrom, which does not. ApplyDefinition resolves one level only: when the base type it
 * answers is itself defined, the caller has to apply that definition in turn.
 */
#include "appengine/parser/DefineParser.h"

#include "appengine/parser/SerializableNamedPointer.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "core/MessageLog.h"

#include <cstring>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

namespace
{

constexpr const char* kBaseType = "base_type";

std::string ItemKey(int index)
{
    return "item" + std::to_string(index);
}

} // namespace

CDefineParser::CDefineParser(Core::IMessageLog* log) : m_log(log)
{
}

CDefineParser::~CDefineParser() = default;

void CDefineParser::Define(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    // Inserting keeps a definition already held under the name, so the old one has to go first. If
    // AddDefinition then rejects the new one, the name is left undefined.
    const bool replaced = m_definitions.Remove(name) != nullptr;
    AddDefinition(name, attributes);
    if (replaced && m_log != nullptr)
    {
        Core::CCharString text(name);
        text.Append(": this element has already been defined. The new definition overrides the previous one.");
        m_log->Log(Core::kSeverityWarning, text.GetString(), 0);
    }
}

void CDefineParser::AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    if (name == nullptr)
        return;
    const char* baseType = attributes.GetValue(kBaseType);
    const char* problem = nullptr;
    // Only a definition based directly on itself is caught here; a pair such as a on b and b on a
    // is stored, and guarding against such chains is left to the reader.
    if (baseType == nullptr)
        problem = ": invalid definition, the mandatory 'base_type' attribute is not defined";
    else if (std::strcmp(baseType, name) == 0)
        problem = ": base_type cannot be the same as the defined element name.";
    if (problem != nullptr)
    {
        if (m_log != nullptr)
        {
            Core::CCharString text(name);
            text.Append(problem);
            m_log->Log(Core::kSeverityError, text.GetString(), 0);
        }
        return;
    }
    m_definitions.Insert(name, std::make_unique<Containers::CNamedAttributes>(attributes));
}

// The element's own values win over the defaults. Given base_type="Button", w="10" and h="20", an
// element with w="5" keeps its w and receives h and base_type, which makes added 3 + 15 = 18.
const char* CDefineParser::ApplyDefinition(const char* name, Containers::INamedAttributes& attributes,
                                           std::size_t* addedBytes) const
{
    const Containers::CNamedAttributes* definition = m_definitions.Find(name);
    if (definition == nullptr)
        return nullptr;
    auto* flat = dynamic_cast<CXMLNamedAttributes*>(&attributes);
    std::size_t added = 0;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(definition->GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(definition->GetValues());
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
    {
        const char* key = names->GetValue();
        if (attributes.GetValue(key) != nullptr)
            continue;
        const char* value = values->GetValue();
        // Known to be absent: no second look-up.
        if (flat != nullptr)
            flat->AppendUnique(key, value);
        else
            attributes.SetValue(key, value);
        added += std::strlen(key) + std::strlen(value);
    }
    if (addedBytes != nullptr)
        *addedBytes += added;
    // Read from the definition and not from the element: base_type is copied like other defaults,
    // so further along a chain the element still carries the first one.
    return definition->GetValue(kBaseType);
}

const char* CDefineParser::GetBaseType(const char* name) const
{
    const Containers::CNamedAttributes* definition = m_definitions.Find(name);
    return definition != nullptr ? definition->GetValue(kBaseType) : nullptr;
}

void CDefineParser::Undefine(const char* name)
{
    m_definitions.Remove(name);
}

void CDefineParser::Clear()
{
    m_definitions.Clear();
}

bool CDefineParser::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("itemsCount", m_definitions.GetCount());
    int counter = 0;
    m_definitions.ForEach([&](const char* name, Containers::CNamedAttributes& set) {
        // The callback cannot end the walk, so after a failed write the remaining calls return at
        // once.
        if (!ok)
            return;
        Serialization::CSerializableNamedAttributes view(set);
        Serialization::TSerializableNamedPointer<Serialization::CSerializableNamedAttributes> item(name, &view);
        if (stream.WriteObject(ItemKey(counter).c_str(), item))
            ++counter;
        else
            ok = false;
    });
    return ok;
}

bool CDefineParser::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    std::int32_t count = 0;
    if (!stream.ReadInt("itemsCount", count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        auto set = std::make_unique<Containers::CNamedAttributes>();
        Serialization::CSerializableNamedAttributes view(*set);
        // The item reads into *set through the view, so the set is handed to the table only after
        // ReadObject has succeeded and the name is known.
        Serialization::TSerializableNamedPointer<Serialization::CSerializableNamedAttributes> item("", &view);
        // Definitions read before the failure stay in the table.
        if (!stream.ReadObject(ItemKey(i).c_str(), item))
            return false;
        // Read back without the checks of Define: the reader guards definition chains itself.
        m_definitions.Insert(item.GetName(), std::move(set));
    }
    return true;
}

} // namespace Velto::AppEngine
