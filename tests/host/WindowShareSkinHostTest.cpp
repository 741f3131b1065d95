// The windows of several inserts on the host's one main thread, as a host shows them headless: the
// skins of the thread are bounded together, each to a fair part, so that two inserts whose scripts
// spin do not hold the thread for their own share each, while sixteen inserts each with a light
// timer go on undisturbed.

#include "HostTestSettings.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace window_share_skin_host
{

using namespace Velto::OfflineHost;
using HostTest::CScratch;
using HostTest::Says;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// `count` inserts, each holding a preset whose own skin is a copy of `skin` (skin0.xml, skin1.xml,
// ... with `script` beside each as main.as), their views open, served by turns for `seconds` of the
// wall clock. The bundle's report of its skins is one for all its inserts.
struct SServed
{
    std::string report;         // the lines the bundle reported about their skins
    std::vector<double> ticks;  // each skin's "ticks" parameter at the end
    double threadSeconds = 0.0; // what serving the windows took of the thread
};

SServed Serve(int count, const std::string& skin, const std::string& script, double seconds)
{
    SServed served;
    CScratch scratch;
    setenv("TESSELLAR_HEADLESS", "1", 1);
    {
        CProToolsSession session;
        std::string error;
        if (!session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", HostTest::kRate, 32, error))
        {
            ADD_FAILURE() << error;
            unsetenv("TESSELLAR_HEADLESS");
            return served;
        }
        std::vector<std::unique_ptr<CInsertView>> views;
        for (int i = 0; i < count; ++i)
        {
            const std::string folder = scratch.File("skin" + std::to_string(i));
            std::filesystem::create_directories(folder);
            scratch.Write("skin" + std::to_string(i) + "/main.as", script);
            const std::string path = scratch.Write("skin" + std::to_string(i) + "/skin" + std::to_string(i) + ".xml", skin);
            const std::string preset = "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
                                       "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" "
                                       "skinFile=\"" + path + "\" changedSincePresetLoaded=\"0\"/></Preset>";
            const int insert = session.Insert(2, 2, error);
            if (insert < 0 || !session.SetState(insert, preset))
            {
                ADD_FAILURE() << "insert " << i << ": " << error;
                break;
            }
            views.push_back(std::make_unique<CInsertView>(session, insert));
            EXPECT_TRUE(views.back()->Open(error)) << error;
        }
        const double before = ThreadSeconds();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            for (const auto& view : views)
                view->Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        served.threadSeconds = ThreadSeconds() - before;
        if (!views.empty())
        {
            // The bundle's lines about these skins (other sessions of the process had skins of
            // their own folders).
            std::string report;
            views.front()->Capture("", report, error);
            std::size_t start = 0;
            while (start < report.size())
            {
                const std::size_t end = std::min(report.find('\n', start), report.size());
                const std::string line = report.substr(start, end - start);
                if (Says(line, scratch.Path()))
                    served.report += line + "\n";
                start = end + 1;
            }
        }
        for (const auto& view : views)
        {
            std::string text;
            double value = -1.0;
            view->ReadObject("ticks", text, value);
            served.ticks.push_back(value);
            view->Close();
        }
    }
    unsetenv("TESSELLAR_HEADLESS");
    return served;
}

// The lines of the report that say insert `i`'s skin was stopped.
std::size_t StopsOf(const std::string& report, int i)
{
    const std::string skin = "/skin" + std::to_string(i) + ".xml";
    std::size_t count = 0;
    for (std::size_t at = report.find("Error: Script stopped: "); at != std::string::npos;
         at = report.find("Error: Script stopped: ", at + 1))
    {
        const std::size_t end = std::min(report.find('\n', at), report.size());
        if (Says(report.substr(at, end - at), skin))
            ++count;
    }
    return count;
}

// The bundle keeps what its skins reported for as long as the process has it, for every later
// test of the process to read: each case runs in a process of its own.
template <class FBody> void InFreshProcess(FBody body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A skin whose 50 ms timer runs the script's Tick(), which counts its ticks in "ticks".
std::string Skin()
{
    return R"(<SKIN width="120" height="40" background_color="#203040"><MODEL><SCRIPT src="main.as"/>)"
           R"(<PARAM id="ticks" min="0" max="1000000" exposed="true"/><TIMER id="tick" refresh_time_ms="50"/>)"
           R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Tick();"/></MODEL>)"
           R"(<PARAM_TEXT param_id="ticks" width="120" height="40"/></SKIN>)";
}

// Two inserts whose timers spin: each is stopped, one at least at its part of what the window's
// skins may take together (the other may be stopped at its share or its time budget, whichever
// comes first while it was alone), so that the two hold the thread for about three seconds rather
// than four.
TEST(WindowShareSkinHost, TwoSpinningInsertsAreBoundedTogether)
{
    InFreshProcess(
        []
        {
            const SServed served =
                Serve(2, Skin(), "int n = 0;\nvoid Tick() { ticks = ticks + 1; while (true) { n++; } }\n", 9.0);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(StopsOf(served.report, i), 1u) << i << "\n" << served.report;
            EXPECT_TRUE(Says(served.report, "Error: Script stopped: the window's skins took more than 2000 ms of its "
                                            "time in 4000 ms, and this skin more than its part"))
                << served.report;
            EXPECT_LT(served.threadSeconds, 3.7) << "each stopped at its own two seconds holds the thread for four";
        });
}

// Sixteen inserts, each with a timer that does a little work twenty times a second: none is
// stopped or slowed, and every one's timer keeps ticking.
TEST(WindowShareSkinHost, SixteenInsertsEachWithATimerGoOn)
{
    InFreshProcess(
        []
        {
            const SServed served = Serve(
                16, Skin(), "int n = 0;\nvoid Tick() { ticks = ticks + 1; for (int i = 0; i < 2000; i++) { n++; } }\n",
                6.0);
            EXPECT_FALSE(Says(served.report, "stopped")) << served.report;
            EXPECT_FALSE(Says(served.report, "slowed")) << served.report;
            ASSERT_EQ(served.ticks.size(), 16u);
            // Twenty ticks a second for six seconds, however loaded the machine: at least a few dozen.
            for (std::size_t i = 0; i < served.ticks.size(); ++i)
                EXPECT_GT(served.ticks[i], 30.0) << i;
        });
}

} // namespace window_share_skin_host
