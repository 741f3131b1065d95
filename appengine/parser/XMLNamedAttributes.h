#pragma once

// The attribute set the reader fills for each element from the XML library, which hands out
// UTF-16 texts: they are stored as UTF-8, whatever the document's own encoding was.
//
// Elements carry a handful of attributes and the reader fills one set per element, millions of
// times for a large skin: the set is a short list in document order, searched linearly, whose
// pairs and texts are kept for reuse when it is cleared. A set that grows beyond a few dozen
// pairs (definitions add their defaults, a chain of them thousands) is also indexed by name, so
// that a look-up stays constant in time. Texts handed out stay valid until their pair is changed
// or removed, or the set is cleared.

#include "core/NamedAttributes.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velto::AppEngine
{

// The XML library's character type (UTF-16 code units).
using XMLChar = char16_t;

// Replaces out with the UTF-8 form of a NUL-terminated UTF-16 text. An unpaired surrogate becomes
// U+FFFD. Null gives "".
void TranscodeToUtf8(const XMLChar* text, std::string& out);

class CXMLNamedAttributes : public virtual Containers::INamedAttributes
{
public:
    CXMLNamedAttributes() = default;
    explicit CXMLNamedAttributes(const Containers::IConstNamedAttributes& other);
    CXMLNamedAttributes(const CXMLNamedAttributes& other);
    CXMLNamedAttributes& operator=(const CXMLNamedAttributes&) = delete;
    ~CXMLNamedAttributes() override;

    const char* GetValue(const char* name) const override;
    Containers::IConstValueIterator<const char*>* GetNames() const override;
    Containers::IConstValueIterator<const char*>* GetValues() const override;
    // An existing name keeps its place and takes the new value; a null or empty name stores nothing.
    void SetValue(const char* name, const char* value) override;
    void RemoveValue(const char* name) override;
    void Clear() override
    {
        m_count = 0;
        ForgetIndex();
    }
    void SetValue(const XMLChar* name, const XMLChar* value);
    // Adds a pair without looking for its name: for sources whose names are known to be unique
    // (the attributes of one XML element, another attribute set).
    void AppendUnique(const XMLChar* name, const XMLChar* value);
    void AppendUnique(const char* name, const char* value);

    int GetCount() const { return m_count; }
    const char* GetNameAt(int index) const { return m_pairs[static_cast<std::size_t>(index)]->name.c_str(); }
    const char* GetValueAt(int index) const { return m_pairs[static_cast<std::size_t>(index)]->value.c_str(); }
    void SetValueAt(int index, const char* value) { m_pairs[static_cast<std::size_t>(index)]->value = value != nullptr ? value : ""; }

private:
    struct CPair
    {
        std::string name;
        std::string value;
    };

    static constexpr int kIndexedFrom = 24;

    int Find(const char* name) const;
    CPair& Append();
    void ForgetIndex() const
    {
        m_index.clear();
        m_indexed = 0;
    }

    std::vector<std::unique_ptr<CPair>> m_pairs; // the first m_count are in use, the rest kept for reuse
    int m_count = 0;
    // Names of the first m_indexed pairs (views into their own strings), built on demand.
    mutable std::unordered_map<std::string_view, int> m_index;
    mutable int m_indexed = 0;
    std::string m_name; // conversion buffer
};

} // namespace Velto::AppEngine
