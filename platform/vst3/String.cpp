/*
 * Converts between UTF-8 or single-byte text and UTF-16, one code point at a time: a decoder
 * yields a char32_t and an encoder writes it in the target form. Both conversions only count when
 * dest is null, so String calls them twice, first for the size and then to fill. Their counts
 * include the terminator, so 1 means empty text. Malformed input is replaced and does not stop a
 * conversion.
 */
#include "platform/vst3/String.h"

#include <algorithm>

namespace Steinberg
{

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[i], advancing i; malformed bytes give U+FFFD one at a time.
char32_t DecodeUtf8(const unsigned char* text, int64& i)
{
    const unsigned char lead = text[i];
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t code = 0;
    // The smallest code that needs this many bytes; the check after the loop uses it to refuse
    // overlong forms such as C0 80 for 0.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++i;
        return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    for (int k = 1; k <= extra; ++k)
    {
        // The terminator is not a continuation byte, so this never reads past it.
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80)
        {
            // Skips only the lead byte, so the byte that broke the sequence is decoded on its own:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            return kReplacement;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Surrogate values are refused too, since EncodeUtf16 would write them out as lone halves.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return code;
}

// Decodes one UTF-16 character at text[i], advancing i; a lone surrogate gives U+FFFD.
char32_t DecodeUtf16(const char16* text, int64& i)
{
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        // unit is not the terminator, so text[i + 1] is at worst the terminator itself.
        const char32_t low = text[i + 1];
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            i += 2;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        ++i;
        return kReplacement;
    }
    ++i;
    return unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit;
}

// Writes 1 to 4 bytes without a terminator and returns how many; out needs room for 4. The code is
// not checked here, as the decoders yield only valid ones.
int EncodeUtf8(char32_t code, char8* out)
{
    if (code < 0x80)
    {
        out[0] = static_cast<char8>(code);
        return 1;
    }
    if (code < 0x800)
    {
        out[0] = static_cast<char8>(0xC0 | (code >> 6));
        out[1] = static_cast<char8>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000)
    {
        out[0] = static_cast<char8>(0xE0 | (code >> 12));
        out[1] = static_cast<char8>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char8>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char8>(0xF0 | (code >> 18));
    out[1] = static_cast<char8>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char8>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char8>(0x80 | (code & 0x3F));
    return 4;
}

int EncodeUtf16(char32_t code, char16* out)
{
    if (code < 0x10000)
    {
        out[0] = static_cast<char16>(code);
        return 1;
    }
    // Leaves 20 bits to split between the halves: 0x1F600 becomes 0xF600, which gives D83D and
    // DE00.
    code -= 0x10000;
    out[0] = static_cast<char16>(0xD800 + (code >> 10));
    out[1] = static_cast<char16>(0xDC00 + (code & 0x3FF));
    return 2;
}

// Counts stay within int32: conversion stops before the total would pass it.
constexpr int64 kMaxCount = 0x7FFFFFFF;

} // namespace

// Returns the units written or needed, terminator included, or 0 when the arguments are refused.
// charCount is the whole room at dest and is ignored when dest is null. With a code page other
// than kCP_Utf8, each byte becomes the code point of the same number.
int32 ConstString::multiByteToWideString(char16* dest, const char8* source, int32 charCount,
                                         uint32 sourceCodePage)
{
    if (source == nullptr || (dest != nullptr && charCount < 1))
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    const bool utf8 = sourceCodePage == kCP_Utf8;
    // One place is held back for the terminator, so a charCount of 8 leaves 7 units of text.
    const int64 room = dest != nullptr ? charCount - 1 : kMaxCount - 1;
    int64 written = 0;
    int64 i = 0;
    while (bytes[i] != 0)
    {
        const char32_t code = utf8 ? DecodeUtf8(bytes, i) : static_cast<char32_t>(bytes[i++]);
        char16 units[2];
        const int n = EncodeUtf16(code, units);
        // A character that does not fit is left out whole, so cut text never ends in half a
        // surrogate pair.
        if (written + n > room)
            break;
        if (dest != nullptr)
            std::copy(units, units + n, dest + written);
        written += n;
    }
    if (dest != nullptr)
        dest[written] = 0;
    return static_cast<int32>(written + 1);
}

int32 ConstString::wideStringToMultiByte(char8* dest, const char16* source, int32 charCount, uint32 destCodePage)
{
    if (source == nullptr || (dest != nullptr && charCount < 1))
        return 0;
    const bool utf8 = destCodePage == kCP_Utf8;
    const int64 room = dest != nullptr ? charCount - 1 : kMaxCount - 1;
    int64 written = 0;
    int64 i = 0;
    while (source[i] != 0)
    {
        const char32_t code = DecodeUtf16(source, i);
        char8 bytes[4];
        int n = 1;
        // Outside UTF-8 each character takes one byte, and codes above 0xFF become "?".
        if (utf8)
            n = EncodeUtf8(code, bytes);
        else
            bytes[0] = code <= 0xFF ? static_cast<char8>(code) : '?';
        if (written + n > room)
            break;
        if (dest != nullptr)
            std::copy(bytes, bytes + n, dest + written);
        written += n;
    }
    if (dest != nullptr)
        dest[written] = 0;
    return static_cast<int32>(written + 1);
}

int32 ConstString::strlen16(const char16* text)
{
    if (text == nullptr)
        return 0;
    int32 length = 0;
    while (text[length] != 0 && length < 0x7FFFFFFF)
        ++length;
    return length;
}

String::String(const char8* text)
{
    if (text == nullptr)
        return;
    const int32 count = multiByteToWideString(nullptr, text, 0, kCP_Utf8);
    if (count <= 1)
        return;
    // Makes room for the terminator that the second call writes, then drops it: "abc" gives a
    // count of 4 and a final size of 3.
    m_text.resize(static_cast<std::size_t>(count));
    multiByteToWideString(m_text.data(), text, count, kCP_Utf8);
    m_text.resize(static_cast<std::size_t>(count - 1));
}

String::String(const char16* text)
{
    if (text != nullptr)
        m_text.assign(text, static_cast<std::size_t>(strlen16(text)));
}

// Copies at most n units from idx on, or the rest when n is negative, and adds a terminator that n
// does not count: "abcdef" with idx 2 and n 3 gives "cde" and needs room for 4. An idx equal to
// the length gives empty text.
bool String::copyTo16(char16* str, uint32 idx, int32 n) const
{
    if (str == nullptr || idx > m_text.size())
        return false;
    std::size_t count = m_text.size() - idx;
    if (n >= 0)
        count = std::min(count, static_cast<std::size_t>(n));
    std::copy_n(m_text.data() + idx, count, str);
    str[count] = 0;
    return true;
}

std::string String::toUtf8() const
{
    std::string result;
    // The conversion stops at the first zero unit, so text after an embedded zero is not included.
    const int32 count = wideStringToMultiByte(nullptr, m_text.c_str(), 0, kCP_Utf8);
    if (count <= 1)
        return result;
    result.resize(static_cast<std::size_t>(count));
    wideStringToMultiByte(result.data(), m_text.c_str(), count, kCP_Utf8);
    result.resize(static_cast<std::size_t>(count - 1));
    return result;
}

} // namespace Steinberg
