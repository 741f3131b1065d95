#pragma once

// An Xvfb server of our own with the stand-in's X11 bridge started on it, for tests that check
// what really reaches a display (real plug-in editors, for instance). Header-only: link X11 and
// cairo.

#include "platform/appkit/X11Bridge.h"
#include "support/XvfbServer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TessellarTest
{

class CXvfbDisplay : public CXvfbServer
{
public:
    ~CXvfbDisplay() { Stop(); }

    // Empty when the display runs with the bridge on it, else why not.
    std::string Start(const char* screen = "640x480x24")
    {
        AppKitStandIn::CX11Bridge::Stop();
        if (std::string why = CXvfbServer::Start(screen); !why.empty())
            return why;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!AppKitStandIn::CX11Bridge::Start(GetName().c_str()))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return "Xvfb did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    void Stop()
    {
        AppKitStandIn::CX11Bridge::Stop();
        CXvfbServer::Stop();
    }

    // Ends the server under the bridge's feet, as a display that goes away does.
    void KillServer() { CXvfbServer::Stop(SIGKILL); }

    static Display* GetDisplay() { return static_cast<Display*>(AppKitStandIn::CX11Bridge::GetDisplay()); }

    // Lets the server, the bridge and anything else that reacts to pumping run until the
    // condition holds (bounded).
    static bool Settle(const std::function<bool()>& done, const std::function<void()>& pump = {})
    {
        for (int round = 0; round < 400; ++round)
        {
            AppKitStandIn::CX11Bridge::Sync();
            AppKitStandIn::CX11Bridge::Pump();
            if (pump)
                pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The screen as the bridge's connection sees it.
    using CXvfbServer::Screen;
    static std::vector<std::uint32_t> Screen(int& width, int& height) { return Screen(GetDisplay(), width, height); }

    // How many distinct colours the screen shows in a rectangle (in screen coordinates): a window
    // that something drew into shows many, a blank one a few.
    static std::size_t ColoursIn(int left, int top, int width, int height)
    {
        int screenWidth = 0;
        int screenHeight = 0;
        const std::vector<std::uint32_t> screen = Screen(screenWidth, screenHeight);
        std::set<std::uint32_t> colours;
        for (int y = std::max(0, top); y < std::min(screenHeight, top + height); ++y)
            for (int x = std::max(0, left); x < std::min(screenWidth, left + width); ++x)
                colours.insert(screen[static_cast<std::size_t>(y * screenWidth + x)]);
        return colours.size();
    }

    using CXvfbServer::SaveScreenshot;
    static void SaveScreenshot(const char* path) { SaveScreenshot(GetDisplay(), path); }
};

} // namespace TessellarTest
