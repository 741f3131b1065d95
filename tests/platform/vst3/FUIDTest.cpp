/*
 * Checks 16-byte identifiers in their three forms: four 32-bit words, raw bytes and 32 hex digits.
 * Each test turns one form into another and compares, so byte order and text must agree whatever
 * the host's own byte order.
 */
#include "platform/vst3/FUID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{

TEST(FUIDTest, WordsAreStoredMostSignificantByteFirst)
{
    // The first word must become 01 02 03 04; copied as it lies in memory on a little-endian host
    // it would read 04 03 02 01.
    const FUID fuid(0x01020304, 0xA0B0C0D0, 0x00000000, 0xFFFFFFFE);
    const unsigned char expected[16] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
                                        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(std::memcmp(fuid.data, expected, 16), 0);
    EXPECT_EQ(fuid.getLong1(), 0x01020304u);
    EXPECT_EQ(fuid.getLong2(), 0xA0B0C0D0u);
    EXPECT_EQ(fuid.getLong4(), 0xFFFFFFFEu);
}

TEST(FUIDTest, TextRoundTrip)
{
    const FUID cases[] = {FUID(0, 0, 0, 0), FUID(0x01020304, 0xA0B0C0D0, 0x00000000, 0xFFFFFFFE),
                          FUID(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)};
    const char* const texts[] = {"00000000000000000000000000000000", "01020304A0B0C0D000000000FFFFFFFE",
                                 "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"};
    for (int i = 0; i < 3; ++i)
    {
        // Must hold 32 digits and the terminator.
        char text[FUID::kStringSize];
        cases[i].toString(text);
        EXPECT_STREQ(text, texts[i]);
        FUID back;
        ASSERT_TRUE(back.fromString(text)) << texts[i];
        EXPECT_EQ(back, cases[i]);
    }
    // Lower case reads too.
    FUID lower;
    ASSERT_TRUE(lower.fromString("01020304a0b0c0d000000000fffffffe"));
    EXPECT_EQ(lower, cases[1]);
}

TEST(FUIDTest, MalformedTextIsRefusedAndChangesNothing)
{
    const char* const bad[] = {
        "",
        "0102030",                            // short
        "01020304A0B0C0D000000000FFFFFFF",    // 31 digits
        "01020304A0B0C0D000000000FFFFFFFE0",  // 33 digits
        "01020304A0B0C0D000000000FFFFFFFG",   // not hex
        "{1020304-A0B0-C0D0-0000-0000FFFFFF", // punctuation
        nullptr,
    };
    const FUID original(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    for (const char* text : bad)
    {
        // Starts from a known value, so a parser that stored digits before finding the error would
        // be caught.
        FUID fuid = original;
        EXPECT_FALSE(fuid.fromString(text)) << (text != nullptr ? text : "null");
        EXPECT_EQ(fuid, original);
    }
}

TEST(FUIDTest, ComparesByteForByte)
{
    const FUID a(1, 2, 3, 4);
    const FUID b(1, 2, 3, 5);
    EXPECT_TRUE(a == FUID(1, 2, 3, 4));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == a.data);
    EXPECT_FALSE(a == b.data);
    // The cast picks the overload for raw bytes; null compares unequal and is not read.
    EXPECT_FALSE(a == static_cast<const int8*>(nullptr));
    EXPECT_FALSE(FUID().isValid());
    EXPECT_TRUE(a.isValid());

    TUID raw;
    b.toTUID(raw);
    EXPECT_EQ(FUID(raw), b);
}

} // namespace
