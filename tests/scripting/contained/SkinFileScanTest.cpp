// The look into a skin file that may load soon (scripting/contained/SkinFileScan.h): what it names,
// and the size its first 3D view gives, read only where the attribute is a plain number.

#include "scripting/contained/SkinFileScan.h"

#include "support/ProcessTempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
namespace skin_file_scan
{

using Velto::Containment::SkinFileFirstTagSize;

// Runs each table row through one temp file and compares the returned flag and both sizes, then
// asks once more for a file that is not there, where only the false return is checked.
TEST(SkinFileScan, TheFirstViewsSizeIsReadWhereTheFileGivesItPlainly)
{
    const struct
    {
        const char* name;
        const char* text;
        // Whether the tag occurs at all, not whether its sizes could be read: a formula such as
        // 2*60 still gives true, with 0 for that side.
        bool found;
        // Each side stands alone: line_width="3" with height="64" expects 0 and 64.
        unsigned width;
        unsigned height;
    } cases[] = {
        {"plain numbers", R"(<SKIN><VIEW_3D id="v" width="160" height="120"/></SKIN>)", true, 160, 120},
        {"the first of two", R"(<VIEW_3D height="7" width="9"><VIEW_3D width="1024" height="1024">)", true, 9, 7},
        {"a define and a formula", R"(<VIEW_3D width="$W$" height="2*60"/>)", true, 0, 0},
        {"a name that ends in width", R"(<VIEW_3D line_width="3" height="64"/>)", true, 0, 64},
        {"beyond any side", R"(<VIEW_3D width="70000" height="99999999"/>)", true, 0, 0},
        {"the next tag's", R"(<VIEW_3D/><TEXT width="30" height="20"/>)", true, 0, 0},
        {"no 3D view", R"(<SKIN><TEXT value="VIEW_3D" width="10" height="10"/></SKIN>)", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const std::string path = TessellarTest::ProcessTempPath("scanned.xml").string();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the scan opens the file; each case overwrites the last.
        std::ofstream(path) << c.text;
        // No case expects 99, so an output left unwritten fails, even where no tag is found.
        unsigned width = 99;
        unsigned height = 99;
        EXPECT_EQ(SkinFileFirstTagSize(path, "<VIEW_3D", width, height), c.found) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
    unsigned width = 99;
    unsigned height = 99;
    EXPECT_FALSE(SkinFileFirstTagSize(TessellarTest::ProcessTempPath("no-such.xml").string(), "<VIEW_3D", width, height));
}

} // namespace skin_file_scan
} // namespace
