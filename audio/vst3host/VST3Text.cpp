#include "audio/vst3host/VST3Text.h"

#include <cstdint>
#include <string>

namespace Velto::Audio::VST3Host
{

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The next code point of a UTF-8 text; `p` moves past it. Malformed sequences give U+FFFD and
// consume one byte.
char32_t NextCodePoint(const unsigned char*& p)
{
    const unsigned char lead = *p;
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
    {
        ++p;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++p;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
        {
            ++p;
            return kReplacement;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        ++p;
        return kReplacement;
    }
    p += extra + 1;
    return c;
}

} // namespace

Core::CCharString UTF16ToUTF8(const Steinberg::char16* text, int capacity)
{
    if (text == nullptr || capacity <= 0)
        return Core::CCharString();
    std::string out;
    for (int i = 0; i < capacity && text[i] != 0; ++i)
    {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            const bool paired = i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (paired)
            {
                AppendUTF8(out,
                           0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
                ++i;
            }
            else
                AppendUTF8(out, kReplacement);
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            AppendUTF8(out, kReplacement);
        else
            AppendUTF8(out, unit);
    }
    return Core::CCharString(out.c_str());
}

void UTF8ToUTF16(const char* text, Steinberg::char16* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return;
    int n = 0;
    if (text != nullptr)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p != 0)
        {
            const char32_t c = NextCodePoint(p);
            const int units = c >= 0x10000 ? 2 : 1;
            if (n + units > capacity - 1)
                break;
            if (units == 2)
            {
                buffer[n++] = static_cast<Steinberg::char16>(0xD800 + ((c - 0x10000) >> 10));
                buffer[n++] = static_cast<Steinberg::char16>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
                buffer[n++] = static_cast<Steinberg::char16>(c);
        }
    }
    buffer[n] = 0;
}

Core::CCharString BoundedText(const char* text, int capacity)
{
    if (text == nullptr || capacity <= 0)
        return Core::CCharString();
    int length = 0;
    while (length < capacity && text[length] != '\0')
        ++length;
    return Core::CCharString(std::string(text, static_cast<std::size_t>(length)).c_str());
}

} // namespace Velto::Audio::VST3Host
