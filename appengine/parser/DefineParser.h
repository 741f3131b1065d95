#pragma once

// The definitions of a skin document: element names declared inside DEFINE as shorthands for an
// existing element ("base_type") with default attributes. The reader asks the table for every
// element it handles itself; an element whose name is defined receives the defaults it lacks and
// is handled under the base type.
//
// Saved as "itemsCount" and "item0", "item1", ... each a named pointer ("name", "value": the
// attribute set). Reading adds to the table and keeps a definition already held under a name.
// Threads: the thread that runs the reader.

#include "appengine/parser/OwnedKeyMap.h"
#include "core/DataStream.h"
#include "core/NamedAttributes.h"

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AppEngine
{

class CDefineParser : public virtual Serialization::ISerializable
{
public:
    explicit CDefineParser(Core::IMessageLog* log);
    ~CDefineParser() override;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Replaces a definition of the same name (with a Warning), then validates the new one.
    virtual void Define(const char* name, const Containers::IConstNamedAttributes& attributes);
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // Stores a copy unless "base_type" is missing or names the definition itself (an Error each).
    virtual void AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes);

    // Adds the defaults the element lacks and answers the base type; null (nothing changed) when
    // the name is not defined. The text belongs to the table. addedBytes, when given, grows by the
    // length of the names and values added. Each default costs one look-up in the element's set,
    // which the reader's sets answer in constant time, however many defaults a chain adds.
    const char* ApplyDefinition(const char* name, Containers::INamedAttributes& attributes,
                                std::size_t* addedBytes = nullptr) const;
    const char* GetBaseType(const char* name) const;
    void Undefine(const char* name);
    void Clear();
    int GetCount() const { return m_definitions.GetCount(); }

private:
    Core::IMessageLog* m_log; // borrowed, may be null
    TOwnedKeyMap<Containers::CNamedAttributes> m_definitions;
};

} // namespace Velto::AppEngine
