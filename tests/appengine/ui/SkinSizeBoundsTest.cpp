// A skin's sizes within their bounds: a size, margin or position beyond 16,384 pixels either way,
// an element's or the skin's surface beyond 2^25 pixels and a font beyond 1,000 pixels (also one
// grown by percent or sign) are brought to the bound, a negative size is left out, each with a
// warning in the load report, and the skin widget (the size the host's view is given) never
// exceeds the bound, however its content adds up. Numbers count as the element reads them: a
// size, a position or a font as an integer, whatever follows it ("20000px" is 20000); a value that
// is no number of its kind ("1e9", "2e2" for an integer) takes the element's default and is
// reported, whatever its size would be in another notation.

#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/model/SkinLoadingReports.h"
#include "core/MessageLog.h"

#include <cstdint>

namespace SkinSizeBoundsTests
{
namespace
{

using namespace TessellarTest;
using Velto::Core::C2DSize;

// One log serves all rows: it is built on the first call and lives until the process ends, so the
// outlet's lambda can reach it without capturing anything. Being shared, it keeps the entries of
// one row until the test clears it for the next.
Velto::CoreUtilities::CMemMessageLog& Reports()
{
    static Velto::CoreUtilities::CMemMessageLog log;
    return log;
}

// A skin, and what its load must leave behind. The name serves the failure message alone.
struct SCase
{
    const char* name;
    const char* skin;
    // A width of 0 says that the exact size is not compared, not that the widget is empty; the row
    // of 16384 pixels a side is such a case. The general bounds are checked for it all the same.
    C2DSize size;        // the skin widget's
    // Looked for as a part of the whole report, so a skin that earns several warnings needs to
    // name just one of them here. An empty text is stricter: it demands a report with nothing in
    // it.
    const char* warning; // a line of the load report ("" for none)
};

// The area limit of 2^25 = 33,554,432 pixels is reached by shrinking both sides alike. 16384 x
// 16384 is 2^28, eight times too much, so each side is divided by the square root of 8: 5792.6,
// cut to 5792 (5793 x 5793 would already be 33,558,849). 16384 x 8192 is four times too much, so
// each side is halved to 8192 x 4096, which is the limit itself. Bounds apply to single attributes
// first and to the sum afterwards: three boxes of 16384 in a row make the 49152 that the skin's
// own warning tells of.
const SCase kCases[] = {
    {"a skin of a billion pixels",
     R"(<SKIN width="1000000000" height="1000000000" background_color="#203040"/>)", C2DSize(5792, 5792),
     R"(SKIN: width="1000000000" is beyond the limit of 16384 pixels; 16384 is used.)"},
    {"a skin of a billion pixels in exponent notation, which is no integer",
     R"(<SKIN width="1e9" height="1e9" background_color="#203040"/>)", C2DSize(0, 0),
     R"(SKIN: width="1e9" is not an integer; its default is used.)"},
    {"a text a billion pixels wide in exponent notation, which is no integer",
     R"(<SKIN background_color="#203040"><TEXT value="Wide" width="1e9" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(TEXT: width="1e9" is not an integer; its default is used.)"},
    {"a size in exponent notation beyond the bound, read as below it",
     R"(<SKIN background_color="#203040" margin="5"><BOX color="#FF0000" width="2e4" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(BOX: width="2e4" is not an integer; its default is used.)"},
    {"a size in exponent notation within the bound",
     R"(<SKIN background_color="#203040" margin="5"><BOX color="#FF0000" width="2e2" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(BOX: width="2e2" is not an integer; its default is used.)"},
    {"a row of 16384 pixels a side",
     R"(<SKIN><ROW width="16384" height="16384" background_color="#203040"/></SKIN>)", C2DSize(0, 0),
     R"(ROW: width x height of 16384 x 16384 pixels is beyond the limit of 33554432 pixels; 5792 x 5792 is used.)"},
    {"a minimum size beyond the area",
     R"(<SKIN background_color="#203040"><BOX color="#FF0000" min_width="16384" min_height="8192"/></SKIN>)",
     C2DSize(0, 0),
     R"(BOX: min_width x min_height of 16384 x 8192 pixels is beyond the limit of 33554432 pixels; 8192 x 4096 is used.)"},
    {"a size in exponent notation, which is no integer", R"(<SKIN background_color="#203040" margin="5">
       <BOX color="#FF0000" width="1e1" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(BOX: width="1e1" is not an integer; its default is used.)"},
    // What the element's reader takes of "20000px" is 20000: bounded as 20000 is.
    {"a size with a unit beyond the bound", R"(<SKIN background_color="#203040">
       <BOX color="#FF0000" width="20000px" height="20"/></SKIN>)",
     C2DSize(16384, 20), R"(BOX: width="20000px" is beyond the limit of 16384 pixels; 16384px is used.)"},
    {"sizes with a unit beyond the area", R"(<SKIN background_color="#203040">
       <ROW><BOX color="#FF0000" width="8192px" height="8192px"/></ROW></SKIN>)",
     C2DSize(0, 0),
     R"(BOX: width x height of 8192 x 8192 pixels is beyond the limit of 33554432 pixels; 5792 x 5792 is used.)"},
    {"a count in exponent notation", R"(<SKIN background_color="#203040" margin="5">
       <COLLECTION id="rows" count="1e9"><BOX color="#FF0000" width="10" height="10"/></COLLECTION></SKIN>)",
     C2DSize(0, 0), R"(COLLECTION: count="1e9" is not an integer; its default is used.)"},
    {"a colour that is no colour", R"(<SKIN background_color="#203040" margin="5">
       <BOX color="#FF00GG" width="10" height="20"/></SKIN>)",
     C2DSize(20, 30), R"(BOX: color="#FF00GG" is not a colour (#RRGGBB); its default is used.)"},
    {"a negative margin beyond the bound", R"(<SKIN background_color="#203040" margin="-20000">
       <BOX color="#FF0000" width="30" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(SKIN: margin="-20000" is beyond the limit of 16384 pixels; -16384 is used.)"},
    {"a negative spacing beyond the bound",
     R"(<SKIN background_color="#203040" layout_type="row" spacing="-1000000">
       <BOX color="#FF0000" width="30" height="20"/><BOX color="#FF0000" width="30" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(SKIN: spacing="-1000000" is beyond the limit of 16384 pixels; -16384 is used.)"},
    {"a negative spacing in exponent notation, which is no integer",
     R"(<SKIN background_color="#203040" layout_type="row" spacing="-1e6">
       <BOX color="#FF0000" width="30" height="20"/><BOX color="#FF0000" width="30" height="20"/></SKIN>)",
     C2DSize(0, 0), R"(SKIN: spacing="-1e6" is not an integer; its default is used.)"},
    {"a font in exponent notation beyond the bound, which is no font size",
     R"(<SKIN background_color="#203040"><TEXT value="Big" font_size="1e6"/></SKIN>)", C2DSize(0, 0),
     R"(TEXT: font_size="1e6" is not a font size (n, +n, -n or n%); it is left out.)"},
    {"a negative horizontal offset beyond the bound", R"(<SKIN background_color="#203040" margin="10">
       <BOX color="#FF0000" width="30" height="20" h_offset="-20000"/></SKIN>)",
     C2DSize(50, 40), R"(BOX: h_offset="-20000" is beyond the limit of 16384 pixels; -16384 is used.)"},
    {"a negative vertical offset beyond the bound", R"(<SKIN background_color="#203040" margin="10">
       <BOX color="#FF0000" width="30" height="20" v_offset="-16385"/></SKIN>)",
     C2DSize(50, 40), R"(BOX: v_offset="-16385" is beyond the limit of 16384 pixels; -16384 is used.)"},
    {"a skin of a negative size", R"(<SKIN width="-5" height="-5" margin="5" background_color="#203040">
       <BOX color="#FF0000" width="30" height="20"/></SKIN>)",
     C2DSize(40, 30), R"(SKIN: height="-5" is no size; it is left out.)"},
    {"an element of a negative size", R"(<SKIN background_color="#203040" margin="5" layout_type="row">
       <BOX color="#FF0000" width="30" height="20"/><BOX color="#00FF00" width="-30" height="20"/></SKIN>)",
     C2DSize(40, 30), R"(BOX: width="-30" is no size; 0 is used.)"},
    {"an element of a billion pixels", R"(<SKIN background_color="#203040" margin="10">
       <BOX color="#FF0000" width="1000000000" height="20"/></SKIN>)",
     C2DSize(16384, 40), R"(BOX: width="1000000000" is beyond the limit of 16384 pixels; 16384 is used.)"},
    {"elements adding up beyond the bound", R"(<SKIN background_color="#203040" layout_type="row">
       <BOX color="#FF0000" width="2000000000" height="20"/><BOX color="#00FF00" width="2000000000" height="20"/>
       <BOX color="#0000FF" width="16384" height="20"/></SKIN>)",
     C2DSize(16384, 20),
     "The skin is 49152 x 20 pixels, beyond the limit of 16384 pixels a side; it is shown at 16384 x 20."},
    {"a margin of a billion pixels", R"(<SKIN background_color="#203040" margin="1000000000">
       <BOX color="#FF0000" width="30" height="20"/></SKIN>)",
     C2DSize(5792, 5792), R"(SKIN: margin="1000000000" is beyond the limit of 16384 pixels; 16384 is used.)"},
    {"a font of a million pixels",
     R"(<SKIN background_color="#203040"><TEXT value="Big" font_size="1000000"/></SKIN>)", C2DSize(0, 0),
     R"(TEXT: font_size="1000000" is beyond the limit of 1000 pixels; 1000 is used.)"},
    {"a font growing by its sign",
     R"(<SKIN background_color="#203040" font_size="900"><TEXT value="Big" font_size="+500"/></SKIN>)",
     C2DSize(0, 0),
     R"(TEXT: font_size="+500" makes a font of 1400 pixels, beyond the limit of 1000 pixels; 1000 is used.)"},
    {"a font size in no form of one",
     R"(<SKIN background_color="#203040"><TEXT value="Big" font_size="1e3"/></SKIN>)", C2DSize(0, 0),
     R"(TEXT: font_size="1e3" is not a font size (n, +n, -n or n%); it is left out.)"},
    {"fonts growing by percent",
     R"(<SKIN background_color="#203040" font_size="900"><COLUMN font_size="1000%">
       <TEXT value="Big" font_size="1000%"/></COLUMN></SKIN>)",
     C2DSize(0, 0),
     R"(COLUMN: font_size="1000%" makes a font of 9000 pixels, beyond the limit of 1000 pixels; 1000 is used.)"},
};

// Loads each row's skin from a file into a scene of its own, with the load report directed to
// Reports(), then compares the report and the widget's size with the row. The rows do not build on
// one another and may stand in any order.
TEST(SkinSizeBounds, SizesBeyondTheBoundsAreBroughtToThemAndReported)
{
    for (const SCase& c : kCases)
    {
        // The checks below are the same lines for all rows, so without the row's name a failure
        // would not tell which skin it came from.
        SCOPED_TRACE(c.name);
        CHeadlessSkinScene scene;
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        // The outlet is a function that is asked for the log, not the log itself. The cast makes
        // the lambda return the interface's pointer type instead of the concrete log's.
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&Reports()); };
        // Has to come before the skin is opened, because the warnings are given while it loads.
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
        // Without this, a warning left by an earlier row could satisfy the search of a later one,
        // and a row that expects an empty report would fail.
        Reports().Clear();
        ASSERT_TRUE(scene.Open(WriteNestedSkin("size-bounds.xml", c.skin)));
        // The report is complete once the skin is open, so what is examined below is what the load
        // itself said.
        Velto::AppEngine::DisconnectSkinLoadingReports();
        std::string report;
        // The entries are joined without a separator, which is enough for a search by part of the
        // text. The skin of a billion pixels, for example, is too large both ways, but its row
        // looks for the width's warning alone.
        for (int i = 0; i < Reports().GetEntryCount(); ++i)
            report += Reports().GetEntry(i)->GetText();
        // This is the size after layout, margins included: a box of 30 x 20 in a margin of 5 gives
        // 40 x 30. The offset rows expect 10 + 30 + 10 by 10 + 20 + 10, that is 50 x 40, because
        // an offset moves the box without enlarging the skin.
        const C2DSize size = scene.skin.GetSize();
        if (c.size.GetWidth() > 0)
        {
            EXPECT_EQ(size, c.size);
        }
        // From here the bounds are checked for all rows, also those that leave their exact size
        // open.
        EXPECT_LE(size.GetWidth(), 16384);
        EXPECT_LE(size.GetHeight(), 16384);
        // The product is taken in 64 bits because a failed check above does not end the test: a
        // width of 2,000,000,000 by a height of 20 would be 40,000,000,000, more than 32 bits
        // hold.
        EXPECT_LE(std::int64_t{size.GetWidth()} * size.GetHeight(), std::int64_t{1} << 25);
        if (*c.warning != '\0')
        {
            // On failure the whole report is printed, which shows how the wording differs.
            EXPECT_NE(report.find(c.warning), std::string::npos) << report;
        }
        else
        {
            EXPECT_EQ(report, "");
        }
    }
}

} // namespace
} // namespace SkinSizeBoundsTests
