// A skin's sizes within their bounds: a size, margin or position beyond 16,384 pixels and a font
// beyond 1,000 pixels are brought to the bound, a negative size is left out, each with a warning
// in the load report, and the skin widget (the size the host's view is given) never exceeds the
// bound, however its content adds up.

#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/model/SkinLoadingReports.h"
#include "core/MessageLog.h"

namespace SkinSizeBoundsTests
{
namespace
{

using namespace TessellarTest;
using Velto::Core::C2DSize;

Velto::CoreUtilities::CMemMessageLog& Reports()
{
    static Velto::CoreUtilities::CMemMessageLog log;
    return log;
}

struct SCase
{
    const char* name;
    const char* skin;
    C2DSize size;        // the skin widget's
    const char* warning; // a line of the load report ("" for none)
};

const SCase kCases[] = {
    {"a skin of a billion pixels",
     R"(<SKIN width="1000000000" height="1000000000" background_color="#203040"/>)", C2DSize(16384, 16384),
     R"(SKIN: width="1000000000" is beyond the limit of 16384 pixels; 16384 is used.)"},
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
     C2DSize(16384, 16384),
     R"(SKIN: margin="1000000000" is beyond the limit of 16384 pixels; 16384 is used.)"},
    {"a font of a million pixels",
     R"(<SKIN background_color="#203040"><TEXT value="Big" font_size="1000000"/></SKIN>)", C2DSize(0, 0),
     R"(TEXT: font_size="1000000" is beyond the limit of 1000 pixels; 1000 is used.)"},
    {"fonts growing by percent",
     R"(<SKIN background_color="#203040" font_size="900"><COLUMN font_size="1000%">
       <TEXT value="Big" font_size="1000%"/></COLUMN></SKIN>)",
     C2DSize(0, 0), ""},
};

TEST(SkinSizeBounds, SizesBeyondTheBoundsAreBroughtToThemAndReported)
{
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CHeadlessSkinScene scene;
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&Reports()); };
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
        Reports().Clear();
        ASSERT_TRUE(scene.Open(WriteNestedSkin("size-bounds.xml", c.skin)));
        Velto::AppEngine::DisconnectSkinLoadingReports();
        std::string report;
        for (int i = 0; i < Reports().GetEntryCount(); ++i)
            report += Reports().GetEntry(i)->GetText();
        const C2DSize size = scene.skin.GetSize();
        if (c.size.GetWidth() > 0)
        {
            EXPECT_EQ(size, c.size);
        }
        EXPECT_LE(size.GetWidth(), 16384);
        EXPECT_LE(size.GetHeight(), 16384);
        if (*c.warning != '\0')
        {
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
