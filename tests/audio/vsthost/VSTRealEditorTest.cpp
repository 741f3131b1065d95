#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <set>

#include "VSTHostTestSupport.h"
#include "audio/vsthost/VSTEditorAdapter.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbDisplay.h"

using namespace TessellarTest;
using Velto::Audio::VSTHost::CVSTEditorAdapter;
using Velto::Core::C2DSize;

namespace
{

// A slot's editor window on the display: a frame window at (40, 40) whose content is the widget
// the editor opens in, following the editor's size as the hosting layer's editor window does.
struct SEditorWindow : Velto::Core::ICommand
{
    explicit SEditorWindow(CVSTEditorAdapter& editor)
        : editor(editor), content(log, "content", Velto::Graphics::CColor(30, 30, 30)), window(log)
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(100, 100 + 22));
        window.SetTitle("Slot editor");
        window.Create(nullptr);
        content.SetSize(C2DSize(100, 100));
        content.Create(window);
        window.SetVisible(true);
        editor.GetSizeChangedEvent().AddListener(this);
    }
    ~SEditorWindow() override { editor.GetSizeChangedEvent().DetachListener(this); }

    void Execute() override
    {
        const C2DSize size = editor.GetSize();
        if (size.GetWidth() > 0 && size.GetHeight() > 0)
        {
            window.SetSize(C2DSize(size.GetWidth(), size.GetHeight() + 22));
            content.SetSize(size);
        }
    }

    // The editor's area on the screen.
    C2DRectangle ScreenRect() { return C2DRectangle(content.GetScreenPosition(), content.GetSize()); }

    CPoolScope pool;
    CVSTEditorAdapter& editor;
    std::vector<std::string> log;
    CTestWidget content;
    CTestFrameWindow window;
};

// How many different colours the screen shows inside the rectangle.
std::size_t ColoursIn(const C2DRectangle& rect)
{
    return CXvfbDisplay::ColoursIn(rect.GetX(), rect.GetY(), rect.GetWidth(), rect.GetHeight());
}

} // namespace

// A real effect's editor, drawn by the effect itself into the X11 window of the Carbon child window
// that floats over the slot's editor widget.
TEST(VSTRealEditor, ADpfEditorDrawsOverTheSlotResizesAndCloses)
{
    const std::string path = VSTHostTest::RealPluginPath("3BandEQ-vst.so");
    SKIP_WITHOUT_REAL_PLUGIN(path);
    CXvfbDisplay display;
    const std::string failure = display.Start("800x600x24");
    if (!failure.empty())
        GTEST_SKIP() << failure;
    // The effect opens its own connection to the display named here.
    const TessellarTest::CScopedEnvironment displayVariable("DISPLAY", display.GetName());

    // The effect draws with OpenGL. Mesa's software driver keeps records in its own globals and is
    // unloaded when the effect's display closes; LeakSanitizer would then no longer see those
    // globals and report the records. Held loaded, they stay in view (nothing of ours is hidden).
    for (const char* driver : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
    {
        VSTHostTest::SLoaded loaded = VSTHostTest::Load(path);
        ASSERT_TRUE(loaded);
        auto* editor = loaded.adapter->GetEditorAdapter();
        ASSERT_NE(editor, nullptr);
        SEditorWindow slot(*editor);

        ASSERT_TRUE(editor->Open(&slot.content));
        const C2DSize size = editor->GetSize();
        EXPECT_GT(size.GetWidth(), 100);
        EXPECT_GT(size.GetHeight(), 100);
        EXPECT_EQ(slot.content.GetSize(), size);
        NSWindow* editorWindow = editor->GetEditorWindow();
        ASSERT_NE(editorWindow, nullptr);
        const Window xWindow = AppKitStandIn::CX11Bridge::GetXWindow(editorWindow);
        ASSERT_NE(xWindow, 0u);

        // The effect draws from its idle calls, which the editor window's timer makes.
        const C2DRectangle area = slot.ScreenRect();
        EXPECT_TRUE(
            CXvfbDisplay::Settle([&] { return ColoursIn(area) > 64; }, [&] { editor->UpdateBounds(); }))
            << "the editor's pixels did not reach the screen";
        CXvfbDisplay::SaveScreenshot(BuildOutputPath("vst2_real_editor.png").c_str());

        // The editor window follows a new size that the effect reports (which also ends the polling
        // of its rectangle).
        Velto::Audio::VSTHost::VSTHostCallback(loaded.Effect(), audioMasterSizeWindow, size.GetWidth() + 40,
                                               size.GetHeight() + 30, nullptr, 0.0f);
        EXPECT_EQ(slot.content.GetSize(), C2DSize(size.GetWidth() + 40, size.GetHeight() + 30));
        EXPECT_TRUE(CXvfbDisplay::Settle(
            [&]
            {
                XWindowAttributes attributes{};
                XGetWindowAttributes(CXvfbDisplay::GetDisplay(), xWindow, &attributes);
                return attributes.width == size.GetWidth() + 40 && attributes.height == size.GetHeight() + 30;
            },
            [&] { editor->UpdateBounds(); }));
        CXvfbDisplay::SaveScreenshot(BuildOutputPath("vst2_real_editor_resized.png").c_str());

        editor->Close();
        EXPECT_EQ(editor->GetEditorWindow(), nullptr);
        EXPECT_EQ(editor->GetSize(), C2DSize(0, 0));
        EXPECT_EQ(AppKitStandIn::CX11Bridge::GetXWindow(editorWindow), 0u) << "the editor window is gone";
        EXPECT_TRUE(slot.window.GetHandle()->childWindows().empty());
    }
}
