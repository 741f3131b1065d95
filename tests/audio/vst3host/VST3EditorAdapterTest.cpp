#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "VST3HostTestSupport.h"
#include "audio/vst3host/VST3EditorAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbDisplay.h"

using namespace TessellarTest;
using Velto::Audio::VST3Host::CVST3EditorAdapter;
using Velto::Core::C2DSize;
using VST3HostTest::SLoaded;

// The DPF view draws with cairo into its own X11 surfaces; cairo's fill path under Xvfb keeps four
// blocks (1440 bytes) that nothing frees, inside cairo itself, whatever the host does. This program
// draws nothing with cairo of its own that the stand-in's tests do not check already. The
// fontconfig entry is the stand-in's own (platform/coretext/LeakSuppressions.cpp), which this
// definition replaces.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace
{

// A host window whose content holds the slot's editor widget at (10, 20), following the editor's
// size as the hosting layer's editor window does.
struct SHost : Velto::Core::ICommand
{
    SHost()
        : root(log, "root", Velto::Graphics::CColor(200, 200, 200)),
          slot(log, "slot", Velto::Graphics::CColor(90, 90, 90)), window(log)
    {
        window.SetPosition(C2DPoint(60, 50));
        window.SetSize(C2DSize(500, 422));
        window.Create(nullptr);
        root.SetSize(C2DSize(500, 400));
        root.Create(window);
        slot.Place(root, C2DRectangle(C2DPoint(10, 20), C2DSize(100, 80)));
        window.SetVisible(true);
    }
    ~SHost() override
    {
        if (editor != nullptr)
            editor->GetSizeChangedEvent().DetachListener(this);
    }
    void Follow(CVST3EditorAdapter& followed)
    {
        editor = &followed;
        editor->GetSizeChangedEvent().AddListener(this);
    }
    void Execute() override
    {
        ++events;
        sizes.push_back(editor->GetSize());
        if (editor->GetSize().GetWidth() > 0)
            slot.SetSize(editor->GetSize());
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget slot;
    CTestFrameWindow window;
    CVST3EditorAdapter* editor = nullptr;
    int events = 0;
    std::vector<C2DSize> sizes;
};

CVST3EditorAdapter& EditorOf(SLoaded& loaded)
{
    return *loaded.adapter->GetEditorAdapter();
}

} // namespace

// Views open on a display only: the tests share one Xvfb display with the X11 bridge on it.
class VST3EditorAdapter : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_display = new CXvfbDisplay;
        s_failure = s_display->Start();
    }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override
    {
        if (!s_failure.empty())
            GTEST_SKIP() << s_failure;
    }

    static CXvfbDisplay* s_display;
    static std::string s_failure;
};

CXvfbDisplay* VST3EditorAdapter::s_display = nullptr;
std::string VST3EditorAdapter::s_failure;

TEST(VST3EditorAdapterHeadless, WithoutADisplayOpenAnswersFalseAndTheViewIsNotAttached)
{
    AppKitStandIn::CX11Bridge::Stop();
    ASSERT_FALSE(AppKitStandIn::CX11Bridge::IsRunning());
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    host.Follow(editor);
    EXPECT_FALSE(editor.Open(&host.slot));
    EXPECT_EQ(loaded.Log().viewAttached, 0) << "a view would be handed something that is not a window";
    EXPECT_EQ(editor.GetEmbedWindow(), 0u);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    editor.Close();
    EXPECT_EQ(loaded.Log().viewRemoved, 0);
    EXPECT_EQ(host.events, 0);
}

TEST_F(VST3EditorAdapter, OpensTheViewInTheHostViewAndClosesIt)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    ASSERT_NE(loaded.adapter->GetEditorAdapter(), nullptr);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    host.Follow(editor);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));

    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(loaded.Log().viewAttached, 1);
    EXPECT_STREQ(loaded.Log().viewPlatformType, "X11EmbedWindowID");
    // The view embeds into the X11 window placed over the slot's widget.
    ASSERT_NE(editor.GetEmbedWindow(), 0u);
    EXPECT_EQ(loaded.Log().viewParent, editor.GetEmbedWindow());
    EXPECT_EQ(editor.GetSize(), C2DSize(400, 300));
    EXPECT_EQ(host.slot.GetSize(), C2DSize(400, 300));
    EXPECT_EQ(host.events, 1);

    editor.Close();
    EXPECT_EQ(loaded.Log().viewRemoved, 1);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    EXPECT_EQ(host.events, 2);
    editor.Close();
    EXPECT_EQ(loaded.Log().viewRemoved, 1) << "removed only once";
    EXPECT_EQ(host.events, 2) << "0 x 0 already";
}

TEST_F(VST3EditorAdapter, OpenFailsWithoutAHostWidgetOrASupportedPlatform)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    EXPECT_FALSE(editor.Open(nullptr));
    EXPECT_EQ(loaded.Log().viewAttached, 0);

    loaded.probe.Settings().viewRefusesPlatforms = true;
    EXPECT_FALSE(editor.Open(&host.slot));
    EXPECT_EQ(loaded.Log().viewAttached, 0);
    editor.Close();
    EXPECT_EQ(loaded.Log().viewRemoved, 0) << "no parent was kept";
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
}

TEST_F(VST3EditorAdapter, AViewGrowingWhileAttachingIsSizedAndToldItsSize)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.probe.Settings().viewGrowOnAttach = 20;
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    host.Follow(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(loaded.Log().viewResizeAnswer, Steinberg::kResultOk);
    EXPECT_EQ(host.sizes, (std::vector<C2DSize>{C2DSize(400, 300), C2DSize(420, 320)}));
    EXPECT_EQ(host.slot.GetSize(), C2DSize(420, 320));
    // The view learnt that it got the size it asked for.
    EXPECT_EQ(loaded.Log().viewOnSizeCalls, 1);
    EXPECT_EQ(loaded.Log().viewOnSizeWidth, 420);
    EXPECT_EQ(loaded.Log().viewOnSizeHeight, 320);
}

TEST_F(VST3EditorAdapter, OpenAgainRemovesTheViewFirst)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    ASSERT_TRUE(editor.Open(&host.slot));
    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(loaded.Log().viewRemoved, 1);
    EXPECT_EQ(loaded.Log().viewAttached, 2);
}

TEST_F(VST3EditorAdapter, ResizeViewRefusesAnotherViewOrNoRectangle)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    host.Follow(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    const int events = host.events;
    Steinberg::ViewRect rect{0, 0, 50, 50};
    // Only compared, never called.
    auto* stranger = reinterpret_cast<Steinberg::IPlugView*>(&rect);
    EXPECT_EQ(editor.resizeView(stranger, &rect), Steinberg::kInvalidArgument);
    EXPECT_EQ(editor.resizeView(nullptr, &rect), Steinberg::kInvalidArgument);
    EXPECT_EQ(host.events, events);
    EXPECT_EQ(editor.GetSize(), C2DSize(400, 300));
    EXPECT_EQ(loaded.Log().viewOnSizeCalls, 0);
}

TEST_F(VST3EditorAdapter, AfterReleaseViewOpenAnswersFalse)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    ASSERT_TRUE(editor.Open(&host.slot));
    editor.ReleaseView();
    EXPECT_EQ(loaded.Log().viewRemoved, 1);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    EXPECT_FALSE(editor.Open(&host.slot));
    // Unloading with an open editor removes the view before the plug-in goes, and leaves nothing.
    ASSERT_TRUE(EditorOf(loaded).GetRefCount() == 1);
    loaded.adapter.reset();
    EXPECT_EQ(loaded.probe.LiveObjects(), 0);
}

TEST_F(VST3EditorAdapter, UnloadingWithAnOpenEditorRemovesTheViewFirst)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    ASSERT_TRUE(EditorOf(loaded).Open(&host.slot));
    loaded.adapter.reset();
    EXPECT_EQ(loaded.Log().viewRemoved, 1);
    EXPECT_EQ(loaded.probe.LiveObjects(), 0);
}

TEST_F(VST3EditorAdapter, QueriesAndReferenceCounting)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    CVST3EditorAdapter& editor = EditorOf(loaded);
    void* answer = &editor;
    EXPECT_EQ(editor.queryInterface(Steinberg::IPlugView::iid.toTUID(), &answer), Steinberg::kNoInterface);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(editor.GetRefCount(), 1);
    ASSERT_EQ(editor.queryInterface(Steinberg::IPlugFrame::iid.toTUID(), &answer), Steinberg::kResultOk);
    EXPECT_EQ(answer, static_cast<Steinberg::IPlugFrame*>(&editor));
    ASSERT_EQ(editor.queryInterface(Steinberg::FUnknown::iid.toTUID(), &answer), Steinberg::kResultOk);
    EXPECT_EQ(editor.GetRefCount(), 3);
    EXPECT_EQ(editor.addRef(), 4u);
    EXPECT_EQ(editor.release(), 3u);
    EXPECT_EQ(editor.release(), 2u);
    EXPECT_EQ(editor.release(), 1u);
}

namespace
{

// A run-loop client: counts its calls and its references.
struct CLoopClient : Steinberg::Linux::ITimerHandler, Steinberg::Linux::IEventHandler
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++refs); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--refs); }
    void PLUGIN_API onTimer() override { ++timers; }
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override
    {
        ++events;
        char byte = 0;
        EXPECT_EQ(read(fd, &byte, 1), 1);
    }
    int refs = 1;
    int timers = 0;
    int events = 0;
};

} // namespace

// Views on this system run from the host's loop: the frame answers as the run loop, and the
// editor window's 50 ms calls run due timers and handlers whose descriptor has input.
TEST_F(VST3EditorAdapter, TheFrameIsTheViewsRunLoop)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    CVST3EditorAdapter& editor = EditorOf(loaded);
    void* answer = nullptr;
    ASSERT_EQ(editor.queryInterface(Steinberg::Linux::IRunLoop::iid.toTUID(), &answer), Steinberg::kResultOk);
    auto* loop = static_cast<Steinberg::Linux::IRunLoop*>(answer);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CLoopClient client;
    ASSERT_EQ(loop->registerTimer(&client, 100), Steinberg::kResultOk);
    ASSERT_EQ(loop->registerEventHandler(&client, fds[0]), Steinberg::kResultOk);
    EXPECT_EQ(client.refs, 3);

    for (int tick = 0; tick < 4; ++tick)
        editor.UpdateBounds();
    EXPECT_EQ(client.timers, 2) << "every second 50 ms call";
    EXPECT_EQ(client.events, 0) << "no input yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    editor.UpdateBounds();
    EXPECT_EQ(client.events, 1);

    EXPECT_EQ(loop->unregisterTimer(&client), Steinberg::kResultOk);
    EXPECT_EQ(loop->unregisterTimer(&client), Steinberg::kInvalidArgument);
    editor.UpdateBounds();
    editor.UpdateBounds();
    EXPECT_EQ(client.timers, 2);
    EXPECT_EQ(client.refs, 2);
    // The view's end lets go of what is still registered.
    editor.ReleaseView();
    EXPECT_EQ(client.refs, 1);
    loop->release();
    close(fds[0]);
    close(fds[1]);
}

// Under a display the view embeds into an X11 window of its own placed over the slot's widget,
// which follows the editor's size and goes when the editor closes.
TEST_F(VST3EditorAdapter, UnderADisplayTheViewGetsAnX11WindowOverTheWidget)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.probe.Settings().viewGrowOnAttach = 10;
    SHost host;
    CVST3EditorAdapter& editor = EditorOf(loaded);
    host.Follow(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    const unsigned long embed = editor.GetEmbedWindow();
    ASSERT_NE(embed, 0u);
    EXPECT_EQ(loaded.Log().viewParent, embed);

    Display* x = CXvfbDisplay::GetDisplay();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(x, embed, &root, &parent, &children, &count));
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(parent, AppKitStandIn::CX11Bridge::GetXWindow(host.window.GetHandle()));
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, embed, &attributes);
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 20);
    EXPECT_EQ(attributes.width, 410);
    EXPECT_EQ(attributes.height, 310);

    editor.Close();
    EXPECT_EQ(editor.GetEmbedWindow(), 0u);
    CXvfbDisplay::Settle([] { return true; });
    XSync(x, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Status gone = XGetWindowAttributes(x, embed, &attributes);
    XSetErrorHandler(previous);
    EXPECT_EQ(gone, 0) << "the embedding window was destroyed";
}

// A view we did not write (DPF's, drawn with cairo) draws into the X11 window the adapter gives it,
// served by the adapter's run loop, and goes with the editor.
TEST(VST3EditorAdapterDpf, ADpfViewDrawsOverTheSlotAndCloses)
{
    const std::string path = VST3HostTest::ModulePath("TessellarDPFGainUI");
    if (!VST3HostTest::FileExists(path))
        GTEST_SKIP() << "DPF-built VST 3 module with an editor missing: install Debian's dpf-source";
    CXvfbDisplay display;
    const std::string failure = display.Start("800x600x24");
    if (!failure.empty())
        GTEST_SKIP() << failure;
    // The view opens its own connection to the display named here.
    const TessellarTest::CScopedEnvironment displayVariable("DISPLAY", display.GetName());
    {
        const auto list = Velto::Audio::VST3Host::ListVST3AudioModuleClasses(path.c_str());
        ASSERT_EQ(list.GetCount(), 1);
        std::unique_ptr<Velto::Audio::VST3Host::CVST3PluginAdapter> adapter(
            Velto::Audio::VST3Host::CreateVST3PluginAdapter(path.c_str(), list[0].classId));
        ASSERT_NE(adapter, nullptr);
        CVST3EditorAdapter* editor = adapter->GetEditorAdapter();
        ASSERT_NE(editor, nullptr);
        SHost host;
        host.Follow(*editor);
        ASSERT_TRUE(editor->Open(&host.slot));
        EXPECT_EQ(editor->GetSize(), C2DSize(320, 200));
        EXPECT_EQ(host.slot.GetSize(), C2DSize(320, 200));
        ASSERT_NE(editor->GetEmbedWindow(), 0u);

        // The slot's widget sits at (10, 20) of the content, below the 22-pixel title bar of the
        // window at (60, 50); the view paints red, green and blue bands with a white disc.
        const C2DPoint origin = host.slot.GetScreenPosition();
        auto pixel = [&](int x, int y)
        {
            int width = 0;
            int height = 0;
            const std::vector<std::uint32_t> screen = CXvfbDisplay::Screen(width, height);
            return screen[static_cast<std::size_t>((origin.GetY() + y) * width + origin.GetX() + x)];
        };
        auto close = [](std::uint32_t pixel, std::uint32_t wanted)
        {
            for (int shift : {0, 8, 16})
            {
                const int a = static_cast<int>((pixel >> shift) & 0xFF);
                const int b = static_cast<int>((wanted >> shift) & 0xFF);
                if (std::abs(a - b) > 8)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(CXvfbDisplay::Settle(
            [&] { return close(pixel(20, 20), 0xD93333) && close(pixel(300, 20), 0x3359D9); },
            [&] { editor->UpdateBounds(); }))
            << "the view's pixels did not reach the screen";
        EXPECT_TRUE(close(pixel(160, 100), 0xFFFFFF));
        EXPECT_TRUE(close(pixel(120, 190), 0x33B34D));
        CXvfbDisplay::SaveScreenshot(BuildOutputPath("vst3_real_editor.png").c_str());

        editor->Close();
        EXPECT_EQ(editor->GetEmbedWindow(), 0u);
        EXPECT_EQ(editor->GetSize(), C2DSize(0, 0));
        host.editor->GetSizeChangedEvent().DetachListener(&host);
        host.editor = nullptr;
    }
}
