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

constexpr std::size_t kNative = CXmlWideAttributes::kNativeAttributes;

// The XML library's character classes.
bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsNameStart(unsigned char c)
{
    return c >= 128 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The attributes of one start tag cut out of the text given to the library: the text range
// [from, to) and its attributes in groups of kNative, each a range of the original text.
struct SCut
{
    std::size_t ordinal = 0; // of the element among all elements in document order
    std::string_view name;
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
};

struct SScan
{
    std::uint64_t checks = 0;      // with the wide attributes cut out
    std::uint64_t plainChecks = 0; // if the library read the text as it is
    std::vector<SCut> cuts;
};

std::uint64_t Square(std::uint64_t n)
{
    return n * n / 2;
}

// Walks the markup as the library reads it: comments, CDATA sections, processing instructions and
// declarations are skipped; each start tag counts as an element. A start tag whose attributes do
// not read cleanly is left whole to the library (which refuses it), counted by its '=' outside
// quotes. Stops once both tallies pass `limit`.
void Scan(const char* text, std::size_t length, std::uint64_t limit, SScan& scan)
{
    const char* p = text;
    const char* end = text + length;
    auto skipPast = [&](const char* from, std::string_view terminator) {
        const std::string_view rest(from, static_cast<std::size_t>(end - from));
        const std::size_t at = rest.find(terminator);
        return at == std::string_view::npos ? end : from + at + terminator.size();
    };
    auto at = [&](const char* q) { return static_cast<std::size_t>(q - text); };
    std::size_t ordinal = 0;
    std::vector<std::pair<std::size_t, std::size_t>> attributes;
    while (p < end && (scan.checks <= limit || scan.plainChecks <= limit))
    {
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (open == nullptr)
            break;
        const std::string_view tag(open, static_cast<std::size_t>(end - open));
        if (tag.substr(0, 4) == "<!--")
            p = skipPast(open + 4, "-->");
        else if (tag.substr(0, 9) == "<![CDATA[")
            p = skipPast(open + 9, "]]>");
        else if (tag.substr(0, 2) == "<?")
            p = skipPast(open + 2, "?>");
        else if (tag.substr(0, 2) == "<!" || tag.substr(0, 2) == "</")
            p = skipPast(open + 2, ">");
        else
        {
            const char* q = open + 1;
            const char* nameStart = q;
            if (q < end && IsNameStart(static_cast<unsigned char>(*q)))
            {
                while (q < end && IsNameChar(static_cast<unsigned char>(*q)))
                    ++q;
            }
            const std::string_view name(nameStart, static_cast<std::size_t>(q - nameStart));
            bool clean = !name.empty();
            attributes.clear();
            while (clean)
            {
                const char* before = q;
                while (q < end && IsWhite(static_cast<unsigned char>(*q)))
                    ++q;
                if (q >= end)
                    clean = false;
                else if (*q == '>' || (*q == '/' && q + 1 < end && q[1] == '>'))
                    break;
                else if (!IsNameStart(static_cast<unsigned char>(*q)))
                    clean = false;
                else
                {
                    while (q < end && IsNameChar(static_cast<unsigned char>(*q)))
                        ++q;
                    while (q < end && IsWhite(static_cast<unsigned char>(*q)))
                        ++q;
                    if (q >= end || *q != '=')
                    {
                        clean = false;
                        break;
                    }
                    for (++q; q < end && IsWhite(static_cast<unsigned char>(*q));)
                        ++q;
                    if (q >= end || (*q != '"' && *q != '\''))
                    {
                        clean = false;
                        break;
                    }
                    const std::size_t rest = static_cast<std::size_t>(end - q - 1);
                    const char* close = static_cast<const char*>(std::memchr(q + 1, *q, rest));
                    if (close == nullptr)
                    {
                        clean = false;
                        break;
                    }
                    q = close + 1;
                    attributes.emplace_back(at(before), at(q));
                }
            }
            if (!clean)
            {
                std::uint64_t count = 0;
                char quote = 0;
                for (p = open + 1; p < end; ++p)
                {
                    if (quote != 0)
                    {
                        if (*p == quote)
                            quote = 0;
                    }
                    else if (*p == '"' || *p == '\'')
                        quote = *p;
                    else if (*p == '=')
                        ++count;
                    else if (*p == '>')
                        break;
                }
                scan.checks += Square(count);
                scan.plainChecks += Square(count);
            }
            else
            {
                p = q;
                const std::size_t count = attributes.size();
                scan.plainChecks += Square(count);
                if (count <= kNative)
                    scan.checks += Square(count);
                else
                {
                    SCut cut;
                    cut.ordinal = ordinal;
                    cut.name = name;
                    cut.from = attributes[kNative].first;
                    cut.to = attributes.back().second;
                    scan.checks += Square(kNative);
                    for (std::size_t i = kNative; i < count; i += kNative)
                    {
                        const std::size_t last = std::min(i + kNative, count) - 1;
                        cut.groups.emplace_back(attributes[i].first, attributes[last].second);
                        scan.checks += Square(last + 1 - i);
                    }
                    scan.cuts.push_back(std::move(cut));
                }
            }
            ++ordinal;
        }
    }
}

// The element after `element` in document order.
XMLElement* NextElement(XMLElement* element)
{
    if (XMLElement* child = element->FirstChildElement())
        return child;
    while (element != nullptr)
    {
        if (XMLElement* sibling = element->NextSiblingElement())
            return sibling;
        element = element->Parent() != nullptr ? element->Parent()->ToElement() : nullptr;
    }
    return nullptr;
}

std::size_t NativeCount(const XMLElement& element)
{
    std::size_t count = 0;
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
        ++count;
    return count;
}

// Reads the cut attributes into the element's set, a group at a time, so that the library's
// checks stay within each group; a name the element already has refuses the document.
bool FillCut(tinyxml2::XMLDocument& document, XMLElement& element, const SCut& cut, const char* text)
{
    CXmlWideAttributes* wide = CXmlWideAttributes::Make(element);
    if (wide == nullptr)
        return false;
    tinyxml2::XMLDocument group(document.ProcessEntities(), document.WhitespaceMode());
    std::string markup;
    for (const auto& [from, to] : cut.groups)
    {
        markup.assign("<a ");
        markup.append(text + from, to - from);
        markup.append("/>");
        const XMLElement* read =
            group.Parse(markup.data(), markup.size()) == tinyxml2::XML_SUCCESS ? group.RootElement() : nullptr;
        if (read == nullptr)
            return false;
        for (const tinyxml2::XMLAttribute* a = read->FirstAttribute(); a != nullptr; a = a->Next())
        {
            if (element.Attribute(a->Name()) != nullptr || wide->Find(a->Name()) != nullptr)
                return false;
            wide->Set(a->Name(), a->Value());
        }
    }
    return true;
}

// Gives the copy of a subtree the sets of the original (the copy has the original's shape).
void CopySets(const XMLElement& from, XMLElement& to)
{
    if (const CXmlWideAttributes* wide = CXmlWideAttributes::Of(from))
    {
        if (CXmlWideAttributes* copy = CXmlWideAttributes::Make(to))
            wide->ForEach([copy](const char* name, const char* value) { copy->Set(name, value); });
        else
            wide->ForEach([&to](const char* name, const char* value) { to.SetAttribute(name, value); });
    }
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
    m_index.emplace(entry.name, m_entries.size() - 1);
}

void CXmlWideAttributes::Remove(std::string_view name)
{
    const auto found = m_index.find(name);
    if (found == m_index.end())
        return;
    SEntry& entry = m_entries[found->second];
    m_index.erase(found);
    entry.live = false;
    entry.value.clear();
    // Rewriting a key removes it first: keep the dead entries from outgrowing the live ones.
    if (m_entries.size() > 64 && m_entries.size() > 2 * m_index.size())
        Compact();
}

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

bool ParseXmlWithWideAttributes(tinyxml2::XMLDocument& document, const char* text, std::size_t length,
                                std::uint64_t maxChecks)
{
    CXmlWideAttributeStore* store = CXmlWideAttributeStore::Of(document);
    document.Clear();
    if (store != nullptr)
        store->Clear();
    SScan scan;
    Scan(text, length, maxChecks, scan);
    auto parsePlain = [&]() {
        if (scan.plainChecks > maxChecks)
            return false;
        if (store != nullptr)
            store->Clear();
        return document.Parse(text, length) == tinyxml2::XML_SUCCESS;
    };
    if (scan.cuts.empty() || store == nullptr)
        return parsePlain();
    if (scan.checks > maxChecks)
        return false;
    std::string kept;
    kept.reserve(length);
    std::size_t copied = 0;
    for (const SCut& cut : scan.cuts)
    {
        kept.append(text + copied, cut.from - copied);
        copied = cut.to;
    }
    kept.append(text + copied, length - copied);
    if (document.Parse(kept.data(), kept.size()) != tinyxml2::XML_SUCCESS)
        return false;
    std::size_t ordinal = 0;
    std::size_t next = 0;
    for (XMLElement* element = document.FirstChildElement(); element != nullptr && next < scan.cuts.size();
         element = NextElement(element), ++ordinal)
    {
        const SCut& cut = scan.cuts[next];
        if (cut.ordinal != ordinal)
            continue;
        // The scan and the library read the same markup; should they ever disagree, the library
        // reads the text as it is, as it would without the sets.
        if (cut.name != element->Name() || NativeCount(*element) != kNative)
        {
            document.Clear();
            return parsePlain();
        }
        if (!FillCut(document, *element, cut, text))
        {
            document.Clear();
            store->Clear();
            return false;
        }
        ++next;
    }
    if (next != scan.cuts.size())
    {
        document.Clear();
        return parsePlain();
    }
    return true;
}

void PushWideAttributes(tinyxml2::XMLPrinter& printer, const XMLElement& element)
{
    if (const CXmlWideAttributes* wide = CXmlWideAttributes::Of(element))
        wide->ForEach([&printer](const char* name, const char* value) {
            printer.PushAttribute(name, value);
        });
}

} // namespace Velto::Serialization
