/*
 * Checks that file paths are percent-escaped in a URL and decoded back, including which escapes
 * stay and which input is refused. Text and Make convert between C strings and CFStrings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/corefoundation/CFURL.h"

namespace
{

// Copies the text and leaves ownership with the caller; null becomes a visible marker instead of a
// crash.
std::string Text(CFStringRef string)
{
    const char* text = string != nullptr ? CFStringGetCStringPtr(string, kCFStringEncodingUTF8) : nullptr;
    return text != nullptr ? text : "<null>";
}

CFStringRef Make(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

} // namespace

TEST(CFURL, APathIsEscapedInTheURLAndDecodedBackWhole)
{
    // Escaping works on UTF-8 bytes, so the two bytes of the accented letter become %C3%A9. A
    // literal percent sign becomes %25, or decoding would take it for the start of an escape.
    const struct
    {
        const char* path;
        bool directory;
        const char* escaped;
    } cases[] = {
        {"/Library/Audio/Plug-Ins/Components/My View.bundle", true,
         "/Library/Audio/Plug-Ins/Components/My%20View.bundle/"},
        {"/tmp/caf\xc3\xa9 100%.txt", false, "/tmp/caf%C3%A9%20100%25.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        CFStringRef path = Make(c.path);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, c.directory);
        CFStringRef escaped = CFURLCopyPath(url);
        EXPECT_EQ(Text(escaped), c.escaped);
        CFStringRef none = Make("");
        CFStringRef decoded = CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped, none);
        // A directory's URL path ends in a slash that the input lacked, and decoding keeps it.
        EXPECT_EQ(Text(decoded), std::string(c.path) + (c.directory ? "/" : ""));
        for (CFTypeRef object :
             {CFTypeRef(path), CFTypeRef(url), CFTypeRef(escaped), CFTypeRef(none), CFTypeRef(decoded)})
            CFRelease(object);
    }
}

TEST(CFURL, EscapesAreLeftWhenAskedAndMalformedOnesRefused)
{
    CFStringRef text = Make("a%20b%2Fc");
    // Names the characters whose escapes stay: %20 is decoded to a space, while %2F stands for a
    // slash and is left.
    CFStringRef keepSlash = Make("/");
    CFStringRef kept = CFURLCreateStringByReplacingPercentEscapes(nullptr, text, keepSlash);
    EXPECT_EQ(Text(kept), "a b%2Fc");
    // Only one hex digit follows the percent sign, so the whole call gives null and no partly
    // decoded text.
    CFStringRef bad = Make("a%2");
    EXPECT_EQ(CFURLCreateStringByReplacingPercentEscapes(nullptr, bad, nullptr), nullptr);
    EXPECT_EQ(CFURLCopyPath(nullptr), nullptr);
    for (CFTypeRef object : {CFTypeRef(text), CFTypeRef(keepSlash), CFTypeRef(kept), CFTypeRef(bad)})
        CFRelease(object);
}
