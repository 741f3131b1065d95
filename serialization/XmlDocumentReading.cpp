#include "serialization/XmlDocumentReading.h"

#include "serialization/StorableText.h"
#include "serialization/XmlWideAttributes.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace Velto::Serialization
{

namespace
{

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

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
// White space as XML has it (the library also skips form feeds and vertical tabs, which XML does
// not carry at all).
bool IsXmlWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// --- Encodings ---------------------------------------------------------------------------------

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Where the XML declaration at the start of the text names its encoding: the value's range, empty
// when the declaration names none (or there is no declaration).
struct SDeclaredEncoding
{
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view Name(std::string_view text) const { return text.substr(from, to - from); }
    bool Declared() const { return to > from; }
};

SDeclaredEncoding FindDeclaredEncoding(std::string_view text)
{
    SDeclaredEncoding found;
    std::size_t start = text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? kUtf8Mark.size() : 0;
    if (text.substr(start, 5) != "<?xml" || start + 5 >= text.size() ||
        !IsWhite(static_cast<unsigned char>(text[start + 5])))
        return found;
    const std::size_t end = text.find("?>", start);
    if (end == std::string_view::npos)
        return found;
    const std::string_view declaration = text.substr(0, end);
    for (std::size_t at = declaration.find("encoding", start); at != std::string_view::npos;
         at = declaration.find("encoding", at + 1))
    {
        if (!IsWhite(static_cast<unsigned char>(declaration[at - 1])))
            continue;
        std::size_t p = at + 8;
        while (p < declaration.size() && IsWhite(static_cast<unsigned char>(declaration[p])))
            ++p;
        if (p >= declaration.size() || declaration[p] != '=')
            continue;
        for (++p; p < declaration.size() && IsWhite(static_cast<unsigned char>(declaration[p]));)
            ++p;
        if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
            continue;
        const std::size_t close = declaration.find(declaration[p], p + 1);
        if (close == std::string_view::npos)
            return found;
        found.from = p + 1;
        found.to = close;
        return found;
    }
    return found;
}

// An encoding name as XML writes one: a letter, then letters, digits, '.', '_' and '-' (so that
// nothing of the name is read as an option of the converter).
bool IsEncodingName(std::string_view name)
{
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

bool IsUtf8Name(std::string_view name)
{
    return EqualsIgnoringCase(name, "UTF-8") || EqualsIgnoringCase(name, "UTF8");
}

// `text` turned from `encoding` into UTF-8; false with why not.
bool Convert(std::string_view text, const std::string& encoding, std::string& converted, std::string& problem)
{
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
    {
        problem = "it declares the encoding \"" + encoding + "\", which cannot be read here";
        return false;
    }
    // No encoding takes more than three bytes of UTF-8 for one of its bytes.
    converted.resize(text.size() * 3 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    const bool ok = result != static_cast<std::size_t>(-1) &&
                    iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!ok || inLeft != 0)
    {
        problem = "its bytes are not " + encoding + " text, the encoding it declares";
        converted.clear();
        return false;
    }
    converted.resize(converted.size() - outLeft);
    return true;
}

// Where a text that must be UTF-8 is not: false with why not, and the place (counted from 1, as
// a person counts bytes in a file).
bool IsUtf8(std::string_view text, bool declared, std::string& problem)
{
    const std::size_t at = FindNonUtf8(text);
    if (at == std::string_view::npos)
        return true;
    static const char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(text[at]);
    problem = std::string("its bytes are not UTF-8 text, ") +
              (declared ? "the encoding it declares" : "which a document that declares no encoding must be") +
              " (byte " + std::to_string(at + 1) + ", 0x" + kDigits[byte >> 4] + kDigits[byte & 0x0F] + ")";
    return false;
}

// The text in UTF-8: `converted` stays empty when the text is UTF-8 already (none declared, or
// UTF-8); else it receives the text converted, its declaration naming UTF-8. False with why not:
// a text read as UTF-8 must be UTF-8 (a byte of another encoding under no declaration would go
// back into a file no reader reads).
bool ToUtf8(std::string_view text, std::string& converted, std::string& problem)
{
    std::string encoding;
    if (text.size() >= 2 && (static_cast<unsigned char>(text[0]) == 0xFE || static_cast<unsigned char>(text[0]) == 0xFF) &&
        static_cast<unsigned char>(text[1]) == (static_cast<unsigned char>(text[0]) ^ 0x01))
        encoding = "UTF-16"; // its byte order mark says which byte comes first
    else
    {
        const SDeclaredEncoding declared = FindDeclaredEncoding(text);
        if (!declared.Declared() || IsUtf8Name(declared.Name(text)))
            return IsUtf8(text, declared.Declared(), problem);
        if (!IsEncodingName(declared.Name(text)))
        {
            problem = "it declares the encoding \"" + std::string(declared.Name(text)) + "\", which is no encoding name";
            return false;
        }
        encoding = declared.Name(text);
    }
    if (!Convert(text, encoding, converted, problem))
        return false;
    const SDeclaredEncoding now = FindDeclaredEncoding(converted);
    if (now.Declared())
        converted.replace(now.from, now.to - now.from, "UTF-8");
    return true;
}

// --- The markup walk ---------------------------------------------------------------------------

// The attributes of one start tag cut out of the text given to the library: the text range
// [from, to) and its attributes in groups of kNative, each a range of the text read.
struct SCut
{
    std::size_t ordinal = 0; // of the element among the elements the library reads, in document order
    std::string_view name;
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
};

// A range of the text read given to the library as `with`.
struct SEdit
{
    std::size_t from = 0;
    std::size_t to = 0;
    std::string with;
    bool wide = false; // the attributes of a wide element, read into its set
};

// A processing instruction, given to the library as the empty comment that is the `ordinal`th
// comment it reads.
struct SInstruction
{
    std::size_t ordinal = 0;
    std::string text; // between "<?" and "?>"
};

struct SScan
{
    std::uint64_t checks = 0;      // with the wide attributes cut out
    std::uint64_t plainChecks = 0; // if the library read the text as it is
    std::vector<SCut> cuts;
    std::vector<SEdit> edits; // in text order
    std::vector<SInstruction> instructions;
    std::vector<std::string> depthCuts;
};

std::uint64_t Square(std::uint64_t n)
{
    return n * n / 2;
}

// The references that keep a run of white space text.
std::string KeptWhiteSpace(std::string_view run)
{
    std::string kept;
    for (std::size_t i = 0; i < run.size(); ++i)
    {
        switch (run[i])
        {
        case ' ':
            kept += "&#32;";
            break;
        case '\t':
            kept += "&#9;";
            break;
        case '\r':
            // A line end is a line feed, whatever wrote it (CR LF and CR alone).
            if (i + 1 < run.size() && run[i + 1] == '\n')
                ++i;
            kept += "&#10;";
            break;
        default:
            kept += "&#10;";
            break;
        }
    }
    return kept;
}

// Walks the markup as the library reads it: comments, CDATA sections, processing instructions and
// declarations are passed over as it passes them; each start tag counts as an element. A start tag
// whose attributes do not read cleanly is left whole to the library (which refuses it), counted by
// its '=' outside quotes. Stops once both tallies pass `limit`.
class CMarkupWalk
{
public:
    CMarkupWalk(std::string_view text, std::uint64_t limit, SScan& scan) : m_text(text), m_limit(limit), m_scan(scan) {}

    void Run()
    {
        std::size_t p = m_text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? kUtf8Mark.size() : 0;
        // The declaration at the very start is the library's own.
        if (m_text.substr(p, 5) == "<?xml")
            p = SkipPast(p + 2, "?>");
        while (p < m_text.size() && (m_scan.checks <= m_limit || m_scan.plainChecks <= m_limit))
        {
            const std::size_t open = m_text.find('<', p);
            if (open == std::string_view::npos)
                break;
            if (open > p)
                Text(p, open);
            p = Markup(open);
        }
    }

private:
    struct SOpen
    {
        std::string_view name;
        bool content = false;  // something came inside it already
        bool text = false;     // text came inside it already
        bool preserve = false; // xml:space="preserve" holds inside it
    };

    std::size_t SkipPast(std::size_t from, std::string_view terminator) const
    {
        const std::size_t at = m_text.find(terminator, from);
        return at == std::string_view::npos ? m_text.size() : at + terminator.size();
    }

    bool Dropping() const { return m_dropping > 0; }

    void Content(bool isText)
    {
        if (m_open.empty())
            return;
        SOpen& top = m_open.back();
        top.content = true;
        if (isText && !top.text)
        {
            top.text = true;
            ++m_inText;
        }
    }

    void Text(std::size_t from, std::size_t to)
    {
        if (Dropping() || m_open.empty())
            return;
        const std::string_view run = m_text.substr(from, to - from);
        if (!std::all_of(run.begin(), run.end(), IsXmlWhite))
        {
            // Text with more than white space is the library's (and white space of other kinds
            // than XML's, which it drops).
            if (!std::all_of(run.begin(), run.end(), [](char c) { return IsWhite(static_cast<unsigned char>(c)); }))
                Content(true);
            return;
        }
        // A printer's indentation starts each line: white space on a line of its own (between
        // elements, beside one) is the document's, as it is all white space where the document asks
        // for it to be kept.
        const bool whole = !m_open.back().content && m_text.substr(to, 2) == "</";
        const bool onALine = run.find_first_of("\r\n") == std::string_view::npos;
        if ((m_inText > 0 || whole || onALine || m_open.back().preserve) && m_keptBytes < m_text.size())
        {
            std::string kept = KeptWhiteSpace(run);
            m_keptBytes += kept.size();
            m_scan.edits.push_back({from, to, std::move(kept)});
        }
    }

    // The markup at `open`; answers where the walk goes on.
    std::size_t Markup(std::size_t open)
    {
        const std::string_view tag = m_text.substr(open);
        if (tag.substr(0, 4) == "<!--")
        {
            if (!Dropping())
            {
                ++m_comments;
                Content(false);
            }
            return SkipPast(open + 4, "-->");
        }
        if (tag.substr(0, 9) == "<![CDATA[")
        {
            if (!Dropping())
                Content(true);
            return SkipPast(open + 9, "]]>");
        }
        if (tag.substr(0, 2) == "<?")
        {
            const std::size_t close = m_text.find("?>", open + 2);
            if (close == std::string_view::npos)
                return m_text.size();
            if (!Dropping())
            {
                m_scan.instructions.push_back({m_comments, std::string(m_text.substr(open + 2, close - (open + 2)))});
                m_scan.edits.push_back({open, close + 2, "<!---->"});
                ++m_comments;
                Content(false);
            }
            return close + 2;
        }
        if (tag.substr(0, 2) == "</")
        {
            EndTag();
            return SkipPast(open + 2, ">");
        }
        if (tag.substr(0, 2) == "<!")
            return SkipPast(open + 2, ">");
        return StartTag(open);
    }

    void EndTag()
    {
        if (Dropping())
        {
            if (--m_dropping == 0)
                m_dropEnd = true;
            return;
        }
        if (m_open.empty())
            return;
        if (m_open.back().text)
            --m_inText;
        m_open.pop_back();
    }

    // The path an element at the depth limit is named by: the first three names and its own.
    std::string PathHere() const
    {
        std::string path;
        for (std::size_t i = 0; i < m_open.size(); ++i)
        {
            if (i == 3 && m_open.size() > 4)
            {
                path += "...";
                i = m_open.size() - 1;
            }
            path += "<" + std::string(m_open[i].name) + ">";
        }
        return path;
    }

    std::size_t StartTag(std::size_t open)
    {
        const std::size_t end = m_text.size();
        std::size_t q = open + 1;
        const std::size_t nameStart = q;
        if (q < end && IsNameStart(static_cast<unsigned char>(m_text[q])))
        {
            while (q < end && IsNameChar(static_cast<unsigned char>(m_text[q])))
                ++q;
        }
        const std::string_view name = m_text.substr(nameStart, q - nameStart);
        bool clean = !name.empty();
        m_attributes.clear();
        while (clean)
        {
            const std::size_t before = q;
            while (q < end && IsWhite(static_cast<unsigned char>(m_text[q])))
                ++q;
            if (q >= end)
                clean = false;
            else if (m_text[q] == '>' || (m_text[q] == '/' && q + 1 < end && m_text[q + 1] == '>'))
                break;
            else if (!IsNameStart(static_cast<unsigned char>(m_text[q])))
                clean = false;
            else
            {
                while (q < end && IsNameChar(static_cast<unsigned char>(m_text[q])))
                    ++q;
                while (q < end && IsWhite(static_cast<unsigned char>(m_text[q])))
                    ++q;
                if (q >= end || m_text[q] != '=')
                {
                    clean = false;
                    break;
                }
                for (++q; q < end && IsWhite(static_cast<unsigned char>(m_text[q]));)
                    ++q;
                if (q >= end || (m_text[q] != '"' && m_text[q] != '\''))
                {
                    clean = false;
                    break;
                }
                const std::size_t close = m_text.find(m_text[q], q + 1);
                if (close == std::string_view::npos)
                {
                    clean = false;
                    break;
                }
                q = close + 1;
                m_attributes.emplace_back(before, q);
            }
        }
        std::size_t after = q;
        bool closed = false;
        if (!clean)
        {
            std::uint64_t count = 0;
            char quote = 0;
            std::size_t p = open + 1;
            for (; p < end; ++p)
            {
                const char c = m_text[p];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=')
                    ++count;
                else if (c == '>')
                    break;
            }
            if (!Dropping())
            {
                m_scan.checks += Square(count);
                m_scan.plainChecks += Square(count);
            }
            closed = p > open + 1 && p < end && m_text[p - 1] == '/';
            after = p;
        }
        else
        {
            closed = m_text[q] == '/';
            after = q + (closed ? 2 : 1);
        }
        if (Dropping())
        {
            if (!closed)
                ++m_dropping;
            return after;
        }
        Content(false);
        if (static_cast<int>(m_open.size()) >= kMaxElementDepth)
        {
            // Too deep for the library: left out with all it holds, up to its end tag.
            const std::string path = PathHere();
            if (std::find(m_scan.depthCuts.begin(), m_scan.depthCuts.end(), path) == m_scan.depthCuts.end())
                m_scan.depthCuts.push_back(path);
            std::size_t p = after;
            if (!closed)
            {
                m_dropping = 1;
                m_dropEnd = false;
                while (p < end && !m_dropEnd)
                {
                    const std::size_t next = m_text.find('<', p);
                    if (next == std::string_view::npos)
                    {
                        p = end;
                        break;
                    }
                    p = Markup(next);
                }
                m_dropping = 0;
            }
            m_scan.edits.push_back({open, p, ""});
            return p;
        }
        if (clean)
            CountAttributes(name);
        ++m_ordinal;
        if (!closed)
        {
            bool preserve = !m_open.empty() && m_open.back().preserve;
            if (clean)
                preserve = SpaceAsked(preserve);
            m_open.push_back({name, false, false, preserve});
        }
        return after;
    }

    // Whether the start tag just read (its attributes) asks for white space to be kept: its
    // xml:space, else `inherited`.
    bool SpaceAsked(bool inherited) const
    {
        for (const auto& [from, to] : m_attributes)
        {
            std::string_view attribute = m_text.substr(from, to - from);
            while (!attribute.empty() && IsWhite(static_cast<unsigned char>(attribute.front())))
                attribute.remove_prefix(1);
            constexpr std::string_view kName = "xml:space";
            if (!attribute.starts_with(kName) || attribute.size() == kName.size() ||
                !(attribute[kName.size()] == '=' || IsWhite(static_cast<unsigned char>(attribute[kName.size()]))))
                continue;
            const std::size_t open = attribute.find_first_of("\"'");
            if (open == std::string_view::npos || attribute.size() < open + 2)
                continue;
            const std::string_view value = attribute.substr(open + 1, attribute.size() - open - 2);
            if (value == "preserve")
                return true;
            if (value == "default")
                return false;
        }
        return inherited;
    }

    void CountAttributes(std::string_view name)
    {
        const std::size_t count = m_attributes.size();
        m_scan.plainChecks += Square(count);
        if (count <= kNative)
        {
            m_scan.checks += Square(count);
            return;
        }
        SCut cut;
        cut.ordinal = m_ordinal;
        cut.name = name;
        cut.from = m_attributes[kNative].first;
        cut.to = m_attributes.back().second;
        m_scan.checks += Square(kNative);
        for (std::size_t i = kNative; i < count; i += kNative)
        {
            const std::size_t last = std::min(i + kNative, count) - 1;
            cut.groups.emplace_back(m_attributes[i].first, m_attributes[last].second);
            m_scan.checks += Square(last + 1 - i);
        }
        m_scan.edits.push_back({cut.from, cut.to, "", true});
        m_scan.cuts.push_back(std::move(cut));
    }

    std::string_view m_text;
    std::uint64_t m_limit;
    SScan& m_scan;
    std::vector<SOpen> m_open;
    std::vector<std::pair<std::size_t, std::size_t>> m_attributes;
    std::size_t m_ordinal = 0;  // elements the library reads
    std::size_t m_comments = 0; // comments the library reads
    int m_inText = 0;           // open elements that text came inside
    int m_dropping = 0;         // elements open inside the one being left out
    bool m_dropEnd = false;     // the element being left out has ended
    std::size_t m_keptBytes = 0;
};

// --- After the library ---------------------------------------------------------------------------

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

// The node after `node` in document order (the document's own nodes first).
XMLNode* NextNode(XMLNode* node)
{
    if (XMLNode* child = node->FirstChild())
        return child;
    while (node != nullptr)
    {
        if (XMLNode* sibling = node->NextSibling())
            return sibling;
        node = node->Parent();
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
bool FillCut(tinyxml2::XMLDocument& document, XMLElement& element, const SCut& cut, std::string_view text)
{
    CXmlWideAttributes* wide = CXmlWideAttributes::Make(element);
    if (wide == nullptr)
        return false;
    tinyxml2::XMLDocument group(document.ProcessEntities(), document.WhitespaceMode());
    std::string markup;
    for (const auto& [from, to] : cut.groups)
    {
        markup.assign("<a ");
        markup.append(text.substr(from, to - from));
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

// The text with the edits made (those of wide elements only when `wide`).
std::string Edited(std::string_view text, const std::vector<SEdit>& edits, bool wide)
{
    std::string kept;
    kept.reserve(text.size());
    std::size_t copied = 0;
    for (const SEdit& edit : edits)
    {
        if (edit.wide && !wide)
            continue;
        kept.append(text.substr(copied, edit.from - copied));
        kept.append(edit.with);
        copied = edit.to;
    }
    kept.append(text.substr(copied));
    return kept;
}

// Gives each instruction's comment back its instruction. False when the library read other
// comments than the walk did.
bool PutInstructionsBack(tinyxml2::XMLDocument& document, const std::vector<SInstruction>& instructions)
{
    std::size_t ordinal = 0;
    std::size_t next = 0;
    for (XMLNode* node = document.FirstChild(); node != nullptr && next < instructions.size();)
    {
        XMLNode* following = NextNode(node);
        if (tinyxml2::XMLComment* comment = node->ToComment())
        {
            if (ordinal == instructions[next].ordinal)
            {
                if (comment->Value()[0] != '\0')
                    return false;
                XMLNode* parent = comment->Parent();
                tinyxml2::XMLDeclaration* instruction = document.NewDeclaration(instructions[next].text.c_str());
                if (parent == nullptr || instruction == nullptr || parent->InsertAfterChild(comment, instruction) == nullptr)
                    return false;
                parent->DeleteChild(comment);
                following = NextNode(instruction);
                ++next;
            }
            ++ordinal;
        }
        node = following;
    }
    return next == instructions.size();
}

// The code point of the UTF-8 character at the start of `text` (of `length` bytes).
char32_t CodePoint(std::string_view text, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    if (length == 1)
        return byte(0);
    char32_t code = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (byte(i) & 0x3F);
    return code;
}

bool IsNameStartCode(char32_t c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCode(char32_t c)
{
    return IsNameStartCode(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name as XML has it: the library takes any byte from 128 up for a name's.
bool IsNameAsXmlHasIt(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t at = 0; at < name.size();)
    {
        const std::size_t length = Utf8CharacterLength(name.substr(at));
        if (length == 0)
            return false;
        const char32_t code = CodePoint(name.substr(at), length);
        if (!(at == 0 ? IsNameStartCode(code) : IsNameCode(code)))
            return false;
        at += length;
    }
    return true;
}

// Texts the library read as nothing (a reference it could not decode, "&#;"): no text at all, as
// the document's print, which closes the element's start tag for one, reads again.
void RemoveEmptyTexts(tinyxml2::XMLDocument& document)
{
    for (XMLNode* node = document.FirstChild(); node != nullptr;)
    {
        XMLNode* next = NextNode(node);
        const tinyxml2::XMLText* text = node->ToText();
        if (text != nullptr && !text->CData() && (text->Value() == nullptr || text->Value()[0] == '\0'))
        {
            while (next != nullptr && next->Parent() == node)
                next = NextNode(next);
            node->Parent()->DeleteChild(node);
        }
        node = next;
    }
}

// The text of an XML declaration after "<?": "xml", then version, an encoding and standalone, in
// that order, the first only required, as XML has them.
bool IsXmlDeclaration(std::string_view text)
{
    std::size_t at = 3;
    // One pseudo-attribute named `name` whose value `valid` takes; false when it is not there.
    const auto take = [&](std::string_view name, const auto& valid)
    {
        std::size_t p = at;
        const std::size_t spaces = p;
        while (p < text.size() && IsXmlWhite(text[p]))
            ++p;
        if (p == spaces || text.substr(p, name.size()) != name)
            return false;
        p += name.size();
        while (p < text.size() && IsXmlWhite(text[p]))
            ++p;
        if (p >= text.size() || text[p] != '=')
            return false;
        for (++p; p < text.size() && IsXmlWhite(text[p]);)
            ++p;
        if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
            return false;
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos || !valid(text.substr(p + 1, close - p - 1)))
            return false;
        at = close + 1;
        return true;
    };
    const auto version = [](std::string_view v)
    { return v.size() > 2 && v.substr(0, 2) == "1." && std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    const auto standalone = [](std::string_view v) { return v == "yes" || v == "no"; };
    if (text.substr(0, 3) != "xml" || !take("version", version))
        return false;
    take("encoding", IsEncodingName);
    take("standalone", standalone);
    while (at < text.size() && IsXmlWhite(text[at]))
        ++at;
    return at == text.size();
}

// What the library reads that XML refuses, so that no print of it would be read again: text or a
// second element beside the root, markup that is no element, comment or CDATA section, a comment
// holding "--" (or ending in "-"), an instruction whose target is no name (or is "xml", but for the
// declaration that opens the document), an element or attribute whose name is no XML name. ""
// when there is none.
std::string FindWhatXmlRefuses(const tinyxml2::XMLDocument& document)
{
    int elements = 0;
    for (const XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling())
    {
        if (node->ToText() != nullptr)
            return "text outside its root element";
        if (node->ToElement() != nullptr && ++elements > 1)
            return std::string("another element after its root, <") + node->Value() + ">";
    }
    for (const XMLNode* node = document.FirstChild(); node != nullptr; node = NextNode(const_cast<XMLNode*>(node)))
    {
        const std::string_view value = node->Value() != nullptr ? node->Value() : "";
        if (const XMLElement* element = node->ToElement())
        {
            if (!IsNameAsXmlHasIt(value))
                return "<" + std::string(value) + "> is no element name";
            std::string refused;
            ForEachXmlAttribute(*element,
                                [&](const char* name, const char*)
                                {
                                    if (refused.empty() && !IsNameAsXmlHasIt(name))
                                        refused = std::string("the attribute ") + name + " of <" +
                                                  std::string(value) + "> has no XML name";
                                });
            if (!refused.empty())
                return refused;
        }
        else if (node->ToUnknown() != nullptr)
        {
            // A document type declaration before the root is XML's; nothing else that starts "<!".
            if (node->Parent() != &document || !value.starts_with("DOCTYPE"))
                return "<!" + std::string(value.substr(0, 20)) + "> is no element, comment or CDATA section";
        }
        else if (node->ToComment() != nullptr)
        {
            if (value.find("--") != std::string_view::npos || value.ends_with("-"))
                return "a comment holds \"--\"";
        }
        else if (node->ToDeclaration() != nullptr)
        {
            std::size_t end = 0;
            while (end < value.size() && !IsXmlWhite(value[end]))
                ++end;
            const std::string_view target = value.substr(0, end);
            if (node == document.FirstChild() && target == "xml")
            {
                if (!IsXmlDeclaration(value))
                    return "its XML declaration <?" + std::string(value.substr(0, 40)) + "?> does not read as one";
            }
            else if (!IsNameAsXmlHasIt(target))
                return "the processing instruction <?" + std::string(value.substr(0, 20)) + "?> has no target name";
            else if (EqualsIgnoringCase(target, "xml"))
                return "the processing instruction <?" + std::string(value.substr(0, 20)) +
                       "?> is named xml, as only the declaration that opens a document may be";
        }
    }
    return std::string();
}

} // namespace

std::string DescribeDepthCut(const std::string& place)
{
    return place + " holds elements nested deeper than " + std::to_string(kMaxElementDepth) +
           " levels: they are left out, and the rest is read";
}

bool ReadXmlDocument(tinyxml2::XMLDocument& document, const char* text, std::size_t length, std::uint64_t maxChecks,
                     SXmlReading& reading)
{
    reading = SXmlReading();
    CXmlWideAttributeStore* store = CXmlWideAttributeStore::Of(document);
    const auto clear = [&] {
        document.Clear();
        if (store != nullptr)
            store->Clear();
    };
    clear();
    std::string converted;
    if (!ToUtf8(std::string_view(text, length), converted, reading.problem))
        return false;
    const std::string_view source = converted.empty() ? std::string_view(text, length) : std::string_view(converted);

    SScan scan;
    CMarkupWalk(source, maxChecks, scan).Run();
    // Without the sets, or should the walk and the library ever disagree about an element, the
    // library reads every attribute itself, as it would without the sets.
    const auto parse = [&](bool wide) {
        if (!wide && scan.plainChecks > maxChecks)
            return false;
        clear();
        if (std::none_of(scan.edits.begin(), scan.edits.end(), [&](const SEdit& edit) { return wide || !edit.wide; }))
            return document.Parse(source.data(), source.size()) == tinyxml2::XML_SUCCESS;
        const std::string kept = Edited(source, scan.edits, wide);
        return document.Parse(kept.data(), kept.size()) == tinyxml2::XML_SUCCESS;
    };
    const auto finish = [&] {
        if (!PutInstructionsBack(document, scan.instructions))
        {
            clear();
            return false;
        }
        RemoveEmptyTexts(document);
        // The library also takes what XML refuses: printed back, it would make a document no reader
        // reads.
        if (const std::string refused = FindWhatXmlRefuses(document); !refused.empty())
        {
            reading.problem = "it is not well-formed XML (" + refused + ")";
            clear();
            return false;
        }
        reading.depthCuts = scan.depthCuts;
        return true;
    };
    if (scan.cuts.empty() || store == nullptr)
        return parse(false) && finish();
    if (scan.checks > maxChecks || !parse(true))
        return false;
    std::size_t ordinal = 0;
    std::size_t next = 0;
    for (XMLElement* element = document.FirstChildElement(); element != nullptr && next < scan.cuts.size();
         element = NextElement(element), ++ordinal)
    {
        const SCut& cut = scan.cuts[next];
        if (cut.ordinal != ordinal)
            continue;
        if (cut.name != element->Name() || NativeCount(*element) != kNative)
            return parse(false) && finish();
        if (!FillCut(document, *element, cut, source))
        {
            clear();
            return false;
        }
        ++next;
    }
    if (next != scan.cuts.size())
        return parse(false) && finish();
    return finish();
}

} // namespace Velto::Serialization
