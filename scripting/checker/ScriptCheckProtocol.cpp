/*
 * Turns values into frame bytes and back, reduces compiled script code to 64-bit digests, and
 * makes foreign text fit to show. The writer appends to one string and the reader moves a cursor
 * over a view, so fields must be read in the order and widths they were written in. For a digest,
 * a module's functions, globals, types and imports go one after another into one running hash;
 * what is added, and in which order, therefore decides the result, and both processes must add the
 * same things.
 */
#include "scripting/checker/ScriptCheckProtocol.h"

#include <angelscript.h>

namespace Velto::AngelScriptEngine::ScriptCheck
{

void CFrameWriter::Number(std::uint32_t value)
{
    // Least significant byte first, whatever the machine's own order: 0x01020304 is written as 04
    // 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
}

void CFrameWriter::Number64(std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
}

void CFrameWriter::String(std::string_view text)
{
    Number(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
}

bool CFrameReader::Byte(std::uint8_t& value)
{
    if (m_at >= m_bytes.size())
        return false;
    value = static_cast<std::uint8_t>(m_bytes[m_at++]);
    return true;
}

bool CFrameReader::Number(std::uint32_t& value)
{
    // The cursor never passes the end, so the subtraction cannot wrap. A read that fails here
    // moves nothing and leaves the value untouched.
    if (m_bytes.size() - m_at < 4)
        return false;
    value = 0;
    // The inner cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
    // which would set the bits above it.
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_bytes[m_at++])) << shift;
    return true;
}

bool CFrameReader::Number64(std::uint64_t& value)
{
    if (m_bytes.size() - m_at < 8)
        return false;
    value = 0;
    for (int shift = 0; shift < 64; shift += 8)
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(m_bytes[m_at++])) << shift;
    return true;
}

bool CFrameReader::String(std::string_view& text)
{
    std::uint32_t length = 0;
    // When the length is read but the text is short, the cursor already stands behind the length:
    // a failed string cannot be read again from its start.
    if (!Number(length) || m_bytes.size() - m_at < length)
        return false;
    // A view into the frame's own bytes, not a copy: it is good only while the buffer behind the
    // reader lives unchanged.
    text = m_bytes.substr(m_at, length);
    m_at += length;
    return true;
}

namespace
{

// FNV-1a over what is added, each part closed by a byte no text holds.
class CDigest
{
public:
    void Add(std::string_view text)
    {
        for (const char byte : text)
            Byte(static_cast<std::uint8_t>(byte));
        // Without the closing byte "ab" then "c" would hash like "a" then "bc".
        Byte(0xff);
    }
    // Takes eight bytes whatever the value, so a number needs no closing byte.
    void Add(std::uint64_t number)
    {
        for (int shift = 0; shift < 64; shift += 8)
            Byte(static_cast<std::uint8_t>(number >> shift));
    }
    // A string_view must not be built from a null pointer, so null is added as an empty text.
    void Add(const char* text) { Add(std::string_view(text != nullptr ? text : "")); }
    std::uint64_t Get() const { return m_hash; }

private:
    void Byte(std::uint8_t byte)
    {
        m_hash ^= byte;
        m_hash *= 1099511628211ULL;
    }
    std::uint64_t m_hash = 14695981039346656037ULL;
};

// A function by what compiling it decided: its declaration, its local variables, and the
// instructions of its byte code without their operands (which hold addresses and ids of this
// process).
void AddFunction(CDigest& digest, AngelScript::asIScriptFunction* function)
{
    using namespace AngelScript;
    if (function == nullptr)
    {
        digest.Add("");
        return;
    }
    // The flags include the object name, namespace and parameter names, so renaming a parameter
    // changes the digest too.
    digest.Add(function->GetDeclaration(true, true, true));
    asIScriptEngine* engine = function->GetEngine();
    for (asUINT n = 0; n < function->GetVarCount(); ++n)
    {
        const char* name = nullptr;
        int typeId = 0;
        if (function->GetVar(n, &name, &typeId) >= 0)
        {
            digest.Add(name);
            // The type goes in by its declaration because type ids are numbered by each engine and
            // may differ between processes.
            digest.Add(engine != nullptr ? engine->GetTypeDeclaration(typeId, true) : "");
        }
    }
    asUINT length = 0;
    const asDWORD* code = function->GetByteCode(&length);
    for (asUINT at = 0; code != nullptr && at < length;)
    {
        // The instruction code is the first byte of its first 32-bit word; the rest of the
        // instruction is stepped over.
        const asBYTE instruction = *reinterpret_cast<const asBYTE*>(code + at);
        digest.Add(std::uint64_t{instruction});
        // Sizes count 32-bit words, as the index does: an instruction of size 2 at 4 leads to 6. A
        // size of zero would never advance, hence the break.
        const int size = asBCTypeSize[asBCInfo[instruction].type];
        if (size <= 0)
            break;
        at += static_cast<asUINT>(size);
    }
}

void AddType(CDigest& digest, AngelScript::asITypeInfo* type)
{
    using namespace AngelScript;
    if (type == nullptr)
        return;
    digest.Add(type->GetNamespace());
    digest.Add(type->GetName());
    digest.Add(std::uint64_t{type->GetFlags()});
    for (asUINT n = 0; n < type->GetPropertyCount(); ++n)
        digest.Add(type->GetPropertyDeclaration(n, true));
    for (asUINT n = 0; n < type->GetFactoryCount(); ++n)
        AddFunction(digest, type->GetFactoryByIndex(n));
    for (asUINT n = 0; n < type->GetBehaviourCount(); ++n)
    {
        asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
        AddFunction(digest, type->GetBehaviourByIndex(n, &behaviour));
        // Added after the call above, which fills in the kind.
        digest.Add(std::uint64_t{static_cast<std::uint32_t>(behaviour)});
    }
    // False asks for the real method rather than its virtual stub, so that the implementation's
    // instructions are digested.
    for (asUINT n = 0; n < type->GetMethodCount(); ++n)
        AddFunction(digest, type->GetMethodByIndex(n, false));
    for (asUINT n = 0; n < type->GetEnumValueCount(); ++n)
    {
        int value = 0;
        digest.Add(type->GetEnumValueByIndex(n, &value));
        // Widened with its sign: -1 is added as eight bytes of 0xff.
        digest.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
}

} // namespace

std::uint64_t DigestModule(AngelScript::asIScriptModule& module)
{
    using namespace AngelScript;
    CDigest digest;
    for (asUINT n = 0; n < module.GetFunctionCount(); ++n)
        AddFunction(digest, module.GetFunctionByIndex(n));
    // The labels mark where one list ends and the next begins, so that an entry cannot pass for
    // one of the neighbouring list.
    digest.Add("globals");
    for (asUINT n = 0; n < module.GetGlobalVarCount(); ++n)
        digest.Add(module.GetGlobalVarDeclaration(n, true));
    digest.Add("types");
    for (asUINT n = 0; n < module.GetObjectTypeCount(); ++n)
        AddType(digest, module.GetObjectTypeByIndex(n));
    digest.Add("enums");
    for (asUINT n = 0; n < module.GetEnumCount(); ++n)
        AddType(digest, module.GetEnumByIndex(n));
    digest.Add("typedefs");
    for (asUINT n = 0; n < module.GetTypedefCount(); ++n)
        AddType(digest, module.GetTypedefByIndex(n));
    digest.Add("imports");
    for (asUINT n = 0; n < module.GetImportedFunctionCount(); ++n)
        digest.Add(module.GetImportedFunctionDeclaration(n));
    return digest.Get();
}

std::uint64_t DigestFunction(AngelScript::asIScriptFunction& function)
{
    CDigest digest;
    AddFunction(digest, &function);
    return digest.Get();
}

// The order counts: swapping the two generally gives another digest.
std::uint64_t CombineDigests(std::uint64_t first, std::uint64_t second)
{
    CDigest digest;
    digest.Add(first);
    digest.Add(second);
    return digest.Get();
}

// Line breaks and tabs are escaped as well, a newline becoming \x0A. A backslash passes unchanged,
// so the result is for reading and not for decoding back.
std::string EscapeControls(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned char byte)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0x0f];
    };
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f)
        {
            escape(byte);
            ++at;
            continue;
        }
        if (byte < 0x80)
        {
            shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        // A sequence of UTF-8, whole and shortest, passes; a C1 control (U+0080 to U+009F) or any
        // byte of a broken sequence is escaped, byte by byte.
        const int length = byte >= 0xc2 && byte <= 0xdf ? 2 : byte >= 0xe0 && byte <= 0xef ? 3
                           : byte >= 0xf0 && byte <= 0xf4                        ? 4
                                                                                 : 0;
        // Checks that the sequence fits before the loop reads its later bytes; a length of 0 marks
        // a byte that cannot start one.
        bool whole = length > 0 && at + static_cast<std::size_t>(length) <= text.size();
        std::uint32_t point = length == 2 ? byte & 0x1fu : length == 3 ? byte & 0x0fu : byte & 0x07u;
        for (int n = 1; whole && n < length; ++n)
        {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(n)]);
            whole = (next & 0xc0) == 0x80;
            // Each later byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
            point = (point << 6) | (next & 0x3fu);
        }
        // The smallest code point that needs this length: E0 80 AF decodes to 0x2F, below 0x800,
        // and is refused as overlong.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        whole = whole && point >= least && point <= 0x10ffff && (point < 0xd800 || point > 0xdfff) &&
                !(point >= 0x80 && point <= 0x9f);
        if (!whole)
        {
            // Only the first byte is consumed, and the next is judged afresh: C2 9B comes out as
            // \xC2\x9B, while C3 followed by "A" gives \xC3 and keeps the letter.
            escape(byte);
            ++at;
            continue;
        }
        shown.append(text.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return shown;
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
