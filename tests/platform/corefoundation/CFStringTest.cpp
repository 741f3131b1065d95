/*
 * Checks string creation from UTF-8, copying out to a buffer, and reference counts. A table drives
 * the creation test: valid bytes must come back unchanged with their length in UTF-16 units, and
 * malformed ones must give null.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The bytes are passed on as a C string, so a case cannot contain an embedded zero byte.
struct StringCase
{
    const char* name;
    std::string bytes;
    CFIndex utf16Length; // -1: refused
};

class CFStringCreation : public testing::TestWithParam<StringCase>
{
};

TEST_P(CFStringCreation, AcceptsValidUtf8AndCountsUtf16Units)
{
    const StringCase& c = GetParam();
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, c.bytes.c_str(), kCFStringEncodingUTF8);
    if (c.utf16Length < 0)
    {
        EXPECT_EQ(s, nullptr);
        return;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), c.utf16Length);
    EXPECT_EQ(std::string(CFStringGetCStringPtr(s, kCFStringEncodingUTF8)), c.bytes);
    CFRelease(s);
}

// Length counts UTF-16 units, not bytes: "twoByte" has 5 bytes but 4 units, and the 4 bytes of
// "surrogatePair" are one character above U+FFFF, hence 2 units. Among the refused, "overlong"
// spells a slash in two bytes, "encodedSurrogate" is U+D800 and "aboveUnicode" is U+110000, one
// past the last code point.
INSTANTIATE_TEST_SUITE_P(Texts, CFStringCreation,
                         testing::Values(StringCase{"empty", "", 0}, StringCase{"ascii", "Plug-ins/VST", 12},
                                         StringCase{"twoByte", "K\xC3\xB6ln", 4},
                                         StringCase{"threeByte", "\xE2\x82\xAC", 1},
                                         StringCase{"surrogatePair", "\xF0\x9F\x8E\xB9", 2},
                                         StringCase{"overlong", "\xC0\xAF", -1},
                                         StringCase{"truncated", "ab\xE2\x82", -1},
                                         StringCase{"encodedSurrogate", "\xED\xA0\x80", -1},
                                         StringCase{"aboveUnicode", "\xF4\x90\x80\x80", -1},
                                         StringCase{"loneContinuation", "\x80", -1}),
                         [](const testing::TestParamInfo<StringCase>& info) { return info.param.name; });

TEST(CFString, GetCStringNeedsRoomForTheTerminator)
{
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, "abc", kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    // Three letters fill this buffer and leave no room for the terminating zero, so the copy must
    // fail; four bytes are just enough.
    char small[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(CFStringGetCString(s, small, sizeof(small), kCFStringEncodingUTF8));
    char exact[4];
    ASSERT_TRUE(CFStringGetCString(s, exact, sizeof(exact), kCFStringEncodingUTF8));
    EXPECT_STREQ(exact, "abc");
    // The maximum size does not have to include the terminator, so 3 is enough here.
    EXPECT_GE(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8), 3);
    CFRelease(s);
}

TEST(CFString, RefusesNullAndOtherEncodings)
{
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
    // The text is plain ASCII, so only the encoding can be the reason for refusal.
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "a", 0), nullptr);
}

TEST(CFBase, RetainAndReleaseCountReferences)
{
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, "x", kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFRelease(s);
    // The count is read before the final release, since the object must not be touched after it.
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}

} // namespace
