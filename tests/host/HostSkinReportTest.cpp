// The load report of a preset's own skin, as tessellar-host --gui-png tells it: once, in the run's
// report (the bundle printed every line to the standard error stream as well); and the reasons of
// a factory skin that was refused, which leaves the insert without a view.

#include "HostTestSettings.h"
#include "appengine/ui/RefusedSkinCases.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace HostSkinReportTests
{

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(HostSkinReport, TheLoadReportIsPrintedOnce)
{
    HostTest::CScratch scratch;
    std::string error;
    ASSERT_TRUE(
        Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.05), error))
        << error;
    const std::string skin = scratch.Write("own.xml", R"(<SKIN background_color="#203040" margin="4">
  <TEXT value="Own" width="12px" height="20"/></SKIN>)");
    scratch.Write("preset.xml",
                  "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
                  "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
                      skin + "\" changedSincePresetLoaded=\"0\"/></Preset>");
    const HostTest::CRun run = HostTest::RunHost(
        {"--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"}, scratch.Path());
    const std::string warning = "TEXT: width=\"12px\": the text after the number is passed over.";
    EXPECT_TRUE(HostTest::Says(run.out, "skin: Warning: ")) << run.out;
    EXPECT_EQ(Occurrences(run.out + run.err, warning), 1) << "out:\n" << run.out << "\nerr:\n" << run.err;
}


TEST(HostSkinReport, ARefusedFactorySkinIsReportedWithItsReasons)
{
    for (const RefusedSkins::SRefusedSkin& c : RefusedSkins::Cases())
    {
        SCOPED_TRACE(c.name);
        HostTest::CScratch scratch;
        std::filesystem::create_directories(scratch.File("outside"));
        scratch.Write("outside/other.xml", "<SKIN/>");
        const std::filesystem::path skins = HostTest::MakeBundleWithSkin(scratch.File("bundles"), c.skin(scratch.File("outside")));
        ASSERT_TRUE(RefusedSkins::WriteFiles(c, skins));
        std::string error;
        ASSERT_TRUE(
            Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.05), error))
            << error;
        scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"", ""));
        const HostTest::CRun run = HostTest::RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                                     "input.wav", "output.wav", "preset.xml"},
                                                    scratch.Path());
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.signal, 0) << said.substr(0, 4000);
        EXPECT_EQ(run.status, 1) << said.substr(0, 4000);
        for (const std::string& reason : c.reasons)
        {
            const std::string expected = RefusedSkins::ForSkin(reason, "default.xml");
            EXPECT_TRUE(HostTest::Says(said, expected)) << expected << "\n" << said.substr(0, 4000);
        }
    }
}

} // namespace HostSkinReportTests
