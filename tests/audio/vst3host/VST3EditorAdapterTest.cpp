#include <gtest/gtest.h>

#include <cstring>

#include "VST3HostTestSupport.h"
#include "audio/vst3host/VST3EditorAdapter.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"
#include "support/XvfbDisplay.h"

using namespace TessellarTest;
using Velto::Audio::VST3Host::CVST3EditorAdapter;
using Velto::Core::C2DSize;
using VST3HostTest::SLoaded;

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

TEST(VST3EditorAdapter, OpensTheViewInTheHostViewAndClosesIt)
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
    // Headless the host view itself stands in for the X11 window.
    EXPECT_EQ(loaded.Log().viewParent, reinterpret_cast<std::uintptr_t>(host.slot.GetNativeHandle()));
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

TEST(VST3EditorAdapter, OpenFailsWithoutAHostWidgetOrASupportedPlatform)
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

TEST(VST3EditorAdapter, AViewGrowingWhileAttachingIsSizedAndToldItsSize)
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

TEST(VST3EditorAdapter, OpenAgainRemovesTheViewFirst)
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

TEST(VST3EditorAdapter, ResizeViewRefusesAnotherViewOrNoRectangle)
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

TEST(VST3EditorAdapter, AfterReleaseViewOpenAnswersFalse)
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

TEST(VST3EditorAdapter, UnloadingWithAnOpenEditorRemovesTheViewFirst)
{
    SLoaded loaded("VST3FixtureEffect", VST3HostTest::kEffectCid);
    ASSERT_TRUE(loaded);
    SHost host;
    ASSERT_TRUE(EditorOf(loaded).Open(&host.slot));
    loaded.adapter.reset();
    EXPECT_EQ(loaded.Log().viewRemoved, 1);
    EXPECT_EQ(loaded.probe.LiveObjects(), 0);
}

TEST(VST3EditorAdapter, QueriesAndReferenceCounting)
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

// Under a display the view embeds into an X11 window of its own placed over the slot's widget,
// which follows the editor's size and goes when the editor closes.
TEST(VST3EditorAdapter, UnderADisplayTheViewGetsAnX11WindowOverTheWidget)
{
    CXvfbDisplay display;
    const std::string failure = display.Start();
    if (!failure.empty())
        GTEST_SKIP() << failure;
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
