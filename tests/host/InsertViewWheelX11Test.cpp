// The insert's live window (tessellar-host --gui on an Xvfb of the test's own) under the buttons
// of a mouse that are no clicks: a wheel tilted sideways (X buttons 6 and 7, as a touchpad's
// sideways swipe sends them too) and the side buttons (8 and 9), pressed as a user's hand presses
// them (XTest) over the factory skin's Power and Solo check boxes, its sliders, a slot, and the
// next-preset button. They change nothing: no menu opens, and the checks that restore the state
// after the render find it as the preset gave it. A left click where they were pressed does change
// it, so that the input is known to reach the window.

#include "HostTestSettings.h"
#include "host/SoundFile.h"
#include "support/X11User.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace InsertViewWheelTests
{

using namespace Velto::OfflineHost;
using HostTest::CHostProcess;
using HostTest::CLaunch;
using HostTest::CScratch;
using HostTest::Says;

// Where the factory skin's controls lie in the window.
struct STarget
{
    const char* what;
    int x;
    int y;
};
constexpr STarget kTargets[] = {
    {"row 1's Power", 61, 221}, {"row 1's Solo", 111, 221}, {"row 1's Pre Gain slider, off its thumb", 200, 221},
    {"the Mix slider, off its thumb", 890, 58}, {"the In Gain slider, off its thumb", 950, 89},
    {"the first slot", 358, 221}, {"the next preset button", 464, 85},
};

class InsertViewWheel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = m_server.Start("1400x800x24"); !why.empty())
            GTEST_SKIP() << why;
        m_user = std::make_unique<TessellarTest::CX11User>(m_server.GetName());
        ASSERT_NE(m_user->Get(), nullptr);
        std::string error;
        ASSERT_TRUE(WriteSoundFile(m_scratch.File("input.wav").c_str(), HostTest::Ramp(2, 30.0), error)) << error;
        m_scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"", ""));
    }

    bool Start(CHostProcess& host)
    {
        CLaunch launch;
        launch.arguments = {"--gui", "--check", "input.wav", "out.wav", "preset.xml"};
        launch.where = m_scratch.Path();
        launch.environment = {"DISPLAY=" + m_server.GetName(), "TESSELLAR_HEADLESS", "HOME=" + m_scratch.Path(),
                              "CFFIXED_USER_HOME=" + m_scratch.Path()};
        launch.holdInput = true;
        return host.Start(launch);
    }
    static bool WaitFor(CHostProcess& host, const std::function<bool()>& done, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && !host.HasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
    std::vector<Window> Shown() const { return TessellarTest::CX11User::MappedTopLevels(m_user->Get()); }

    TessellarTest::CXvfbServer m_server;
    std::unique_ptr<TessellarTest::CX11User> m_user;
    CScratch m_scratch;
};

TEST_F(InsertViewWheel, SidewaysWheelAndSideButtonsOverTheControlsChangeNothing)
{
    Display* display = m_user->Get();
    ASSERT_GE(XGetPointerMapping(display, nullptr, 0), 9) << "the display's pointer has no button 9";
    for (const bool click : {false, true})
    {
        SCOPED_TRACE(click ? "then a left click" : "those buttons alone");
        CHostProcess host;
        ASSERT_TRUE(Start(host));
        ASSERT_TRUE(WaitFor(host, [&] { return Says(host.Result().out, "gui: the render plays in real time"); }, 120.0))
            << host.Result().out << host.Result().err;
        const std::vector<Window> shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        m_user->Geometry(shown.front(), left, top, width, height);
        for (const STarget& target : kTargets)
        {
            for (const unsigned int button : {6u, 7u, 8u, 9u})
            {
                // The hand rests between presses: presses close in time count up as double clicks.
                m_user->ClickAt(left + target.x, top + target.y, button);
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // A menu would hold the window's thread (and stand in the screen): it would show within
            // this time on any machine, and the test fails when it did.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(Shown(), shown) << "a window opened over " << target.what;
        }
        if (click)
            m_user->ClickAt(left + kTargets[0].x, top + kTargets[0].y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TessellarTest::CXvfbServer::SaveScreenshot(
            display, (std::string(TESSELLAR_FIXTURES_DIR) + "/../host_side_buttons.png").c_str());
        ASSERT_FALSE(host.HasEnded()) << "the render ended before the buttons were all pressed";
        // Closed, the window leaves the rest of the render to be made at once; the checks follow.
        m_user->AskToClose(shown.front());
        ASSERT_TRUE(host.Wait(180.0));
        const HostTest::CRun run = host.Result();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Says(run.out, "checks: left out, as the insert's state changed during the render"), click)
            << run.out;
        EXPECT_EQ(Says(run.out, "second insert, restored from the chunk: state compares equal"), !click) << run.out;
    }
}

} // namespace InsertViewWheelTests
