#include "serialization/XmlDataObject.h"

#include "core/Encodings.h"
#include "core/File.h"
#include "core/RegularFile.h"
#include "serialization/StorableText.h"
#include "serialization/XmlDocumentReading.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velto::Serialization
{

namespace
{

using tinyxml2::XMLElement;

// Significant digits of written floating point values: the type's decimal digits plus 5.
constexpr int kFloatDigits = 11;
constexpr int kDoubleDigits = 20;

struct CNumberText
{
    char text[64];
};

template <class T>
CNumberText FormatInteger(T value)
{
    CNumberText out{};
    auto result = std::to_chars(out.text, out.text + sizeof out.text - 1, value);
    *result.ptr = '\0';
    return out;
}

CNumberText FormatFloating(double value, int digits)
{
    CNumberText out{};
    auto result = std::to_chars(out.text, out.text + sizeof out.text - 1, value, std::chars_format::general, digits);
    *result.ptr = '\0';
    return out;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Leading white space and a '+' sign are accepted as strtod/strtol would; reading stops at the
// first character that does not belong to the number. False when no digit was read or the number
// does not fit T: the destination is then untouched.
template <class T>
bool ParseNumber(const char* text, T& value)
{
    while (IsSpace(*text))
        ++text;
    if (text[0] == '+' && text[1] != '-' && text[1] != '+')
        ++text;
    const char* end = text + std::strlen(text);
    T parsed{};
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(text, end, parsed, std::chars_format::general);
    else
        result = std::from_chars(text, end, parsed, 10);
    if (result.ec != std::errc() || result.ptr == text)
        return false;
    value = parsed;
    return true;
}

// The name rules of the XML parser: a letter, '_', ':' or a byte from 128 up, then also digits,
// '.' and '-'.
bool IsXmlName(const char* key)
{
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    auto isStart = [](unsigned char c) {
        return c >= 128 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    };
    if (!isStart(p[0]))
        return false;
    for (++p; *p != 0; ++p)
    {
        if (!isStart(*p) && !(*p >= '0' && *p <= '9') && *p != '.' && *p != '-')
            return false;
    }
    return true;
}

constexpr const char* kBoolElement = "BOOL";
constexpr const char* kIntElement = "INTEGER";
constexpr const char* kInt64Element = "INTEGER64";
constexpr const char* kFloatElement = "FLOAT";
constexpr const char* kDoubleElement = "DOUBLE";
constexpr const char* kStringElement = "STRING";
constexpr const char* kDataElement = "DATA";
constexpr const char* kObjectElement = "OBJECT";
constexpr const char* kNameAttribute = "name";

bool IsBlank(const char* text)
{
    for (; *text != '\0'; ++text)
    {
        if (!IsSpace(*text))
            return false;
    }
    return true;
}

// The parser turns every CR of a document into LF, as XML requires; a CR that belongs to a value is
// therefore written as a character reference, which the parser keeps. Markup never holds a CR.
// An XML reader also turns a tab or a line feed inside an attribute value into a space: there they
// are written as character references too, so that every reader reads the value that was written.
// A text of white space alone is read back as it stands only where no printer makes white space
// (XmlDocumentReading.h): elsewhere it is written as character references, which are read as text.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

class CXmlPrinter : public tinyxml2::XMLPrinter
{
public:
    using tinyxml2::XMLPrinter::XMLPrinter;

    // Past this many bytes nothing more is written and the print counts as too large.
    void SetMaxBytes(std::size_t maxBytes) { m_maxBytes = maxBytes; }
    bool IsTooLarge() const { return m_tooLarge; }

protected:
    // What XML does not carry (StorableText.h) goes out as U+FFFD, whatever node holds it: the
    // library writes names and texts in runs that end only at ASCII characters, so no character
    // is cut between two calls.
    void Write(const char* data, std::size_t size) override
    {
        if (!Take(size))
            return;
        std::string_view rest(data, size);
        while (!rest.empty())
        {
            std::size_t run = 0;
            std::size_t length = 0;
            while (run < rest.size() && !IsEscaped(rest[run]) && (length = XmlCharacterLength(rest.substr(run))) != 0)
                run += length;
            if (run > 0)
                tinyxml2::XMLPrinter::Write(rest.data(), run);
            rest.remove_prefix(run);
            if (rest.empty())
                break;
            if (IsEscaped(rest[0]))
            {
                PutEscaped(rest[0]);
                rest.remove_prefix(1);
                continue;
            }
            tinyxml2::XMLPrinter::Write(kReplacementCharacter, std::strlen(kReplacementCharacter));
            rest.remove_prefix(1);
            while (!rest.empty() && (static_cast<unsigned char>(rest[0]) & 0xC0) == 0x80 &&
                   Utf8CharacterLength(rest) == 0)
                rest.remove_prefix(1);
        }
    }

    void Putc(char c) override
    {
        if (!Take(1))
            return;
        if (IsEscaped(c))
            PutEscaped(c);
        else if (XmlCharacterLength(std::string_view(&c, 1)) == 0)
            tinyxml2::XMLPrinter::Write(kReplacementCharacter, std::strlen(kReplacementCharacter));
        else
            tinyxml2::XMLPrinter::Putc(c);
    }

    // The library's own opening of an element, with the attributes, the element's and its set's,
    // printed as values (tabs and line feeds escaped).
    bool VisitEnter(const XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        const tinyxml2::XMLElement* parent = element.Parent() != nullptr ? element.Parent()->ToElement() : nullptr;
        // After text (in the element around, or one around it) a reader keeps white space as text
        // (XmlDocumentReading.h): no indentation goes there.
        OpenElement(element.Name(), CompactMode(parent != nullptr ? *parent : element) || m_textCount > 0);
        m_inAttributes = true;
        for (; attribute != nullptr; attribute = attribute->Next())
            PushAttribute(attribute->Name(), attribute->Value());
        PushWideAttributes(*this, element);
        m_inAttributes = false;
        m_textCame.push_back(false);
        return true;
    }

    bool VisitExit(const XMLElement& element) override
    {
        const bool afterText = m_textCount > 0;
        if (!m_textCame.empty())
        {
            if (m_textCame.back())
                --m_textCount;
            m_textCame.pop_back();
        }
        CloseElement(CompactMode(element) || afterText);
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        const char* value = text.Value();
        const bool whole = text.Parent() != nullptr && text.Parent()->FirstChild() == &text &&
                           text.Parent()->LastChild() == &text;
        // White space alone is not read back unless it stands where a reader keeps it. Form feeds
        // and vertical tabs, which the library takes for white space too, are no characters of
        // XML at all: such a text goes out as text, they as U+FFFD.
        if (!text.CData() && value[0] != '\0' && AllOf(value, " \t\n\r") && m_textCount == 0 && !whole)
        {
            // The empty text ends the element's start tag and the indentation, as a text does.
            PushText("", false);
            for (const char* c = value; *c != '\0'; ++c)
            {
                const char* reference = *c == ' '    ? "&#32;"
                                        : *c == '\t' ? "&#9;"
                                        : *c == '\n' ? "&#10;"
                                                     : "&#xD;";
                tinyxml2::XMLPrinter::Write(reference, std::strlen(reference));
            }
        }
        else
        {
            m_raw = text.CData();
            tinyxml2::XMLPrinter::Visit(text);
            m_raw = false;
        }
        if (!m_textCame.empty() && !m_textCame.back())
        {
            m_textCame.back() = true;
            ++m_textCount;
        }
        return true;
    }

    // References are not read in comments, instructions and CDATA sections: what they hold goes
    // out as it is (but for what XML does not carry). After text, no indentation goes before them,
    // as none goes before an element.
    bool Visit(const tinyxml2::XMLComment& comment) override
    {
        return Raw(comment, "<!--", "-->", [&] { return tinyxml2::XMLPrinter::Visit(comment); });
    }
    bool Visit(const tinyxml2::XMLDeclaration& declaration) override
    {
        return Raw(declaration, "<?", "?>", [&] { return tinyxml2::XMLPrinter::Visit(declaration); });
    }
    bool Visit(const tinyxml2::XMLUnknown& unknown) override
    {
        return Raw(unknown, "<!", ">", [&] { return tinyxml2::XMLPrinter::Visit(unknown); });
    }

private:
    template <class F> bool Raw(const tinyxml2::XMLNode& node, const char* open, const char* close, const F& print)
    {
        m_raw = true;
        bool printed = true;
        if (m_textCount == 0)
            printed = print();
        else
        {
            SealElementIfJustOpened();
            tinyxml2::XMLPrinter::Write(open);
            Write(node.Value(), std::strlen(node.Value()));
            tinyxml2::XMLPrinter::Write(close);
        }
        m_raw = false;
        return printed;
    }

    bool IsEscaped(char c) const { return !m_raw && (c == '\r' || (m_inAttributes && (c == '\t' || c == '\n'))); }

    static bool AllOf(const char* text, const char* characters)
    {
        return text[std::strspn(text, characters)] == '\0';
    }

    void PutEscaped(char c)
    {
        const char* reference = c == '\r' ? "&#xD;" : c == '\t' ? "&#9;" : "&#10;";
        tinyxml2::XMLPrinter::Write(reference, std::strlen(reference));
    }

    bool Take(std::size_t size)
    {
        if (m_tooLarge || size > m_maxBytes - m_bytes)
        {
            m_tooLarge = true;
            return false;
        }
        m_bytes += size;
        return true;
    }

    std::size_t m_maxBytes = static_cast<std::size_t>(-1);
    std::size_t m_bytes = 0;
    bool m_tooLarge = false;
    bool m_inAttributes = false;
    bool m_raw = false;
    // For each element open, whether a text came in it yet; how many of them saw one.
    std::vector<bool> m_textCame;
    int m_textCount = 0;
};

// The name of the temporary file a save writes before its rename: the file's own name and a random
// suffix, beside it. A file name may take all the bytes the file system allows; the suffix must not
// push the temporary name past them, so the name is cut, at a whole UTF-8 character.
std::string TemporaryPattern(const char* path)
{
    static constexpr std::string_view kSuffix = ".XXXXXX";
    const std::string_view full(path);
    const std::size_t slash = full.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view name = full.substr(nameStart);
    if (name.size() + kSuffix.size() > NAME_MAX)
    {
        name = name.substr(0, NAME_MAX - kSuffix.size());
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.remove_suffix(1);
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
            name.remove_suffix(1);
    }
    std::string pattern(full.substr(0, nameStart));
    pattern += name;
    pattern += kSuffix;
    return pattern;
}

// Elements with at most this many attributes and children are searched directly.
constexpr std::size_t kIndexThreshold = 16;

// Counts up to the number past which attributes go to the element's set.
std::size_t NativeAttributeCount(const XMLElement& element)
{
    std::size_t count = 0;
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute();
         a != nullptr && count < CXmlWideAttributes::kNativeAttributes; a = a->Next())
        ++count;
    return count;
}

} // namespace

class CXmlBaseDataObject::CKeyIndex
{
public:
    std::unordered_map<std::string_view, const char*> attributes; // key to value text
    std::unordered_map<std::string_view, XMLElement*> children;   // key to the first child
};

CXmlBaseDataObject::CXmlBaseDataObject(XMLElement* element, int layout, const IConstNamedAttributes* context)
    : m_element(element), m_layout(layout), m_context(context)
{
}

CXmlBaseDataObject::CXmlBaseDataObject(const CXmlBaseDataObject& other)
    : m_element(other.m_element), m_layout(other.m_layout), m_context(other.m_context)
{
}

CXmlBaseDataObject& CXmlBaseDataObject::operator=(const CXmlBaseDataObject& other)
{
    if (this != &other)
    {
        DropIndex();
        m_element = other.m_element;
        m_layout = other.m_layout;
        m_context = other.m_context;
    }
    return *this;
}

CXmlBaseDataObject::~CXmlBaseDataObject()
{
    DropIndex();
}

void CXmlBaseDataObject::SetElement(XMLElement* element)
{
    DropIndex();
    m_element = element;
}

void CXmlBaseDataObject::DropIndex()
{
    delete m_index;
    m_index = nullptr;
    m_indexChecked = false;
}

const CXmlBaseDataObject::CKeyIndex* CXmlBaseDataObject::Index() const
{
    if (m_indexChecked || m_element == nullptr)
        return m_index;
    m_indexChecked = true;
    std::size_t entries = 0;
    for (const tinyxml2::XMLAttribute* a = m_element->FirstAttribute(); a != nullptr && entries <= kIndexThreshold;
         a = a->Next())
        ++entries;
    for (const XMLElement* c = m_element->FirstChildElement(); c != nullptr && entries <= kIndexThreshold;
         c = c->NextSiblingElement())
        ++entries;
    const CXmlWideAttributes* wide = CXmlWideAttributes::Of(*m_element);
    if (wide != nullptr)
        entries += wide->Size();
    if (entries <= kIndexThreshold)
        return nullptr;
    auto index = std::make_unique<CKeyIndex>();
    if (m_layout == kAttributeLayout)
    {
        ForEachXmlAttribute(*m_element,
                            [&index](const char* name, const char* value) { index->attributes.emplace(name, value); });
    }
    for (XMLElement* child = m_element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        const char* name = m_layout == kTypedElementLayout ? child->Attribute(kNameAttribute) : child->Name();
        if (name != nullptr)
            index->children.emplace(name, child); // keeps the first of equal keys
    }
    m_index = index.release();
    return m_index;
}

XMLElement* CXmlBaseDataObject::ScanForChild(const char* key) const
{
    if (m_layout != kTypedElementLayout)
        return m_element->FirstChildElement(key);
    for (XMLElement* child = m_element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        const char* name = child->Attribute(kNameAttribute);
        if (name != nullptr && std::strcmp(name, key) == 0)
            return child;
    }
    return nullptr;
}

XMLElement* CXmlBaseDataObject::FindChild(const char* key) const
{
    if (m_element == nullptr || key == nullptr)
        return nullptr;
    if (const CKeyIndex* index = Index())
    {
        auto found = index->children.find(key);
        return found != index->children.end() ? found->second : nullptr;
    }
    return ScanForChild(key);
}

const char* CXmlBaseDataObject::FindAttribute(const char* key) const
{
    if (const CKeyIndex* index = Index())
    {
        auto found = index->attributes.find(key);
        return found != index->attributes.end() ? found->second : nullptr;
    }
    return FindXmlAttribute(*m_element, key);
}

bool CXmlBaseDataObject::HasValue(const char* key) const
{
    if (m_element == nullptr || key == nullptr)
        return false;
    if (m_layout == kAttributeLayout && FindAttribute(key) != nullptr)
        return true;
    return FindChild(key) != nullptr;
}

const char* CXmlBaseDataObject::ValueText(const char* key) const
{
    if (m_element == nullptr || key == nullptr)
        return nullptr;
    if (m_layout == kAttributeLayout)
        return FindAttribute(key);
    const XMLElement* child = FindChild(key);
    return child != nullptr ? child->GetText() : nullptr;
}

template <class T>
bool CXmlBaseDataObject::ReadNumber(const char* key, T& value) const
{
    const char* text = ValueText(key);
    return text != nullptr && ParseNumber(text, value);
}

bool CXmlBaseDataObject::ReadBool(const char* key, bool& value) const
{
    std::int64_t number = 0;
    if (!ReadNumber(key, number) || (number != 0 && number != 1))
        return false;
    value = number == 1;
    return true;
}

bool CXmlBaseDataObject::ReadInt(const char* key, std::int32_t& value) const
{
    return ReadNumber(key, value);
}

bool CXmlBaseDataObject::ReadInt64(const char* key, std::int64_t& value) const
{
    return ReadNumber(key, value);
}

bool CXmlBaseDataObject::ReadFloat(const char* key, float& value) const
{
    return ReadNumber(key, value);
}

bool CXmlBaseDataObject::ReadDouble(const char* key, double& value) const
{
    return ReadNumber(key, value);
}

bool CXmlBaseDataObject::ReadString(const char* key, char*& text) const
{
    if (!HasValue(key))
        return false;
    const char* value = ValueText(key);
    if (value == nullptr)
        value = "";
    // The parser lets through what XML does not carry (control characters, references to
    // non-characters); it comes out as it would be written.
    Core::CCharString storable;
    if (!IsXmlText(value))
    {
        storable = StorableText(value);
        value = storable.GetString();
    }
    const std::size_t n = std::strlen(value) + 1;
    text = new char[n];
    std::memcpy(text, value, n);
    return true;
}

bool CXmlBaseDataObject::ReadData(const char* key, unsigned char*& data, std::int32_t& length) const
{
    std::uint32_t n = 0;
    if (!ReadData(key, data, n))
        return false;
    length = static_cast<std::int32_t>(n);
    return true;
}

bool CXmlBaseDataObject::ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const
{
    if (!HasValue(key))
        return false;
    const char* text = ValueText(key);
    if (text == nullptr)
    {
        data = nullptr;
        length = 0;
        return true;
    }
    const std::size_t textLength = std::strlen(text);
    std::uint32_t decoded = 0;
    if (!Core::Base64DecodedLength(text, textLength, decoded) || decoded > 0x7FFFFFFFu)
        return false;
    auto* block = new unsigned char[decoded == 0 ? 1 : decoded];
    std::uint32_t written = 0;
    Core::Base64Decode(text, textLength, block, decoded, written);
    data = block;
    length = written;
    return true;
}

bool CXmlBaseDataObject::ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const
{
    if (!HasValue(key))
        return false;
    const char* text = ValueText(key);
    if (text == nullptr)
    {
        length = 0;
        return true;
    }
    const std::size_t textLength = std::strlen(text);
    std::uint32_t decoded = 0;
    if (!Core::Base64DecodedLength(text, textLength, decoded))
    {
        length = 0;
        return false;
    }
    if (buffer == nullptr)
    {
        length = decoded;
        return true;
    }
    if (length < decoded)
    {
        length = decoded;
        return false;
    }
    std::uint32_t written = 0;
    Core::Base64Decode(text, textLength, buffer, length, written);
    length = written;
    return true;
}

bool CXmlBaseDataObject::ReadObject(const char* key, IDeSerialize& object) const
{
    XMLElement* child = FindChild(key);
    if (child == nullptr)
        return false;
    CXmlBaseDataObject view(child, m_layout, m_context);
    return object.DeSerializeFrom(view);
}

bool CXmlBaseDataObject::CanWrite(const char* key) const
{
    if (m_element == nullptr || m_element->GetDocument() == nullptr || key == nullptr)
        return false;
    return m_layout == kTypedElementLayout ? IsXmlText(key) : IsXmlName(key);
}

bool CXmlBaseDataObject::RemoveValue(const char* key)
{
    if (m_element == nullptr || key == nullptr)
        return true;
    DropIndex();
    if (m_layout == kAttributeLayout)
    {
        m_element->DeleteAttribute(key);
        if (CXmlWideAttributes* wide = CXmlWideAttributes::Of(*m_element))
            wide->Remove(key);
    }
    if (XMLElement* child = ScanForChild(key))
        m_element->DeleteChild(child);
    return true;
}

void CXmlBaseDataObject::Clear()
{
    DropIndex();
    if (m_element == nullptr)
        return;
    m_element->DeleteChildren();
    if (m_layout == kAttributeLayout)
    {
        while (const tinyxml2::XMLAttribute* attribute = m_element->FirstAttribute())
            m_element->DeleteAttribute(attribute->Name());
        if (CXmlWideAttributes* wide = CXmlWideAttributes::Of(*m_element))
            wide->Clear();
    }
}

bool CXmlBaseDataObject::AppendCopy(const tinyxml2::XMLNode& node)
{
    if (m_element == nullptr || m_element->GetDocument() == nullptr)
        return false;
    DropIndex();
    tinyxml2::XMLDocument& document = *m_element->GetDocument();
    const XMLElement* element = node.ToElement();
    tinyxml2::XMLNode* copy = element != nullptr ? CloneXmlElement(*element, document) : node.DeepClone(&document);
    return copy != nullptr && m_element->InsertEndChild(copy) != nullptr;
}

bool CXmlBaseDataObject::WriteText(const char* key, const char* kindName, const char* text)
{
    if (!CanWrite(key))
        return false;
    RemoveValue(key);
    if (m_layout == kAttributeLayout)
    {
        // Once an element holds many attributes, further ones go to its set, after its own: setting
        // one in the element costs a check against each it has.
        CXmlWideAttributes* wide = CXmlWideAttributes::Of(*m_element);
        if (wide == nullptr && NativeAttributeCount(*m_element) >= CXmlWideAttributes::kNativeAttributes)
            wide = CXmlWideAttributes::Make(*m_element);
        if (wide != nullptr)
            wide->Set(key, text);
        else
            m_element->SetAttribute(key, text);
        return true;
    }
    XMLElement* child = m_element->GetDocument()->NewElement(m_layout == kElementLayout ? key : kindName);
    if (m_layout == kTypedElementLayout)
        child->SetAttribute(kNameAttribute, key);
    if (text[0] != '\0' && IsBlank(text) && std::strchr(text, '\r') == nullptr)
    {
        // The parser drops text made only of white space unless it is a CDATA section. A CR cannot
        // go into one (the parser would turn it into LF), but its character reference already
        // keeps such a text from being blank to the parser.
        tinyxml2::XMLText* node = m_element->GetDocument()->NewText(text);
        node->SetCData(true);
        child->InsertEndChild(node);
    }
    else
    {
        child->SetText(text);
    }
    m_element->InsertEndChild(child);
    return true;
}

bool CXmlBaseDataObject::WriteBool(const char* key, bool value)
{
    return WriteText(key, kBoolElement, value ? "1" : "0");
}

bool CXmlBaseDataObject::WriteInt(const char* key, std::int32_t value)
{
    return WriteText(key, kIntElement, FormatInteger(value).text);
}

bool CXmlBaseDataObject::WriteInt64(const char* key, std::int64_t value)
{
    return WriteText(key, kInt64Element, FormatInteger(value).text);
}

bool CXmlBaseDataObject::WriteFloat(const char* key, float value)
{
    return WriteText(key, kFloatElement, FormatFloating(static_cast<double>(value), kFloatDigits).text);
}

bool CXmlBaseDataObject::WriteDouble(const char* key, double value)
{
    return WriteText(key, kDoubleElement, FormatFloating(value, kDoubleDigits).text);
}

bool CXmlBaseDataObject::WriteString(const char* key, const char* text)
{
    if (text == nullptr)
        return false;
    if (!IsXmlText(text))
        return WriteText(key, kStringElement, StorableText(text).GetString());
    return WriteText(key, kStringElement, text);
}

bool CXmlBaseDataObject::WriteData(const char* key, const void* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr) || !CanWrite(key))
        return false;
    std::unique_ptr<char[]> text(Core::Base64Encode(data, static_cast<std::uint32_t>(length)));
    return text != nullptr && WriteText(key, kDataElement, text.get());
}

bool CXmlBaseDataObject::WriteObject(const char* key, const ISerialize& object)
{
    if (!CanWrite(key))
        return false;
    RemoveValue(key);
    XMLElement* child = m_element->GetDocument()->NewElement(m_layout == kTypedElementLayout ? kObjectElement : key);
    if (m_layout == kTypedElementLayout)
        child->SetAttribute(kNameAttribute, key);
    m_element->InsertEndChild(child);
    CXmlBaseDataObject view(child, m_layout, m_context);
    return object.SerializeTo(view);
}

CXmlDataObject::CXmlDataObject(const char* rootName, int layout) : CXmlBaseDataObject(nullptr, layout, nullptr)
{
    m_document.InsertEndChild(m_document.NewDeclaration());
    if (rootName != nullptr && IsXmlName(rootName))
        SetElement(static_cast<XMLElement*>(m_document.InsertEndChild(m_document.NewElement(rootName))));
}

bool CXmlDataObject::TakeRoot()
{
    SetElement(m_document.RootElement());
    return GetElement() != nullptr;
}

bool CXmlDataObject::LoadFile(const char* path)
{
    m_reading = SXmlReading();
    m_document.Clear();
    m_wideAttributes.Clear();
    SetElement(nullptr);
    if (path == nullptr)
        return false;
    // Opened without waiting: a FIFO or a device named as the file is refused, not waited on.
    std::string text;
    const bool readOk = System::ReadRegularFile(path, static_cast<std::int64_t>(kMaxDocumentBytes), text) ==
                        System::ERegularFileError::kNone;
    const bool parsed = readOk && !text.empty() &&
                        ReadXmlDocument(m_document, text.data(), text.size(), kMaxAttributeChecks, m_reading);
    if (!parsed)
    {
        m_document.Clear();
        m_wideAttributes.Clear();
        return false;
    }
    return TakeRoot();
}

bool CXmlDataObject::Parse(const char* text, std::size_t length)
{
    m_reading = SXmlReading();
    m_document.Clear();
    m_wideAttributes.Clear();
    SetElement(nullptr);
    if (text == nullptr || length == 0 || length > kMaxDocumentBytes)
        return false;
    if (!ReadXmlDocument(m_document, text, length, kMaxAttributeChecks, m_reading))
    {
        m_document.Clear();
        m_wideAttributes.Clear();
        return false;
    }
    return TakeRoot();
}

bool CXmlDataObject::SaveFile(const char* path) const
{
    std::string target;
    if (path == nullptr || GetElement() == nullptr || !System::ResolveWriteTarget(path, target))
        return false;
    // The rename below would put a plain file in place of a folder's entry, a FIFO or a device
    // (a save to "/dev/null" replaced the device): only regular files are replaced.
    struct stat existing{};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return false;
    std::string temporary = TemporaryPattern(target.c_str());
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // Keep the rights of the file being replaced; a new file gets rw-r--r--.
    fchmod(fd, exists ? (existing.st_mode & 07777) : 0644);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
    {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    // A document that LoadFile would refuse is not written: the save fails and the old file stays.
    CXmlPrinter printer(file, false);
    printer.SetMaxBytes(kMaxDocumentBytes);
    m_document.Print(&printer);
    bool ok =
        !printer.IsTooLarge() && std::ferror(file) == 0 && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

bool CXmlDataObject::PrintIndented(std::string& text) const
{
    text.clear();
    if (GetElement() == nullptr)
        return false;
    CXmlPrinter printer(nullptr, false);
    printer.SetMaxBytes(kMaxDocumentBytes);
    m_document.Print(&printer);
    if (printer.IsTooLarge())
        return false;
    text.assign(printer.CStr(), static_cast<std::size_t>(std::max(printer.CStrSize() - 1, 0)));
    return true;
}

bool CXmlDataObject::SaveToString(char*& text) const
{
    CXmlPrinter printer(nullptr, true);
    m_document.Print(&printer);
    const int size = printer.CStrSize(); // with the terminator
    text = new char[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(text, printer.CStr(), static_cast<std::size_t>(size));
    else
        text[0] = '\0';
    return true;
}

} // namespace Velto::Serialization
