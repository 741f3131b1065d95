#pragma once

// Attributes of one element past its first kNativeAttributes, held beside the element instead of in
// it. The XML library checks each attribute against every earlier one of its element, both when it
// parses one and when it sets one, so an element of many keys (a kept plug-in state with thousands
// of parameters) costs time quadratic in their number; these sets find, replace and append in
// constant time and keep document order.
//
// A document takes part through a CXmlWideAttributeStore, which owns the sets of its elements: the
// document's user data points to the store, an element's user data to its set. Parsing
// (ReadXmlDocument, XmlDocumentReading.h), printing,
// cloning and reading attributes through the functions below see an element's attributes whole
// (the element's own first, then its set); the XML library's own calls see only the first ones.
// A document without a store keeps every attribute in its elements, as the library does.
//
// Threads: as the document: one thread at a time.

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velto::Serialization
{

class CXmlWideAttributes
{
public:
    // Attributes an element keeps itself before the rest go to its set.
    static constexpr std::size_t kNativeAttributes = 64;

    // The value of the attribute, or null.
    const char* Find(std::string_view name) const;
    // Replaces the value where the name already is, else appends.
    void Set(std::string_view name, std::string_view value);
    void Remove(std::string_view name);
    void Clear();
    std::size_t Size() const { return m_index.size(); }

    // Calls f(name, value) for each attribute in document order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const SEntry& entry : m_entries)
        {
            if (entry.live)
                f(entry.name.c_str(), entry.value.c_str());
        }
    }

    // The element's set; null when it has none.
    static CXmlWideAttributes* Of(const tinyxml2::XMLElement& element);
    // The element's set, made when missing; null when its document has no store.
    static CXmlWideAttributes* Make(tinyxml2::XMLElement& element);

private:
    struct SEntry
    {
        std::string name;
        std::string value;
        bool live = true;
    };
    void Compact();

    std::deque<SEntry> m_entries; // a deque keeps the names the index points into in place
    std::unordered_map<std::string_view, std::size_t> m_index;
};

class CXmlWideAttributeStore
{
public:
    // Attaches itself to the document (through the document's user data) until destroyed.
    explicit CXmlWideAttributeStore(tinyxml2::XMLDocument& document);
    CXmlWideAttributeStore(const CXmlWideAttributeStore&) = delete;
    CXmlWideAttributeStore& operator=(const CXmlWideAttributeStore&) = delete;
    ~CXmlWideAttributeStore();

    // The store of a document; null when it has none.
    static CXmlWideAttributeStore* Of(const tinyxml2::XMLDocument& document);

    CXmlWideAttributes* Make(tinyxml2::XMLElement& element);
    // Drops every set; the document's elements must be gone (call after clearing the document).
    void Clear();

private:
    tinyxml2::XMLDocument& m_document;
    std::vector<std::unique_ptr<CXmlWideAttributes>> m_sets;
};

// The element's attribute of that name, its own or from its set; null when it has none.
const char* FindXmlAttribute(const tinyxml2::XMLElement& element, const char* name);
// Every attribute of the element in document order.
template <class F>
void ForEachXmlAttribute(const tinyxml2::XMLElement& element, F&& f)
{
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
        f(a->Name(), a->Value());
    if (const CXmlWideAttributes* wide = CXmlWideAttributes::Of(element))
        wide->ForEach(f);
}
// A deep copy of the element made in `target` (not yet inserted), its sets included; null when out
// of memory.
tinyxml2::XMLElement* CloneXmlElement(const tinyxml2::XMLElement& source, tinyxml2::XMLDocument& target);

// Writes the sets' attributes after each element's own: XMLPrinter::VisitEnter of a printer that
// prints documents with stores calls this after the base class's.
void PushWideAttributes(tinyxml2::XMLPrinter& printer, const tinyxml2::XMLElement& element);

} // namespace Velto::Serialization
