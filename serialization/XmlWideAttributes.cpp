/*
 * Keeps attribute sets beside elements, as entries in document order with a hash index from name
 * to position. Elements and documents lead to their set and store through the user data pointer
 * alone, so other code must not use that pointer. The store owns the sets; Make reuses an
 * element's set or has the store create one, and the find, clone and print functions add the set
 * to what the element holds itself.
 */
#include "serialization/XmlWideAttributes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace Velto::Serialization
{

namespace
{

using tinyxml2::XMLElement;

// Gives the copy of a subtree the sets of the original (the copy has the original's shape).
void CopySets(const XMLElement& from, XMLElement& to)
{
    if (const CXmlWideAttributes* wide = CXmlWideAttributes::Of(from))
    {
        // Without a store in the target document the attributes go into the element itself, so the
        // copy loses none, at the cost of the library's check against each earlier name.
        if (CXmlWideAttributes* copy = CXmlWideAttributes::Make(to))
            wide->ForEach([copy](const char* name, const char* value) { copy->Set(name, value); });
        else
            wide->ForEach([&to](const char* name, const char* value) { to.SetAttribute(name, value); });
    }
    // DeepClone carries no user data over, so nested elements need their sets copied too; both
    // trees have one shape, so walking them in step pairs each element with its copy.
    const XMLElement* f = from.FirstChildElement();
    XMLElement* t = to.FirstChildElement();
    for (; f != nullptr && t != nullptr; f = f->NextSiblingElement(), t = t->NextSiblingElement())
        CopySets(*f, *t);
}

} // namespace

const char* CXmlWideAttributes::Find(std::string_view name) const
{
    const auto found = m_index.find(name);
    return found != m_index.end() ? m_entries[found->second].value.c_str() : nullptr;
}

void CXmlWideAttributes::Set(std::string_view name, std::string_view value)
{
    const auto found = m_index.find(name);
    if (found != m_index.end())
    {
        m_entries[found->second].value.assign(value);
        return;
    }
    SEntry& entry = m_entries.emplace_back();
    entry.name.assign(name);
    entry.value.assign(value);
    // The index key must view the name stored in the entry, not the caller's text, which may be
    // gone after the call.
    m_index.emplace(entry.name, m_entries.size() - 1);
}

void CXmlWideAttributes::Remove(std::string_view name)
{
    const auto found = m_index.find(name);
    if (found == m_index.end())
        return;
    SEntry& entry = m_entries[found->second];
    m_index.erase(found);
    // The entry stays as a gap, since taking it out would shift the positions the index holds for
    // later ones.
    entry.live = false;
    entry.value.clear();
    // Rewriting a key removes it first: keep the dead entries from outgrowing the live ones.
    if (m_entries.size() > 64 && m_entries.size() > 2 * m_index.size())
        Compact();
}

// Keeps the order of the live entries and gives them new positions: with b removed from a, b, c,
// the entry c moves from 2 to 1. The index is rebuilt whole, as its keys view names that have
// moved.
void CXmlWideAttributes::Compact()
{
    std::deque<SEntry> live;
    for (SEntry& entry : m_entries)
    {
        if (entry.live)
            live.push_back(std::move(entry));
    }
    m_index.clear();
    m_entries = std::move(live);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].name, i);
}

void CXmlWideAttributes::Clear()
{
    m_index.clear();
    m_entries.clear();
}

CXmlWideAttributes* CXmlWideAttributes::Of(const XMLElement& element)
{
    return static_cast<CXmlWideAttributes*>(element.GetUserData());
}

CXmlWideAttributes* CXmlWideAttributes::Make(XMLElement& element)
{
    if (CXmlWideAttributes* wide = Of(element))
        return wide;
    CXmlWideAttributeStore* store =
        element.GetDocument() != nullptr ? CXmlWideAttributeStore::Of(*element.GetDocument()) : nullptr;
    return store != nullptr ? store->Make(element) : nullptr;
}

CXmlWideAttributeStore::CXmlWideAttributeStore(tinyxml2::XMLDocument& document) : m_document(document)
{
    m_document.SetUserData(this);
}

CXmlWideAttributeStore::~CXmlWideAttributeStore()
{
    m_document.SetUserData(nullptr);
}

CXmlWideAttributeStore* CXmlWideAttributeStore::Of(const tinyxml2::XMLDocument& document)
{
    return static_cast<CXmlWideAttributeStore*>(document.GetUserData());
}

CXmlWideAttributes* CXmlWideAttributeStore::Make(XMLElement& element)
{
    auto* wide = new (std::nothrow) CXmlWideAttributes();
    if (wide == nullptr)
        return nullptr;
    m_sets.emplace_back(wide);
    element.SetUserData(wide);
    return wide;
}

void CXmlWideAttributeStore::Clear()
{
    m_sets.clear();
}

const char* FindXmlAttribute(const XMLElement& element, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (const char* value = element.Attribute(name))
        return value;
    const CXmlWideAttributes* wide = CXmlWideAttributes::Of(element);
    return wide != nullptr ? wide->Find(name) : nullptr;
}

XMLElement* CloneXmlElement(const XMLElement& source, tinyxml2::XMLDocument& target)
{
    tinyxml2::XMLNode* node = source.DeepClone(&target);
    XMLElement* clone = node != nullptr ? node->ToElement() : nullptr;
    if (clone != nullptr)
        CopySets(source, *clone);
    return clone;
}

void PushWideAttributes(tinyxml2::XMLPrinter& printer, const XMLElement& element)
{
    if (const CXmlWideAttributes* wide = CXmlWideAttributes::Of(element))
        wide->ForEach([&printer](const char* name, const char* value) {
            printer.PushAttribute(name, value);
        });
}

} // namespace Velto::Serialization
