// A slot's editor on a real display: a real plug-in's own editor opens in the slot's editor window
// at the remembered position (or centred when none is stored), drawing inside it either way, is
// reused, follows the slot's name and closes with the slot.

#include "SlotTestSupport.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "audio/vsthost/VSTEditorAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "support/NamedDisplayFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace SlotTest
{
namespace
{

using TessellarTest::CXvfbDisplay;

constexpr const char* kRealPlugin = "/usr/lib/vst/3BandEQ-vst.so";

// The fewest distinct colours any quarter of the screen's rectangle shows.
std::size_t FewestColoursInAQuarter(const Core::C2DRectangle& area)
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> screen = CXvfbDisplay::Screen(width, height);
    const int halfWidth = area.GetWidth() / 2;
    const int halfHeight = area.GetHeight() / 2;
    std::size_t fewest = SIZE_MAX;
    for (const int left : {area.GetX(), area.GetX() + halfWidth})
        for (const int top : {area.GetY(), area.GetY() + halfHeight})
        {
            std::set<std::uint32_t> colours;
            for (int y = std::max(0, top); y < std::min(height, top + halfHeight); ++y)
                for (int x = std::max(0, left); x < std::min(width, left + halfWidth); ++x)
                    colours.insert(screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(x)]);
            fewest = std::min(fewest, colours.size());
        }
    return fewest;
}

} // namespace

class SlotEditorOnDisplay : public TessellarTest::CNamedDisplayFixture
{
protected:
    void SetUp() override
    {
        CNamedDisplayFixture::SetUp();
        if (IsSkipped())
            return;
        // Mesa's software driver keeps records in globals of its own and would be unloaded with
        // the plug-in's display connection; held loaded, LeakSanitizer still sees them.
        for (const char* driver : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(driver, RTLD_NOW | RTLD_NODELETE);
    }
};

// The slot in a host window on the display.
struct CDisplayedSlot
{
    CDisplayedSlot() : host(log, "host", Graphics::CColor(40, 40, 40)), hostWindow(log)
    {
        FillModel(model, 0);
        hostWindow.SetPosition(Core::C2DPoint(20, 20));
        hostWindow.SetSize(Core::C2DSize(240, 160));
        hostWindow.SetTitle("Host");
        hostWindow.Create(nullptr);
        host.SetSize(Core::C2DSize(240, 160));
        host.Create(hostWindow);
        hostWindow.SetVisible(true);
        model.AddWidget(host);
        ConfigureSlot(action.GetAttributes(), 0);
        model.invoker.SetInvokerThread(true);
        EXPECT_TRUE(action.Connect(model));
    }
    ~CDisplayedSlot() { action.Disconnect(); }
    template <class T> T* Find(const std::string& id)
    {
        return static_cast<T*>(model.FindObject(id.c_str())->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    }
    DataModel::ICaptureParam& Param(const char* id) { return *Find<DataModel::ICaptureParam>(id); }
    void Load(Audio::Plugin::IAudioPlugin* plugin)
    {
        Find<DataModel::ICaptureCustomProperty>("dsp.input_property3")->SetValue(*MakeSlotValue(plugin));
    }
    CPluginEditorWindow* Window() { return action.GetEditorWindow(); }
    // The editor's area on the screen.
    Core::C2DRectangle EditorArea()
    {
        GUI::CWidgetBase* content = Window()->GetContentWidget();
        return Core::C2DRectangle(content->GetScreenPosition(), content->GetSize());
    }
    // Whether the plug-in's drawing reaches the screen over the whole of the editor's area: every
    // quarter of it shows many colours (a blank window shows one, and a plug-in window lying
    // elsewhere may still cover a corner). It draws from the idle calls of the window's fit timer,
    // once its window is exposed.
    bool EditorDrawnInPlace()
    {
        const Core::C2DRectangle area = EditorArea();
        return CXvfbDisplay::Settle([&] { return FewestColoursInAQuarter(area) > 32; }, [&] { Pump(); });
    }
    // Where the X11 window the plug-in draws into lies on the screen (an empty rectangle when none).
    Core::C2DRectangle PluginWindowArea(Audio::Plugin::IAudioPlugin& plugin)
    {
        auto* adapter = dynamic_cast<Audio::VSTHost::CVSTEditorAdapter*>(plugin.GetEditor());
        const ::Window drawn =
            adapter != nullptr ? AppKitStandIn::CX11Bridge::GetXWindow(adapter->GetEditorWindow()) : 0;
        XWindowAttributes a;
        if (drawn == 0 || !XGetWindowAttributes(CXvfbDisplay::GetDisplay(), drawn, &a))
            return {};
        // On the screen: the plug-in's window lies inside the editor window's.
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(CXvfbDisplay::GetDisplay(), drawn, DefaultRootWindow(CXvfbDisplay::GetDisplay()), 0, 0,
                              &x, &y, &child);
        return Core::C2DRectangle(Core::C2DPoint(x, y), Core::C2DSize(a.width, a.height));
    }
    // Runs the main thread's run loop (the window's 50 ms fit timer among it) and draws.
    void Pump()
    {
        while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
        {
        }
        if (Window() != nullptr && Window()->GetHandle() != nullptr)
        {
            Window()->OnFitTimer();
            Window()->GetHandle()->displayIfNeeded();
        }
    }

    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    TessellarTest::CTestWidget host;
    TessellarTest::CTestFrameWindow hostWindow;
    CFakeModel model;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
};

TEST_F(SlotEditorOnDisplay, ARealPluginsEditorOpensAtItsPlaceIsReusedAndClosesWithTheSlot)
{
    if (::access(kRealPlugin, R_OK) != 0)
        GTEST_SKIP() << "real VST 2 plug-in " << kRealPlugin << " missing: install Debian's dpf-plugins-vst";
    CDisplayedSlot slot;
    Audio::Plugin::IAudioPlugin* plugin = Audio::VSTHost::LoadVSTPlugin(kRealPlugin, 0);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->GetEditor(), nullptr);
    slot.Load(plugin);

    // No stored position: the window is centred.
    slot.Param("slot.show_editor").SetValue(1.0);
    ASSERT_NE(slot.Window(), nullptr);
    CPluginEditorWindow* window = slot.Window();
    ASSERT_TRUE(window->IsCreated());
    const Core::C2DSize frame = window->GetSize();
    const Core::C2DPoint centred = window->GetPosition();
    EXPECT_NEAR(centred.GetX() + frame.GetWidth() / 2, 400, 2) << "centred across the screen";
    const std::string name = plugin->GetProductInfo()->GetName();
    EXPECT_EQ(std::string(window->GetTitle()), "Slot 3: " + name);
    // Centred after the editor opened in it: the plug-in's window follows, not left where the
    // window was made.
    const Core::C2DRectangle firstArea = slot.EditorArea();
    const Core::C2DRectangle drawnArea = slot.PluginWindowArea(*plugin);
    EXPECT_EQ(drawnArea, firstArea) << "the plug-in draws at " << drawnArea.GetX() << "," << drawnArea.GetY()
                                    << ", the editor's area is at " << firstArea.GetX() << ","
                                    << firstArea.GetY();
    EXPECT_TRUE(slot.EditorDrawnInPlace()) << "the first editor's pixels did not fill its window";
    CXvfbDisplay::SaveScreenshot(TessellarTest::BuildOutputPath("slot_editor_real_first.png").c_str());

    // Closing and showing again at a remembered place reuses the same window object.
    slot.Param("slot.show_editor").SetValue(0.0);
    EXPECT_FALSE(window->IsCreated());
    slot.Param("slot.editor_x").SetValue(300.0);
    slot.Param("slot.editor_y").SetValue(150.0);
    slot.Find<DataModel::ICaptureString>("slot.custom_name")->SetValue("Lows");
    slot.Param("slot.show_editor").SetValue(1.0);
    ASSERT_EQ(slot.Window(), window);
    ASSERT_TRUE(window->IsCreated());
    EXPECT_EQ(window->GetPosition(), Core::C2DPoint(300, 150));
    EXPECT_EQ(std::string(window->GetTitle()), "Slot 3: Lows / " + name) << "the title follows the slot";
    const Window xWindow = AppKitStandIn::CX11Bridge::GetXWindow(window->GetHandle());
    ASSERT_NE(xWindow, 0u);

    const Core::C2DRectangle area = slot.EditorArea();
    EXPECT_GT(area.GetWidth(), 100);
    EXPECT_EQ(area.GetSize(), plugin->GetEditor()->GetSize()) << "the window's content is the open editor's size";
    EXPECT_TRUE(slot.EditorDrawnInPlace()) << "the editor's pixels did not reach the screen";
    CXvfbDisplay::SaveScreenshot(TessellarTest::BuildOutputPath("slot_editor_real.png").c_str());

    // Emptying the slot closes the editor and the window.
    slot.Find<DataModel::ICaptureCustomProperty>("dsp.input_property3")
        ->SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_EQ(slot.Window(), nullptr);
    EXPECT_EQ(AppKitStandIn::CX11Bridge::GetXWindow(slot.hostWindow.GetHandle()) != 0u, true);
    EXPECT_EQ(slot.Param("slot.show_editor").GetValue(), 0.0);
    EXPECT_EQ(slot.Param("slot.editor_x").GetValue(), CLoadAudioPluginAction::kUnsetPosition);
}

} // namespace SlotTest
