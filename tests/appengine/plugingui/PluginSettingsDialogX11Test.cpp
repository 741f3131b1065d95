// The settings window on a real display: its General page and its CC table as the user sees them.
// The pictures are left in the tests' build folder for a person to look at.

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "appengine/plugingui/ControlSetupDialog.h"
#include "appengine/plugingui/PluginSettingsDialog.h"
#include "datamodel/CaptureText.h"
#include "datamodel/Value.h"
#include "platform/appkit/NSWindow.h"
#include "support/GoldenImage.h"
#include "support/XvfbFixture.h"

#include <filesystem>

namespace PluginSettingsDialogX11Tests
{
namespace
{

using namespace TessellarTest;
using namespace Velto;
using Audio::Plugin::CPluginSettingsDialog;
using Audio::Plugin::TControlParamsView;

class PluginSettingsOnDisplay : public CXvfbFixture
{
};

// Puts the picture next to the fixtures folder, in its parent. Joining the parts as a path adds
// the separator.
std::string Picture(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// The whole window as it drew itself (the test screen is smaller than the window).
void SaveWindow(GUI::CWindowBase& dialog, const char* name)
{
    NSWindow* window = dialog.GetHandle();
    // Carries out drawing that is still pending, so the saved picture shows the current page
    // without waiting for the event loop.
    window->displayIfNeeded();
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window->standInPixels(&width, &height);
    // A fatal check, as the pixels are read right after it. It returns from this helper alone, and
    // the calling test goes on.
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(WritePng(CopyPixels(pixels, width, height, width), Picture(name)));
}

TEST_F(PluginSettingsOnDisplay, TheGeneralPageAndTheCCTableReachTheScreen)
{
    // The pool is drained at the end, after the inner block has destroyed the dialog, so that what
    // the window autoreleased is let go last.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Audio::Plugin::CMIDICCMessage message;
    DataModel::CCaptureText skinPath("/usr/share/tessellar/Skins/default.xml");
    CSettingsParams inputParams(12);
    CSettingsList inputSettings(12);
    CSettingsParams outputParams(2);
    CSettingsList outputSettings(2);
    // Gives the rows visibly different contents: channels run 1 to 4 and start over, numbers go
    // from 20 to 31, and MIDI is off in rows 0, 3, 6 and 9.
    for (int i = 0; i < 12; ++i)
    {
        inputSettings.GetAt(i).SetChannel(1 + i % 4);
        inputSettings.GetAt(i).SetNumber(20 + i);
        inputSettings.GetAt(i).SetMin(-24.0);
        inputSettings.GetAt(i).SetMax(24.0);
        inputSettings.GetAt(i).SetMIDIEnabled(i % 3 != 0);
    }
    TControlParamsView<DataModel::ICaptureParam> inputs(&inputParams);
    TControlParamsView<DataModel::ICaptureParam> outputs(&outputParams);
    CCountedFlag useGlobalSkin(false);
    CCountedFlag useGlobalInputs(false);
    // On, so the picture of the output page shows a disabled table, in contrast to the enabled
    // input page.
    CCountedFlag useGlobalOutputs(true);
    {
        // A null refresh rate together with the three flags selects the preset form of the window.
        CPluginSettingsDialog dialog(message, skinPath, inputs, inputSettings, outputs, outputSettings, nullptr,
                                     &useGlobalSkin, &useGlobalInputs, &useGlobalOutputs);
        // Hidden until it has been created, titled and moved, so that it first appears in its
        // final place.
        dialog.SetVisible(false);
        NSWindow* noParent = nullptr;
        ASSERT_TRUE(dialog.Create(noParent));
        dialog.SetTitle("Tessellar Current Preset Settings");
        dialog.SetPosition(Core::C2DPoint(20, 20));
        dialog.SetVisible(true);
        const Core::C2DRectangle client = dialog.GetClientRect();
        EXPECT_GE(client.GetWidth(), CPluginSettingsDialog::kTabViewSize.GetWidth());
        EXPECT_GE(client.GetHeight(), CPluginSettingsDialog::kTabViewSize.GetHeight() + 24);
        // Somewhere inside the page, the control background is drawn (not the black screen).
        const int x = client.GetX() + 100;
        const int y = client.GetY() + 100;
        // Reaching the display takes some time, so the pixel is polled and not read once.
        EXPECT_TRUE(Settle([&] { return ScreenPixel(x, y) != 0x000000u; })) << "the window reached the screen";
        SaveScreenshot(Picture("plugin_settings_screen.png").c_str());
        SaveWindow(dialog, "plugin_settings_general.png");

        dialog.SelectTab(1);
        // The pixel was already coloured by the General page, so it cannot show the switch by
        // itself; the tab index is checked with it.
        EXPECT_TRUE(Settle([&] { return dialog.GetTabs().GetCurrentTab() == 1 && ScreenPixel(x, y) != 0x000000u; }));
        // One more turn so the new page is drawn whole.
        int rounds = 0;
        // The condition is false ten times and true on the eleventh call, so it is used here just
        // to let the event loop turn a few times.
        Settle([&] { return ++rounds > 10; });
        SaveWindow(dialog, "plugin_settings_control_input.png");
        dialog.SelectTab(2);
        // No waiting is needed for this picture: it comes from the window's own pixels after its
        // pending drawing, not from the screen.
        SaveWindow(dialog, "plugin_settings_control_output.png");
        dialog.Destroy();
    }
    pool->drain();
}

TEST_F(PluginSettingsOnDisplay, TheControlSetupWindowFitsItsRow)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    // A capture source that does nothing and reports that it is not capturing. Both getters return
    // the same event, which is mutable because they are const.
    struct SNoCapture final : Core::ICapture
    {
        void StartCapture() override {}
        void StopCapture() override {}
        Core::IEventProvider& GetCaptureStartedEvent() const override { return event; }
        Core::IEventProvider& GetCaptureEndedEvent() const override { return event; }
        bool IsCapturing() const override { return false; }
        mutable Core::CEventProvider event;
    } capture;
    Audio::Plugin::CMIDICCSetting setting;
    setting.SetChannel(3);
    setting.SetNumber(74);
    setting.SetMIDIEnabled(true);
    // The setting's range of -12 to 6 lies inside the parameter's -24 to 24, so both ends can be
    // shown as they are.
    setting.SetMin(-12.0);
    setting.SetMax(6.0);
    Audio::Plugin::CMIDICCMessage message;
    DataModel::Objects::CParamInfo info(DataModel::Objects::kParamTypeReal, -24.0, 24.0, 0.0, "Drive", "dB");
    {
        Audio::Plugin::CGUIControlSetupDialog dialog(setting, message, &info, capture, true);
        dialog.SetVisible(false);
        NSWindow* noParent = nullptr;
        ASSERT_TRUE(dialog.Create(noParent));
        dialog.SetPosition(Core::C2DPoint(20, 20));
        dialog.SetVisible(true);
        const Core::C2DRectangle client = dialog.GetClientRect();
        // These are bounds and not exact sizes: wide enough for a table row, yet low enough to
        // show that the window shrank to one row.
        EXPECT_GT(client.GetWidth(), 400) << "the window takes the table's size";
        EXPECT_LT(client.GetHeight(), 150);
        EXPECT_TRUE(Settle([&] { return ScreenPixel(client.GetX() + 20, client.GetY() + 20) != 0x000000u; }));
        SaveWindow(dialog, "plugin_control_setup.png");
        {
            // The native widgets are clipped to the background: it must reach the window's edges,
            // margins included, or the last column and the row are cut off.
            NSWindow* window = dialog.GetHandle();
            int width = 0;
            int height = 0;
            const std::uint32_t* pixels = window->standInPixels(&width, &height);
            ASSERT_NE(pixels, nullptr);
            // Rows follow each other without padding, so a pixel is found at y times the width
            // plus x. The mask drops the top byte and leaves the colour to compare.
            const auto at = [&](int x, int y) { return pixels[y * width + x] & 0xFFFFFF; };
            // Compares points three pixels in from opposite corners. A background that stopped
            // short would leave another colour at the bottom right.
            EXPECT_EQ(at(width - 3, height - 3), at(3, 3)) << "the bottom right margin has the background's colour";
        }
        dialog.Destroy();
    }
    pool->drain();
}

} // namespace
} // namespace PluginSettingsDialogX11Tests
