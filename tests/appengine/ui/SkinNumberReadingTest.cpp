// How a skin's elements read the numbers of their attributes: a number followed by other text
// counts as the number it starts with ("12px" and "12.5" are 12 as integers, "50abc%" is half the
// container), as skins have always been read, with a warning that the rest is passed over; a value
// read otherwise than it writes ("1e2" or "0x20" as an integer, "3,5") or with no number at its
// start takes the element's default and is named in the load report.

#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/LayoutOptions.h"

#include <string>

namespace SkinNumberReadingTests
{
namespace
{

using namespace TessellarTest;

Velto::CoreUtilities::CMemMessageLog& LoadReport()
{
    static Velto::CoreUtilities::CMemMessageLog log;
    return log;
}

// What an element of the skin read, as the skin's elements read their attributes.
struct SProbed
{
    int integer = 0; // "width" as an integer, default -1
    double real = 0; // "flex" as a real, default -1
    float ratio = 0; // the width ratio of its placement, -1 for none
};

SProbed& Probed()
{
    static SProbed probed;
    return probed;
}

bool OnProbe(Velto::AppEngine::CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    Probed().integer = Velto::Containers::GetIntAttribute(attributes, "width", -1);
    Probed().real = Velto::Containers::GetDoubleAttribute(attributes, "flex", -1);
    Velto::Layout::CLayoutOptions options;
    handler.ReadLayoutOptions(&options, attributes);
    Probed().ratio = options.GetRelativeWidth();
    return true;
}

enum class EReading
{
    kInteger, // "width" read as an integer
    kReal,    // "flex" read as a real
    kRatio,   // "width" read as a share of the container
};

struct SCase
{
    EReading reading;
    const char* value;
    double read;       // what the reading gave
    const char* named; // the load report's line for the value, "" when it names none
};

const SCase kCases[] = {
    {EReading::kInteger, "12", 12, ""},
    {EReading::kInteger, "12.5", 12, R"(PROBE: width="12.5": the text after the number is passed over.)"},
    {EReading::kInteger, "7.9", 7, R"(PROBE: width="7.9": the text after the number is passed over.)"},
    {EReading::kInteger, "12px", 12, R"(PROBE: width="12px": the text after the number is passed over.)"},
    {EReading::kInteger, " 12 px", 12, R"(PROBE: width=" 12 px": the text after the number is passed over.)"},
    {EReading::kInteger, "-0.5", 0, R"(PROBE: width="-0.5": the text after the number is passed over.)"},
    {EReading::kInteger, "1e2", -1, R"(PROBE: width="1e2" is not an integer; its default is used.)"},
    {EReading::kInteger, "0x20", -1, R"(PROBE: width="0x20" is not an integer; its default is used.)"},
    {EReading::kInteger, "1,000", -1, R"(PROBE: width="1,000" is not an integer; its default is used.)"},
    {EReading::kInteger, "px", -1, R"(PROBE: width="px" is not an integer; its default is used.)"},
    {EReading::kReal, "2.5", 2.5, ""},
    {EReading::kReal, "2.5px", 2.5, R"(PROBE: flex="2.5px": the text after the number is passed over.)"},
    {EReading::kReal, "0.25e1", 2.5, ""},
    {EReading::kReal, "2,5", -1, R"(PROBE: flex="2,5" is not a number; its default is used.)"},
    {EReading::kRatio, "50%", 0.5, ""},
    {EReading::kRatio, "50%%", 0.5, ""},
    {EReading::kRatio, "50abc%", 0.5, R"(PROBE: width="50abc%": the text after the number is passed over.)"},
    {EReading::kRatio, "%50", -1, R"(PROBE: width="%50" is not an integer; its default is used.)"},
    {EReading::kRatio, "5,0%", -1, R"(PROBE: width="5,0%" is not an integer; its default is used.)"},
};

TEST(SkinNumberReading, NumbersCountAsTheyAreWrittenAndMisreadOnesAreNamed)
{
    Velto::AppEngine::CSkinUIElementRegistry::GetInstance().Register(
        "PROBE", &OnProbe, Velto::AppEngine::ESkinUIElementEnd::kNone);
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.value);
        const char* attribute = c.reading == EReading::kReal ? "flex" : "width";
        const std::string skin = std::string(R"(<SKIN background_color="#203040"><PROBE )") + attribute +
                                 "=\"" + c.value + "\"/></SKIN>";
        CHeadlessSkinScene scene;
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&LoadReport()); };
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
        LoadReport().Clear();
        Probed() = SProbed();
        const bool opened = scene.Open(WriteNestedSkin("number-reading.xml", skin));
        Velto::AppEngine::DisconnectSkinLoadingReports();
        ASSERT_TRUE(opened);
        std::string report;
        for (int i = 0; i < LoadReport().GetEntryCount(); ++i)
            report += std::string(LoadReport().GetEntry(i)->GetText()) + "\n";

        switch (c.reading)
        {
        case EReading::kInteger:
            EXPECT_EQ(Probed().integer, c.read);
            break;
        case EReading::kReal:
            EXPECT_EQ(Probed().real, c.read);
            break;
        case EReading::kRatio:
            EXPECT_FLOAT_EQ(Probed().ratio, static_cast<float>(c.read));
            break;
        }
        if (*c.named != '\0')
        {
            EXPECT_NE(report.find(c.named), std::string::npos) << report;
        }
        else
        {
            EXPECT_EQ(report.find("PROBE: "), std::string::npos) << report;
        }
    }
}

} // namespace
} // namespace SkinNumberReadingTests
