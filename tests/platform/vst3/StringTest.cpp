/*
 * Checks text conversion between UTF-8 and UTF-16 and the copying of strings into fixed buffers.
 * The conversion functions are used in two calls, one to measure and one to fill, and the two
 * helpers run both and compare the counts. The tests then cover malformed input, buffers that are
 * too small and null arguments, where the result must still be whole characters with a terminator
 * or a plain refusal.
 */
#include "platform/vst3/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Steinberg;

namespace
{

// Both calls of a conversion: the length, then the filled buffer.
std::u16string ToWide(const char* text)
{
    // A null destination asks for the needed size. It includes the terminator, so even an empty
    // text gives 1 and a count of zero means failure.
    const int32 count = ConstString::multiByteToWideString(nullptr, text, 0, ConstString::kCP_Utf8);
    if (count <= 0)
        return u"<failed>";
    // The filler makes a missing terminator visible in the last element.
    std::vector<char16> buffer(static_cast<std::size_t>(count), u'#');
    const int32 written = ConstString::multiByteToWideString(buffer.data(), text, count, ConstString::kCP_Utf8);
    EXPECT_EQ(written, count) << text;
    EXPECT_EQ(buffer.back(), 0);
    return std::u16string(buffer.data());
}

// The mirror of ToWide, with the size counted in bytes.
std::string ToNarrow(const char16* text)
{
    const int32 count = ConstString::wideStringToMultiByte(nullptr, text, 0, ConstString::kCP_Utf8);
    if (count <= 0)
        return "<failed>";
    std::vector<char> buffer(static_cast<std::size_t>(count), '#');
    const int32 written = ConstString::wideStringToMultiByte(buffer.data(), text, count, ConstString::kCP_Utf8);
    EXPECT_EQ(written, count);
    EXPECT_EQ(buffer.back(), 0);
    return std::string(buffer.data());
}

TEST(StringTest, Utf8AndUtf16RoundTrip)
{
    struct SCase
    {
        const char* utf8;
        std::u16string utf16;
    };
    const SCase cases[] = {
        {"", u""},
        {"Gain", u"Gain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9D\x84\x9E clef", u"\U0001D11E clef"}, // needs a surrogate pair
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ToWide(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ToNarrow(c.utf16.c_str()), c.utf8) << c.utf8;
    }
}

TEST(StringTest, MalformedInputBecomesReplacementCharacters)
{
    struct SCase
    {
        const char* utf8;
        std::u16string utf16;
    };
    // Each byte that cannot be decoded becomes one replacement character: E2 82 cut short by x
    // gives two of them, and the x itself survives. Some literals are split because a following
    // letter such as b would be read as part of the hex escape.
    const SCase cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},                 // impossible byte
        {"a\xC3", u"a\uFFFD"},                      // cut at the end
        {"\xE2\x82" "x", u"\uFFFD\uFFFDx"},         // cut before another character
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ToWide(c.utf8), c.utf16);

    // A high and a low surrogate without partners; each turns into the three UTF-8 bytes of the
    // replacement character.
    const char16 lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(ToNarrow(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(StringTest, SmallBuffersGetWholeCharactersAndATerminator)
{
    // Room for 3 characters and the terminator: the pair of the clef does not fit after "ab".
    char16 wide[4] = {1, 1, 1, 1};
    // "ab" takes two units, the pair two more and the terminator one, five in a buffer of four.
    // The pair is left out whole, and the result 3 counts "ab" and the terminator.
    EXPECT_EQ(ConstString::multiByteToWideString(wide, "ab\xF0\x9D\x84\x9E", 4, ConstString::kCP_Utf8), 3);
    EXPECT_EQ(std::u16string(wide), u"ab");

    char narrow[4] = {1, 1, 1, 1};
    // The euro sign needs three bytes, so with "a" and the terminator it would take five. Only "a"
    // is kept, and the count is 2.
    EXPECT_EQ(ConstString::wideStringToMultiByte(narrow, u"a\u20AC", 4, ConstString::kCP_Utf8), 2);
    EXPECT_STREQ(narrow, "a");

    EXPECT_EQ(ConstString::multiByteToWideString(wide, nullptr, 4), 0);
    // With a real destination a size of zero converts nothing; it does not ask for the length.
    EXPECT_EQ(ConstString::multiByteToWideString(wide, "x", 0), 0);
    EXPECT_EQ(ConstString::wideStringToMultiByte(narrow, nullptr, 4), 0);
}

TEST(StringTest, CopyTo16HonoursTheMaximumCount)
{
    const std::string longText(300, 'x');
    char16 name[128];
    std::fill(std::begin(name), std::end(name), char16(1));
    // The limit does not include the terminator: 127 characters fill indices 0 to 126, and the
    // zero goes to 127, the last element of the array.
    ASSERT_TRUE(String(longText.c_str()).copyTo16(name, 0, 127));
    EXPECT_EQ(ConstString::strlen16(name), 127);
    EXPECT_EQ(name[127], 0);

    const String host("Host");
    char16 buffer[16];
    ASSERT_TRUE(host.copyTo16(buffer, 0, 127));
    EXPECT_EQ(std::u16string(buffer), u"Host");
    // Start 1 and at most 2 characters turn "Host" into "os".
    ASSERT_TRUE(host.copyTo16(buffer, 1, 2));
    EXPECT_EQ(std::u16string(buffer), u"os");
    // The start lies beyond the four characters, so the copy is refused.
    EXPECT_FALSE(host.copyTo16(buffer, 5));
    EXPECT_FALSE(host.copyTo16(nullptr));
    EXPECT_EQ(String(static_cast<const char8*>(nullptr)).length(), 0);
    EXPECT_EQ(String(u"\u00E9t\u00E9").toUtf8(), "\xC3\xA9t\xC3\xA9");
}

} // namespace
