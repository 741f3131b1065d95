/*
 * Steps through text one UTF-8 sequence at a time, with a length of 0 meaning that no acceptable
 * character starts there. Utf8CharacterLength judges the bytes alone and XmlCharacterLength
 * narrows its answer to what XML carries. The scanning functions advance by the length they get,
 * so a 0 has to be handled before the next step, by returning or by substituting.
 */
#include "serialization/StorableText.h"

#include <string>

namespace Velto::Serialization
{

namespace
{

constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::size_t Utf8CharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The range the second byte must lie in, as RFC 3629 gives it: no overlong form, no surrogate,
    // nothing past U+10FFFF.
    std::size_t length = 0;
    // Bounds for the second byte only, the whole continuation range unless the lead narrows it;
    // later bytes get the plain continuation test.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // E0 80 80 would be an overlong U+0000, so A0 is the lowest second byte after E0; ED A0 80
        // would be the surrogate U+D800, so 9F is the highest after ED.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    // The size test comes first, so byte(1) is read only if present: E2 82 alone has length 3
    // against size 2 and gives 0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i)))
            return 0;
    return length;
}

std::size_t XmlCharacterLength(std::string_view text)
{
    const std::size_t length = Utf8CharacterLength(text);
    if (length == 1)
    {
        const auto c = static_cast<unsigned char>(text[0]);
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    // U+FFFE and U+FFFF.
    if (length == 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBF &&
        static_cast<unsigned char>(text[2]) >= 0xBE)
        return 0;
    return length;
}

std::size_t FindNonUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t length = Utf8CharacterLength(text.substr(at));
        if (length == 0)
            return at;
        at += length;
    }
    return std::string_view::npos;
}

bool IsXmlText(const char* text)
{
    if (text == nullptr)
        return true;
    for (std::string_view rest(text); !rest.empty();)
    {
        const std::size_t length = XmlCharacterLength(rest);
        if (length == 0)
            return false;
        rest.remove_prefix(length);
    }
    return true;
}

Core::CCharString StorableText(const char* text)
{
    if (text == nullptr)
        return Core::CCharString("");
    std::string result;
    for (std::string_view rest(text); !rest.empty();)
    {
        const std::size_t length = XmlCharacterLength(rest);
        if (length == 0)
        {
            // One replacement for a sequence cut short, as a decoder gives one: its lead and the
            // continuation bytes that came with it.
            result += kReplacement;
            // Dropping one byte unconditionally guarantees progress. E2 82 41 gives one U+FFFD,
            // the loop swallows 82, and 41 is then copied as "A".
            rest.remove_prefix(1);
            while (!rest.empty() && IsContinuation(static_cast<unsigned char>(rest[0])) &&
                   Utf8CharacterLength(rest) == 0)
                rest.remove_prefix(1);
            continue;
        }
        result.append(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return Core::CCharString(result.c_str());
}

} // namespace Velto::Serialization
