/*
 * Runs the adapter's text shortening over a table of cases from the graphics tests, and checks how
 * it packs a number's last four characters into a 32-bit code.
 */
#include <gtest/gtest.h>

#include "protools/adapter/AbbreviateText.h"
#include "tests/graphics/AbbreviationCases.h"

#include <string>
#include <vector>

using VeltoExt::RTASPlugin::AbbreviateText;
using VeltoExt::RTASPlugin::NumberToFourCharCode;

namespace AbbreviateTextTests
{
namespace
{

TEST(AbbreviateText, ShortensToTheHostsWidths)
{
    for (const TessellarTest::CAbbreviation& c : TessellarTest::kAbbreviations)
    {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.maximum));
        EXPECT_STREQ(AbbreviateText(Velto::Core::CCharString(c.text), c.maximum, c.dropPunctuation).GetString(),
                     c.expected);
    }
}

TEST(NumberToFourCharCode, KeepsTheLastFourCharacters)
{
    struct SCase
    {
        int number;
        const char* code;
    };
    // Zeros pad before the sign, so -5 gives "00-5". The smallest int is written as a subtraction
    // because 2147483648 does not fit an int.
    for (const SCase& c : std::vector<SCase>{{7, "0007"}, {42, "0042"}, {2020, "2020"}, {12345, "2345"},
                                             {-5, "00-5"}, {0, "0000"}, {-2147483647 - 1, "3648"}})
    {
        const std::uint32_t code = NumberToFourCharCode(c.number);
        // The first character sits in the top byte: 42 is 0x30303432, read back as "0042". The
        // closing zero ends the string for the comparison.
        const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                              static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
        EXPECT_STREQ(text, c.code) << c.number;
    }
}

} // namespace
} // namespace AbbreviateTextTests
