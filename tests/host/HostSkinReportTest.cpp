// The load report of a preset's own skin, as tessellar-host --gui-png tells it: once, in the run's
// report (the bundle printed every line to the standard error stream as well).

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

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
    const std::string warning = "TEXT: width=\"12px\" is not an integer; its default is used.";
    EXPECT_TRUE(HostTest::Says(run.out, "skin: Warning: ")) << run.out;
    EXPECT_EQ(Occurrences(run.out + run.err, warning), 1) << "out:\n" << run.out << "\nerr:\n" << run.err;
}

} // namespace HostSkinReportTests
