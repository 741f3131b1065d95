// Skins refused for what they would cost or where they would read: each is refused with its
// reasons in the skin's load report, the file and line named where they are known.

#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "RefusedSkinCases.h"
#include "core/ManualTimeSource.h"

#include <filesystem>
#include <string>

using namespace TessellarTest;

namespace SkinRefusalsTest
{

namespace fs = std::filesystem;

TEST(SkinRefusals, EveryRefusalReachesTheLoadReportWithItsReason)
{
    // The skins' loads take no time on a clock that does not move: each is refused for what it
    // costs, not first for the time a slow build takes to build half a million elements.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scopedClock(clock);
    for (const RefusedSkins::SRefusedSkin& c : RefusedSkins::Cases())
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = ProcessTempPath("refused-skin");
        const fs::path outside = ProcessTempPath("refused-skin-outside");
        fs::remove_all(folder);
        fs::remove_all(outside);
        fs::create_directories(folder);
        fs::create_directories(outside);
        std::ofstream(outside / "other.xml") << "<SKIN/>";
        ASSERT_TRUE(RefusedSkins::WriteFiles(c, folder));
        std::ofstream(folder / "main.xml", std::ios::binary) << c.skin(outside.string());
        {
            ReportCapture reports;
            CHeadlessSkinScene scene;
            scene.Open((folder / "main.xml").string());
            std::string all;
            for (const std::string& report : Reports())
                all += report + "\n";
            for (const std::string& reason : c.reasons)
            {
                const std::string expected = RefusedSkins::ForSkin(reason, "main.xml");
                EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all.substr(0, 4000);
            }
        }
        fs::remove_all(folder);
        fs::remove_all(outside);
    }
}

} // namespace SkinRefusalsTest
