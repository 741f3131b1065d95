/*
 * Parses an XML property list into CoreFoundation objects in one forward pass. ReadXMLPropertyList
 * checks the size and runs an XMLReader over the bytes; Read steps over the prolog, takes the
 * optional plist wrapper and hands the root element to ReadValue, which calls itself for what
 * containers hold. The helpers share one cursor that only moves forward, and they report failure
 * as false or null. The error string keeps the first message, and a half-built container is
 * released on each failure path.
 */
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/PropertyListCoding.h"

namespace
{

using CFStandIn::kMaxPropertyListDepth;

// A small reader of the plist XML vocabulary: prolog, comments and the DOCTYPE are skipped (no
// entity of a DTD is ever expanded), elements are read by name, text with the five predefined
// entities and character references.
class XMLReader
{
public:
    // Keeps pointers into the caller's text and a reference to the caller's error string, so both
    // must outlive the reader.
    XMLReader(const char* text, std::size_t length, std::string& error) : m_text(text), m_end(text + length), m_error(error)
    {
    }

    // Returns the root value, or null with the error set. The plist wrapper is optional: a root of
    // another name is read as a value itself, so a bare "true" element is accepted. What follows
    // the root element is not read.
    CFTypeRef Read()
    {
        SkipMisc();
        std::string name;
        bool empty;
        if (!OpenTag(name, empty))
        {
            return Fail("no root element");
        }
        CFTypeRef result = nullptr;
        if (name == "plist")
        {
            if (empty)
            {
                return Fail("empty plist");
            }
            SkipMisc();
            std::string inner;
            bool innerEmpty;
            if (!OpenTag(inner, innerEmpty))
            {
                return Fail("plist without a value");
            }
            result = ReadValue(inner, innerEmpty, 1);
            if (result != nullptr)
            {
                SkipMisc();
                // Only the closing tag may follow the value, so a second value inside plist fails
                // here too, and the first one has to be released.
                if (!CloseTag("plist"))
                {
                    CFRelease(result);
                    return Fail("plist not closed");
                }
            }
        }
        else
        {
            result = ReadValue(name, empty, 1);
        }
        return result;
    }

private:
    // Sets the message only when there is none yet, so the failure closest to the cause is the one
    // reported. Returning null lets callers write the failure as one return statement.
    CFTypeRef Fail(const char* why)
    {
        if (m_error.empty())
        {
            m_error = why;
        }
        return nullptr;
    }

    void SkipSpace()
    {
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\r' || *m_pos == '\n'))
        {
            ++m_pos;
        }
    }

    bool StartsWith(const char* s) const
    {
        // The text has no terminator, so the remaining length is compared before memcmp reads any
        // of it.
        const std::size_t n = std::strlen(s);
        return static_cast<std::size_t>(m_end - m_pos) >= n && std::memcmp(m_pos, s, n) == 0;
    }

    bool SkipPast(const char* s)
    {
        const std::size_t n = std::strlen(s);
        while (static_cast<std::size_t>(m_end - m_pos) >= n)
        {
            if (std::memcmp(m_pos, s, n) == 0)
            {
                m_pos += n;
                return true;
            }
            ++m_pos;
        }
        // Without a match the rest of the text is used up: an unterminated comment leaves the
        // cursor at the end, where the next OpenTag fails.
        m_pos = m_end;
        return false;
    }

    // Space, the XML declaration, processing instructions, comments and a DOCTYPE.
    void SkipMisc()
    {
        // These pieces may come in any order and number. Each branch moves the cursor forward, so
        // the loop ends at the latest with the text.
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<?"))
            {
                SkipPast("?>");
            }
            else if (StartsWith("<!--"))
            {
                SkipPast("-->");
            }
            else if (StartsWith("<!DOCTYPE"))
            {
                // An internal subset is skipped whole; nothing in it is used.
                int depth = 0;
                // A '>' inside the brackets does not end the DOCTYPE. With one entity declaration
                // in the subset, its '>' is met at depth 1, and only the '>' after the ']' is met
                // at depth 0.
                while (m_pos < m_end)
                {
                    const char c = *m_pos++;
                    if (c == '[')
                    {
                        ++depth;
                    }
                    else if (c == ']')
                    {
                        --depth;
                    }
                    else if (c == '>' && depth <= 0)
                    {
                        break;
                    }
                }
            }
            else
            {
                return;
            }
        }
    }

    // Reads the start tag at the cursor and leaves the cursor behind its '>'. Attributes are
    // passed over unread, so a plist tag with a version gives just the name "plist". The cursor
    // does not move when there is no start tag, and `name` and `empty` are then left as they were.
    bool OpenTag(std::string& name, bool& empty)
    {
        if (m_pos >= m_end || *m_pos != '<' || StartsWith("</"))
        {
            return false;
        }
        const char* close = static_cast<const char*>(std::memchr(m_pos, '>', static_cast<std::size_t>(m_end - m_pos)));
        if (close == nullptr)
        {
            return false;
        }
        const char* p = m_pos + 1;
        const char* nameEnd = p;
        while (nameEnd < close && *nameEnd != ' ' && *nameEnd != '/' && *nameEnd != '\t' && *nameEnd != '\n' &&
               *nameEnd != '\r')
        {
            ++nameEnd;
        }
        name.assign(p, nameEnd);
        // The name scan stops at a space or '/', so an empty array tag gives the name "array" with
        // or without a space before its '/'.
        empty = close > m_pos + 1 && close[-1] == '/';
        m_pos = close + 1;
        return !name.empty();
    }

    bool CloseTag(const char* name)
    {
        SkipSpace();
        const std::string tag = std::string("</") + name;
        if (!StartsWith(tag.c_str()))
        {
            return false;
        }
        m_pos += tag.size();
        SkipSpace();
        // Only space may stand between the name and '>'. This also tells "key" from a longer name
        // such as "keys", whose 's' would be found here.
        if (m_pos >= m_end || *m_pos != '>')
        {
            return false;
        }
        ++m_pos;
        return true;
    }

    // Character data up to the next '<', with entities decoded.
    bool Text(std::string& out)
    {
        out.clear();
        while (m_pos < m_end && *m_pos != '<')
        {
            if (*m_pos != '&')
            {
                out += *m_pos++;
                continue;
            }
            // The ';' is searched for within 12 bytes of the '&', so a stray '&' does not scan the
            // whole text. The highest code point, "&#x10FFFF;", takes 10 bytes.
            const char* semi = static_cast<const char*>(std::memchr(m_pos, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(m_end - m_pos, 12))));
            if (semi == nullptr)
            {
                return false;
            }
            const std::string entity(m_pos + 1, semi);
            m_pos = semi + 1;
            if (entity == "amp")
            {
                out += '&';
            }
            else if (entity == "lt")
            {
                out += '<';
            }
            else if (entity == "gt")
            {
                out += '>';
            }
            else if (entity == "quot")
            {
                out += '"';
            }
            else if (entity == "apos")
            {
                out += '\'';
            }
            else if (entity.size() > 1 && entity[0] == '#')
            {
                const bool hex = entity[1] == 'x' || entity[1] == 'X';
                const char* first = entity.data() + (hex ? 2 : 1);
                std::uint32_t cp = 0;
                const auto r = std::from_chars(first, entity.data() + entity.size(), cp, hex ? 16 : 10);
                // The digits must fill the entity, so "&#12a;" is refused. Zero, the surrogates
                // and values above 0x10FFFF are refused as well, which leaves AppendUtf8 only code
                // points it can encode.
                if (r.ec != std::errc() || r.ptr != entity.data() + entity.size() || cp == 0 || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF))
                {
                    return false;
                }
                AppendUtf8(out, cp);
            }
            else
            {
                return false;
            }
        }
        return true;
    }

    // Writes one code point in one to four bytes, the lead byte first. U+20AC takes three: 0xE0 |
    // 2 = 0xE2, then 0x80 | 0x02 = 0x82, then 0x80 | 0x2C = 0xAC.
    static void AppendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80)
        {
            out += static_cast<char>(cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    static std::string Trim(const std::string& s)
    {
        const std::size_t a = s.find_first_not_of(" \t\r\n");
        // A blank text gives an empty string, which the number readers refuse.
        if (a == std::string::npos)
        {
            return {};
        }
        return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
    }

    // Gathers six bits per character and writes a byte once eight are there. "TWE=" holds the
    // values 19, 22 and 4: after the second, 12 bits give the byte 77 and leave 4; after the
    // third, 10 bits give 97 and leave 2, which are dropped.
    bool Base64(const std::string& text, std::vector<std::uint8_t>& out)
    {
        std::uint32_t buffer = 0;
        int bits = 0;
        bool padding = false;
        for (char c : text)
        {
            int v;
            if (c >= 'A' && c <= 'Z')
            {
                v = c - 'A';
            }
            else if (c >= 'a' && c <= 'z')
            {
                v = c - 'a' + 26;
            }
            else if (c >= '0' && c <= '9')
            {
                v = c - '0' + 52;
            }
            else if (c == '+')
            {
                v = 62;
            }
            else if (c == '/')
            {
                v = 63;
            }
            else if (c == '=')
            {
                padding = true;
                continue;
            }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            {
                continue;
            }
            else
            {
                return false;
            }
            // After the first '=' only more '=' or space may follow. The number of '=' is not
            // checked.
            if (padding)
            {
                return false;
            }
            // At most 12 bits are waiting at any time. Older ones shift out of the top, and the
            // cast to a byte below cuts off what was already written.
            buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
            bits += 6;
            if (bits >= 8)
            {
                bits -= 8;
                out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            }
        }
        return true;
    }

    // The value of an element whose open tag was read.
    CFTypeRef ReadValue(const std::string& name, bool empty, int depth)
    {
        // Each level of nesting is one more recursive call, so this limit also bounds the stack
        // used. It counts plain values too: a string inside a container at depth 256 is at 257 and
        // refused.
        if (depth > kMaxPropertyListDepth)
        {
            return Fail("nesting too deep");
        }
        if (name == "true" || name == "false")
        {
            // Both the empty tag and an open and close pair are accepted, with nothing but space
            // between the pair.
            if (!empty && !CloseTag(name.c_str()))
            {
                return Fail("bad boolean");
            }
            // The shared constants are returned without a retain, while callers release them like
            // other values; this rests on a release not freeing them.
            return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        if (name == "dict" || name == "array")
        {
            const bool isDict = name == "dict";
            // Held through the common base so that the failure paths can release it whatever its
            // kind. The casts back down below rely on `isDict`.
            CFStandIn::CFRuntimeObject* container =
                isDict ? static_cast<CFStandIn::CFRuntimeObject*>(
                             new CFDictionaryObject(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks))
                       : static_cast<CFStandIn::CFRuntimeObject*>(new CFArrayObject(&kCFTypeArrayCallBacks));
            if (empty)
            {
                return container;
            }
            for (;;)
            {
                SkipMisc();
                // Tested only where a new entry would begin, so a dictionary that closes after a
                // key without its value fails at the OpenTag for the value.
                if (StartsWith("</"))
                {
                    if (!CloseTag(name.c_str()))
                    {
                        container->Release();
                        return Fail("container not closed");
                    }
                    return container;
                }
                std::string key;
                std::string child;
                bool childEmpty;
                if (isDict)
                {
                    if (!OpenTag(child, childEmpty) || child != "key")
                    {
                        container->Release();
                        return Fail("dictionary entry without a key");
                    }
                    // An empty key tag is accepted and gives the empty string as key.
                    if (!childEmpty && (!Text(key) || !CloseTag("key")))
                    {
                        container->Release();
                        return Fail("bad key");
                    }
                    SkipMisc();
                }
                if (!OpenTag(child, childEmpty))
                {
                    container->Release();
                    return Fail("bad element");
                }
                CFTypeRef value = ReadValue(child, childEmpty, depth + 1);
                if (value == nullptr)
                {
                    // The nested call has set the message already, so only the container is left
                    // to clean up.
                    container->Release();
                    return nullptr;
                }
                if (isDict)
                {
                    CFStringRef keyString = CFStandIn::MakeString(key.data(), key.size());
                    if (keyString == nullptr)
                    {
                        // The value was read before the key string is made, so both it and the
                        // container must go.
                        CFRelease(value);
                        container->Release();
                        return Fail("key is not UTF-8");
                    }
                    static_cast<CFDictionaryObject*>(container)->Set(keyString, value);
                    CFRelease(keyString);
                }
                else
                {
                    static_cast<CFArrayObject*>(container)->Append(value);
                }
                // The container's callbacks retain what is stored, so the reader gives up its own
                // reference, as it did for the key.
                CFRelease(value);
            }
        }
        std::string text;
        // The text is read before the name is checked, so an unknown element with child elements
        // is reported as bad text. A comment inside the text fails here too, since Text stops at
        // its '<'.
        if (!empty && (!Text(text) || !CloseTag(name.c_str())))
        {
            return Fail("bad element text");
        }
        if (name == "string")
        {
            CFStringRef s = CFStandIn::MakeString(text.data(), text.size());
            return s == nullptr ? Fail("string is not UTF-8") : s;
        }
        if (name == "integer")
        {
            const std::string t = Trim(text);
            std::int64_t v = 0;
            // from_chars accepts a '-' but no '+', so a leading '+' is stepped over.
            const char* first = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
            const auto r = std::from_chars(first, t.data() + t.size(), v);
            // The whole text must be used up: "12 3" and "0x1F" are refused, and so is a number
            // outside the 64-bit range.
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
            {
                return Fail("bad integer");
            }
            return new CFNumberObject(v);
        }
        if (name == "real")
        {
            const std::string t = Trim(text);
            double v = 0;
            const char* first = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
            // from_chars ignores the locale, so the decimal point is a '.' everywhere; "1e3" gives
            // 1000.
            const auto r = std::from_chars(first, t.data() + t.size(), v);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
            {
                return Fail("bad real");
            }
            return new CFNumberObject(v);
        }
        if (name == "data")
        {
            std::vector<std::uint8_t> bytes;
            if (!Base64(text, bytes))
            {
                return Fail("bad data");
            }
            return new CFDataObject(bytes.data(), bytes.size());
        }
        // Any other element ends here, `date` among them.
        return Fail("unsupported element");
    }

    const char* m_text;
    // One past the last byte; reads are bounded by this and not by a terminator.
    const char* m_end;
    // Initialised from m_text, which must therefore stay declared before it.
    const char* m_pos = m_text;
    std::string& m_error;
};

} // namespace

namespace CFStandIn
{

// The size is checked before any parsing. A length of 0 passes and then fails in Read for want of
// a root element.
CFPropertyListRef ReadXMLPropertyList(const std::uint8_t* bytes, std::size_t length, std::string& error)
{
    if (bytes == nullptr || length > kMaxPropertyListBytes)
    {
        error = "no data or too large";
        return nullptr;
    }
    XMLReader reader(reinterpret_cast<const char*>(bytes), length, error);
    return reader.Read();
}

} // namespace CFStandIn
