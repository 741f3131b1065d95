#include <gtest/gtest.h>

#include "protools/adapter/AbbreviateText.h"

#include <string>
#include <vector>

using VeltoExt::RTASPlugin::AbbreviateText;
using VeltoExt::RTASPlugin::NumberToFourCharCode;

namespace AbbreviateTextTests
{
namespace
{

struct SAbbreviation
{
    const char* text;
    int maximum;
    bool drop;
    const char* expected;
};

const std::vector<SAbbreviation> kAbbreviations = {
    {"Pre Gain 1", 9, false, "Pre Gain1"},
    {"Pre Gain 1", 8, false, "PreGain1"},
    {"Post Gain 8", 8, false, "PostGan8"},
    {"Post Gain 8", 4, false, "PtG8"},
    {"Level Meters", 8, false, "LevlMtrs"},
    {"Level Meters", 6, false, "LvlMts"},
    {"Flip Phase 3", 4, false, "FpP3"},
    {"Control 01", 4, false, "Cl01"},
    {"Summing", 4, true, "Smng"},
    {"Average;Sum", 8, false, "Averg;Sm"},
    {"Average;Sum", 8, true, "AveragSm"},
    {"Off;On", 4, false, "O;On"},
    {"Off;On", 4, true, "OfOn"},
    {"Chain", 4, true, "Chan"},
    {"Mix", 4, false, "Mix"},              // shorter than the maximum
    {"Pre Gain", 8, false, "Pre Gain"},    // exactly the maximum, space kept
    {"      ", 3, false, "   "},           // only spaces: from the right
    {"Anything", 0, false, ""},
    {"AB CD 12 EF", 5, false, "ABCD1"},    // upper case and digits survive the passes: cut
    {"Anything", -1, false, ""},
};


TEST(AbbreviateText, ShortensToTheHostsWidths)
{
    for (const SAbbreviation& c : kAbbreviations)
    {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.maximum));
        EXPECT_STREQ(AbbreviateText(Velto::Core::CCharString(c.text), c.maximum, c.drop).GetString(), c.expected);
    }
}

TEST(NumberToFourCharCode, KeepsTheLastFourCharacters)
{
    struct SCase
    {
        int number;
        const char* code;
    };
    for (const SCase& c : std::vector<SCase>{{7, "0007"}, {42, "0042"}, {2020, "2020"}, {12345, "2345"},
                                             {-5, "00-5"}, {0, "0000"}, {-2147483647 - 1, "3648"}})
    {
        const std::uint32_t code = NumberToFourCharCode(c.number);
        const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                              static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
        EXPECT_STREQ(text, c.code) << c.number;
    }
}

} // namespace
} // namespace AbbreviateTextTests
