/*
 * Checks the Pascal string helpers, where the first byte holds the length and the characters
 * follow without a terminator, and the related helpers for C names and binary text. SPascal gives
 * the tests a full-size zeroed buffer and converts to and from std::string, so the cases can be
 * written as plain text. The tables concentrate on limits: strings too long for their buffer,
 * rounding, signs, and names with no variant short enough.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"

namespace
{

struct SPascal
{
    // One length byte and the 255 characters it can count.
    unsigned char bytes[256] = {0};

    SPascal() = default;
    // Needs at most 255 characters, which is all the length byte and the array can hold.
    explicit SPascal(const std::string& text)
    {
        bytes[0] = static_cast<unsigned char>(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
};

TEST(PascalStringsTest, CopiesKeepToTheirBuffers)
{
    const SPascal longText(std::string(100, 'x'));
    // Exactly 31 characters and the length byte, so the 100-character source has to be cut.
    unsigned char small[32];
    CopyPascalString31(longText.bytes, small);
    EXPECT_EQ(small[0], 31);
    unsigned char medium[64];
    CopyPascalString63(longText.bytes, medium);
    EXPECT_EQ(medium[0], 63);
    SPascal copy;
    CopyPascalString(longText.bytes, copy.bytes);
    EXPECT_EQ(copy.Text(), longText.Text());
    const SPascal shortText("abc");
    CopyPascalString31(shortText.bytes, small);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small + 1), small[0]), "abc");
}

TEST(PascalStringsTest, AppendKeepsWithinTheLimit)
{
    const struct
    {
        const char* destination;
        const char* source;
        // The limit is for the whole result, not the added part: "ab" with limit 4 has room for 2
        // more characters and takes "cd" from "cdef".
        int limit;
        const char* expected;
    } cases[] = {
        {"ab", "cd", 10, "abcd"},   {"ab", "cdef", 4, "abcd"},
        {"abcd", "ef", 4, "abcd"},  // already at the limit
        {"abcde", "f", 4, "abcde"}, // over the limit: nothing appended, length unchanged
        {"", "xyz", 0, ""},
    };
    for (const auto& c : cases)
    {
        SPascal destination(c.destination);
        const SPascal source(c.source);
        AppendPascalString(c.limit, source.bytes, destination.bytes);
        EXPECT_EQ(destination.Text(), c.expected) << c.destination << "+" << c.source;
    }
}

TEST(PascalStringsTest, Equality)
{
    const SPascal a("abc");
    const SPascal b("abc");
    const SPascal c("abd");
    const SPascal d("ab");
    EXPECT_TRUE(EqualPascalStrings(nullptr, nullptr));
    EXPECT_FALSE(EqualPascalStrings(a.bytes, nullptr));
    EXPECT_FALSE(EqualPascalStrings(nullptr, a.bytes));
    EXPECT_TRUE(EqualPascalStrings(a.bytes, b.bytes));
    // The first of these differs only in its last character, the second only in its length.
    EXPECT_FALSE(EqualPascalStrings(a.bytes, c.bytes));
    EXPECT_FALSE(EqualPascalStrings(a.bytes, d.bytes));
}

TEST(PascalStringsTest, ApplicationName)
{
    unsigned char name[32] = {4, 'H', 'o', 's', 't'};
    SetApplicationName(name);
    unsigned char back[32];
    GetApplicationName(back);
    // Five bytes are the length and the four letters; the rest of back was never initialised and
    // is not compared.
    EXPECT_EQ(std::memcmp(back, name, 5), 0);
}

// The fixed 3 form truncates: -2.05 is stored slightly nearer to zero, so its fraction gives 49
// thousandths, padded to "049". The decimal forms round, and a carry reaches the integer part, as
// when 1.996 becomes "2.00".
TEST(PascalStringsTest, NumberText)
{
    const struct
    {
        const char* name;
        // Padding sets a minimum width, so 123456 keeps its digits at width 3. A limit cuts from
        // the right: 7 padded to width 4 is "0007", and limit 3 leaves "000".
        std::function<void(unsigned char*)> append;
        // The forms treat a negative value that rounds to zero differently: AppendTwoDecimals
        // keeps the minus sign, AppendDecimals drops it. A value of 1e30 is held at 2^63 - 1, the
        // largest signed 64-bit integer.
        const char* expected;
    } cases[] = {
        {"padded", [](unsigned char* s) { AppendPaddedNumber(42, s, 5); }, "00042"},
        {"padded, wider number", [](unsigned char* s) { AppendPaddedNumber(123456, s, 3); }, "123456"},
        {"padded within a limit", [](unsigned char* s) { AppendZeroPaddedNumber(7, s, 4, 3); }, "000"},
        {"fixed 3 truncates", [](unsigned char* s) { AppendFixed3(1.23456, s); }, "1.234"},
        {"fixed 3 pads the fraction", [](unsigned char* s) { AppendFixed3(-2.05, s); }, "-2.049"},
        {"fixed N", [](unsigned char* s) { AppendFixedN(3.5, s, 1); }, "3.5"},
        {"two decimals", [](unsigned char* s) { AppendTwoDecimals(1.234, s, 255); }, "1.23"},
        {"two decimals round up", [](unsigned char* s) { AppendTwoDecimals(1.996, s, 255); }, "2.00"},
        {"two decimals keep the sign", [](unsigned char* s) { AppendTwoDecimals(-0.001, s, 255); }, "-0.00"},
        {"decimals drop the sign of zero", [](unsigned char* s) { AppendDecimals(-0.0004, s, 2, 255); },
         "0.00"},
        {"decimals carry", [](unsigned char* s) { AppendDecimals(0.999, s, 2, 255); }, "1.00"},
        {"decimals negative", [](unsigned char* s) { AppendDecimals(-12.34, s, 1, 255); }, "-12.3"},
        {"decimals none", [](unsigned char* s) { AppendDecimals(7.2, s, 0, 255); }, "7"},
        {"optional integer dropped",
         [](unsigned char* s) { AppendDecimalsOptionalInteger(0.5, s, 2, 255, false); }, ".50"},
        {"optional integer kept",
         [](unsigned char* s) { AppendDecimalsOptionalInteger(0.5, s, 2, 255, true); }, "0.50"},
        {"format two decimals", [](unsigned char* s) { FormatTwoDecimals(-3.14159f, s); }, "-3.14"},
        {"huge values stay finite text", [](unsigned char* s) { AppendDecimals(1e30, s, 0, 255); },
         "9223372036854775807"},
    };
    for (const auto& c : cases)
    {
        // A fresh, empty string for each case, so the appended text is the whole result.
        SPascal text;
        c.append(text.bytes);
        EXPECT_EQ(text.Text(), c.expected) << c.name;
    }
}

TEST(PascalStringsTest, NameVariants)
{
    // Variants are separated by newlines and run from longest to shortest, with 14, 6 and 3
    // characters. The first that fits wins, so 13 skips to "GainRd". At 2 none fits and the last
    // is cut to "GR".
    const char* variants = "Gain Reduction\nGainRd\nGRd";
    const struct
    {
        int maxLength;
        const char* expected;
    } cases[] = {{20, "Gain Reduction"},
                 {14, "Gain Reduction"},
                 {13, "GainRd"},
                 {6, "GainRd"},
                 {3, "GRd"},
                 {2, "GR"},
                 {0, ""}};
    for (const auto& c : cases)
    {
        char name[32];
        // Filled with a letter so that a missing terminator would show in the comparison.
        std::memset(name, 'z', sizeof name);
        ChooseNameVariant(name, variants, c.maxLength);
        EXPECT_STREQ(name, c.expected) << c.maxLength;
    }
    char nulls[8];
    std::memset(nulls, 'z', sizeof nulls);
    ChooseNameVariant(nulls, nullptr, 5);
    // Without variants, exactly maxLength zero bytes are written: five are cleared and the last
    // three stay untouched. A string comparison would stop at the first zero, so raw bytes are
    // compared.
    EXPECT_EQ(std::memcmp(nulls, "\0\0\0\0\0zzz", 8), 0);

    char name[23] = "Equalizer Left";
    AppendNumberToName(name, -12);
    // The result keeps the old length of 14: " -12" replaces "Left", and the space already after
    // "Equalizer" stays, which gives two in a row.
    EXPECT_STREQ(name, "Equalizer  -12");
}

TEST(PascalStringsTest, BinaryStrings)
{
    EXPECT_EQ(ParseBinaryString("101"), 5u);
    EXPECT_EQ(ParseBinaryString(""), 0u);
    // Thirty-two digits is the full width of the result; the leading 1 lands in the top bit.
    EXPECT_EQ(ParseBinaryString("1" + std::string(31, '0')), 0x80000000u);
    EXPECT_EQ(FormatBinaryString(5, 4), "0101");
    // The second argument is the number of digits, so 0 gives an empty string whatever the value,
    // and 5 in four digits gets a leading zero.
    EXPECT_EQ(FormatBinaryString(0xFFFFFFFFu, 0), "");
    EXPECT_EQ(ParseBinaryString(FormatBinaryString(0xA5A5A5A5u, 32)), 0xA5A5A5A5u);
    try
    {
        // The digit 2 in the middle has to be refused, not skipped or used to end the number
        // early.
        ParseBinaryString("10201");
        ADD_FAILURE() << "no exception";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), -7401);
    }
}

} // namespace
