// A hostile factory skin through the program a user runs: at every tick of a timer its scripts
// double a string of the skin 24 times, and at every tick of a slower one make a curve of the skin
// 24 times from a formula over itself (which doubles it). A timer whose script takes longer than
// its period keeps the host from ever finishing, whatever the script does: the curve's timer
// leaves its script, which measures what it assigns, time to spare.
// What the scripts put into the skin's objects is bounded and charged to the skin's memory budget:
// each tick's script ends with the budget's message, the host stays small, draws the window and
// writes the render.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Named: the unity batch of the host tests holds other files' helpers of the same names.
namespace ModelGrowthSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::Says;

constexpr const char* kSkin = R"~(<SKIN width="240" height="80" background_color="#203040"><MODEL>
<STRING id="s" default="ab" exposed="true"/>
<CURVE id="c" exposed="true"/>
<FORMULA_CURVE id="twice" formula="c(x) + c(x)" exposed="true"/>
<TIMER id="tick" refresh_time_ms="10"/>
<TIMER id="slow" refresh_time_ms="100"/>
<ACTION_TRIGGER event_id="tick.elapsed" script="for (int i = 0; i &lt; 24; i++) s += s;"/>
<ACTION_TRIGGER event_id="slow.elapsed" script="for (int i = 0; i &lt; 24; i++) c = twice;"/>
</MODEL><TEXT value="grown" width="200" height="20"/></SKIN>)~";

TEST(ModelGrowthSkinHost, WhatScriptsGrowInTheSkinsObjectsStaysWithinTheBudget)
{
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), kSkin);
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error))
        << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));

    HostTest::CLaunch launch;
    launch.arguments = {
        "--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav",
        "preset.xml"};
    launch.where = scratch.Path();
    // Under the sanitizer, a host that grew past the bound ends before it takes the machine's memory.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    launch.environment = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                          (sanitizer != nullptr && sanitizer[0] != '\0' ? ":" : "") +
                          "hard_rss_limit_mb=3072"};
    const HostTest::CRun run = HostTest::Run(launch);
    const std::string said = run.out + run.err;

    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_GE(run.status, 0) << said;
    EXPECT_LE(run.status, 1) << said;
    EXPECT_TRUE(Says(said, "Exception: Script exceeded its memory budget")) << said;
    EXPECT_FALSE(Says(said, "hard rss limit exhausted")) << said;
    EXPECT_TRUE(fs::exists(scratch.File("window.png")));
    EXPECT_TRUE(fs::exists(scratch.File("output.wav")));
    // The largest program this test ran, the host, in KiB.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 2L << 20) << "KiB";
}

} // namespace ModelGrowthSkinHostTest
