// The audio I/O window on a real display: what the user sees of a map with two routed inputs and
// four routed outputs, one of them on a channel the lists do not offer.

#include "SlotTestSupport.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "gui/mac/WidgetAdapter.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "support/NamedDisplayFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace SlotTest
{

using AudioIOWindowOnDisplay = TessellarTest::CNamedDisplayFixture;

TEST_F(AudioIOWindowOnDisplay, TheWindowShowsItsCountsAndChannelRows)
{
    TessellarTest::CPoolScope pool;
    Audio::PluginHost::Test::CFakeProcessor processor(4, 4);
    Audio::DSP::CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetOutputsCount(4);
    map.SetOutputMap(3, 9);
    CAudioPluginIOWindow window(map, &processor, 8, 8);
    window.SetTitle("Fake Plug-in Audio I/O");
    ASSERT_TRUE(window.Create(static_cast<NSWindow*>(nullptr)));
    GUI::CenterWindowOnScreen(window);
    window.SetVisible(true);
    window.BringToFront();
    ASSERT_NE(AppKitStandIn::CX11Bridge::GetXWindow(window.GetHandle()), 0u);

    const Core::C2DPoint at = window.GetPosition();
    const Core::C2DSize size = window.GetSize();
    EXPECT_GT(size.GetWidth(), 2 * 140) << "two columns of pin rows";
    EXPECT_LT(size.GetHeight(), 600);
    EXPECT_TRUE(TessellarTest::CXvfbDisplay::Settle(
        [&] { return TessellarTest::CXvfbDisplay::ColoursIn(at.GetX(), at.GetY(), size.GetWidth(), size.GetHeight()) > 16; },
        [&]
        {
            while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
            {
            }
            window.GetHandle()->displayIfNeeded();
        }))
        << "the window's pixels did not reach the screen";
    TessellarTest::CXvfbDisplay::SaveScreenshot(TessellarTest::BuildOutputPath("audio_io_window.png").c_str());
    window.Destroy();
}

} // namespace SlotTest
