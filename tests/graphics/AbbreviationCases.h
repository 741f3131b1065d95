#pragma once

// How names shorten to the widths hosts show them in: one table for the shortening itself and for
// the Pro Tools adapter that hands it the host's widths.

namespace TessellarTest
{

struct CAbbreviation
{
    const char* text;
    int maximum;
    bool dropPunctuation;
    const char* expected;
};

inline constexpr CAbbreviation kAbbreviations[] = {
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
    {"Mix", 4, true, "Mix"}, // shorter: unchanged
    {"Mix", 4, false, "Mix"},
    {"Gain", 4, true, "Gain"},          // exactly the length: unchanged
    {"Pre Gain", 8, false, "Pre Gain"}, // exactly the length, space kept
    {"      ", 3, false, "   "},        // only spaces: from the right
    {"ABCDEFG", 3, true, "ABC"},        // nothing removable: cut
    {"AB CD 12 EF", 5, false, "ABCD1"}, // upper case and digits survive the passes: cut
    {"ÄÖÜ", 5, true, "ÄÖ"},             // the cut does not split a character
    {"Anything", 0, false, ""},
    {"Anything", -1, true, ""},
    {"Anything", -1, false, ""},
};

} // namespace TessellarTest
