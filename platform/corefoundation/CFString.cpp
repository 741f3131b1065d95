/*
 * Keeps strings as UTF-8 bytes while answering lengths in UTF-16 units. One decoder, Utf16Length,
 * does both jobs: creation runs it to refuse malformed text, and CFStringGetLength runs it again
 * over the stored bytes, so asking for a length costs a full pass each time.
 */
#include <cstring>

#include "platform/corefoundation/CFRuntime.h"

namespace
{

// Number of UTF-16 units of a UTF-8 text, or -1 when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF are refused).
CFIndex Utf16Length(const unsigned char* s, std::size_t n)
{
    CFIndex units = 0;
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        std::size_t extra;
        std::uint32_t value;
        if (c < 0x80)
        {
            ++i;
            ++units;
            continue;
        }
        // C0 and C1 could only start overlong forms of values below 0x80, so two-byte leads begin
        // at C2. A continuation byte in lead position falls through to the refusal.
        if (c >= 0xC2 && c <= 0xDF)
        {
            extra = 1;
            value = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            value = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            value = c & 0x07;
        }
        else
        {
            return -1;
        }
        // `n - i` still counts the lead byte: E2 82 at the end of the text gives 2 <= 2 and is
        // refused before the loop could read past the end.
        if (n - i <= extra)
        {
            return -1;
        }
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
            {
                return -1;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF)))
        {
            return -1;
        }
        // Values from 0x10000 up take a surrogate pair in UTF-16, hence two units.
        units += extra == 3 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

} // namespace

extern "C"
{

    CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding)
    {
        if (text == nullptr || encoding != kCFStringEncodingUTF8)
        {
            return nullptr;
        }
        const std::size_t length = std::strlen(text);
        if (Utf16Length(reinterpret_cast<const unsigned char*>(text), length) < 0)
        {
            return nullptr;
        }
        return new CFStringObject(text, length);
    }

    CFIndex CFStringGetLength(CFStringRef string)
    {
        return Utf16Length(reinterpret_cast<const unsigned char*>(string->utf8.data()), string->utf8.size());
    }

    CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
    {
        if (encoding != kCFStringEncodingUTF8 || length < 0)
        {
            return -1;
        }
        // Three bytes per unit is enough: a single unit needs at most three, and a four-byte
        // character already counts as two units.
        return length * 3;
    }

    Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                               CFStringEncoding encoding)
    {
        // The size must exceed the byte count to leave room for the terminator: a 5-byte text
        // needs a buffer of 6. On failure the buffer is left untouched.
        if (buffer == nullptr || encoding != kCFStringEncodingUTF8 || bufferSize <= 0 ||
            static_cast<std::size_t>(bufferSize) <= string->utf8.size())
        {
            return false;
        }
        std::memcpy(buffer, string->utf8.c_str(), string->utf8.size() + 1);
        return true;
    }

    const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding)
    {
        return encoding == kCFStringEncodingUTF8 ? string->utf8.c_str() : nullptr;
    }

} // extern "C"
