#pragma once

// Text helpers of the VST 3 base: UTF-8/UTF-16 conversion and a small UTF-16 string.
//
// The conversions are called twice: with no destination to learn the number of characters needed
// (the terminator included), then with a buffer of that many characters. A destination that is too
// small receives the complete characters that fit and a terminator. Malformed input becomes
// U+FFFD, never a crash.

#include "platform/vst3/VST3Types.h"

#include <string>

namespace Steinberg
{

class ConstString
{
public:
    enum CodePage : uint32
    {
        kCP_ANSI = 0,
        kCP_US_ASCII = 20127,
        kCP_Utf8 = 65001,
        // Text is UTF-8 throughout this system.
        kCP_Default = kCP_Utf8
    };

    // UTF-8 (code page 65001; any other code page: each byte is one character) to UTF-16.
    // dest null: the characters needed. Otherwise writes at most charCount characters (terminator
    // included) and answers how many it wrote, terminator included. 0 for a null source or a
    // destination with no room.
    static int32 multiByteToWideString(char16* dest, const char8* source, int32 charCount,
                                       uint32 sourceCodePage = kCP_Default);
    // UTF-16 to UTF-8 (any other code page: characters above 0xFF become '?'). dest null: the
    // bytes needed. Otherwise writes at most charCount bytes (terminator included) and answers how
    // many it wrote, terminator included.
    static int32 wideStringToMultiByte(char8* dest, const char16* source, int32 charCount,
                                       uint32 destCodePage = kCP_Default);

    // Length of a NUL-terminated UTF-16 text (0 for null).
    static int32 strlen16(const char16* text);
};

class String : public ConstString
{
public:
    String() = default;
    // From a UTF-8 (ASCII) C string; null gives an empty string.
    String(const char8* text);
    String(const char16* text);

    int32 length() const { return static_cast<int32>(m_text.size()); }
    bool isEmpty() const { return m_text.empty(); }
    const char16* text16() const { return m_text.c_str(); }

    // Copies the characters from idx on, at most n of them (all for n < 0), then a terminator:
    // up to n + 1 characters. False for a null buffer or idx past the end.
    bool copyTo16(char16* str, uint32 idx = 0, int32 n = -1) const;
    // The UTF-8 form.
    std::string toUtf8() const;

private:
    std::u16string m_text;
};

} // namespace Steinberg
