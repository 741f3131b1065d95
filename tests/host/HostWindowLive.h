#pragma once

// The host run with a live window on an Xvfb display of the test's own, as a user runs it: the
// fixture that starts it with a one-slot preset, and what a user does to its windows.

#include "HostTestSettings.h"
#include "host/SoundFile.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace HostWindowTest
{

using HostTest::CHostProcess;
using HostTest::CLaunch;
using HostTest::CScratch;
using HostTest::Says;
using Velto::OfflineHost::CAudioBuffer;

// Asks the window to close as a window manager does when its close button is clicked.
inline void SendClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// A run with a live window on an Xvfb of its own: the one-slot preset in a scratch folder, the
// host started with --gui on that display, and a user at the terminal who presses nothing.
class HostWindowLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = m_server.Start(m_screen); !why.empty())
            GTEST_SKIP() << why;
        m_display = XOpenDisplay(m_server.GetName().c_str());
        ASSERT_NE(m_display, nullptr);
        m_scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"",
                                                         HostTest::SlotRecord(0, HostTest::FixturePath("VST2FixtureEffect"),
                                                                              kFixtureEffectID, 0.25)));
    }
    void TearDown() override
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    void WriteInput(const CAudioBuffer& input)
    {
        std::string error;
        ASSERT_TRUE(WriteSoundFile(m_scratch.File("input.wav").c_str(), input, error)) << error;
    }
    // Renders input.wav into out.wav with --gui and the options, with these entries added to the
    // environment.
    bool Start(CHostProcess& host, std::vector<std::string> options = {}, std::vector<std::string> environment = {})
    {
        CLaunch launch;
        launch.arguments = std::move(options);
        launch.arguments.insert(launch.arguments.begin(), "--gui");
        launch.arguments.insert(launch.arguments.end(), {"input.wav", "out.wav", "preset.xml"});
        launch.where = m_scratch.Path();
        launch.environment = std::move(environment);
        launch.environment.insert(launch.environment.end(), {"DISPLAY=" + m_server.GetName(), "TESSELLAR_HEADLESS"});
        launch.holdInput = true;
        return host.Start(launch);
    }
    // Whether `done` came true within the time, the host still running.
    static bool WaitFor(CHostProcess& host, const std::function<bool()>& done, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && !host.HasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
    bool WaitForLine(CHostProcess& host, const std::string& text, double seconds = 120.0)
    {
        return WaitFor(host, [&] { return Says(host.Result().out, text); }, seconds);
    }
    // The window that shows beside those shown before (a menu opened by a click), 0 when none
    // came within the time.
    Window WaitForMenu(CHostProcess& host, const std::vector<Window>& shown, double seconds = 30.0)
    {
        Window menu = 0;
        WaitFor(
            host,
            [&]
            {
                for (const Window window : TessellarTest::CXvfbServer::TopLevelWindows(m_display, true))
                    if (std::find(shown.begin(), shown.end(), window) == shown.end())
                        menu = window;
                return menu != 0;
            },
            seconds);
        return menu;
    }
    // The shown top-level windows once the render plays (none when it did not come to that).
    std::vector<Window> WaitForPlaying(CHostProcess& host)
    {
        if (!WaitForLine(host, "gui: the render plays in real time"))
            return {};
        return TessellarTest::CXvfbServer::TopLevelWindows(m_display, true);
    }

    const char* m_screen = "1400x800x24";
    TessellarTest::CXvfbServer m_server;
    Display* m_display = nullptr;
    CScratch m_scratch;
};

// A picture for a person to look at, in the tests' build folder.
inline std::string Picture(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// A window titled `title` (shown, unless asked for any): a top-level one, or one a window manager
// framed; 0 when none.
inline Window FindTitled(Display* display, const std::string& title, bool shown = true)
{
    for (const Window top : TessellarTest::CXvfbServer::TopLevelWindows(display, shown))
    {
        std::vector<Window> candidates = {top};
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, top, &root, &parent, &children, &count) != 0 && children != nullptr)
            candidates.insert(candidates.end(), children, children + count);
        if (children != nullptr)
            XFree(children);
        for (const Window candidate : candidates)
        {
            char* name = nullptr;
            const bool named = XFetchName(display, candidate, &name) != 0 && name != nullptr && title == name;
            if (name != nullptr)
                XFree(name);
            if (named)
                return candidate;
        }
    }
    return 0;
}


} // namespace HostWindowTest
