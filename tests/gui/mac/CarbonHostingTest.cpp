#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/mac/CarbonHosting.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
using namespace Velto::GUI;

namespace
{

struct HostScene
{
    HostScene() : window(log)
    {
        window.SetPosition(C2DPoint(200, 100));
        // 222 is 200 of content and 22 of title bar.
        window.SetSize(C2DSize(300, 222));
        window.Create(nullptr);
    }
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window;
};

} // namespace

TEST(ShowHideNotifier, NotifiesEachChangeOfVisibilityOnly)
{
    HostScene scene;
    CShowHideNotifier notifier;
    TessellarTest::CCounter changes;
    notifier.GetEventProvider().AddListener(&changes);
    notifier.SetWindow(scene.window.GetHandle());
    scene.window.SetVisible(true);
    scene.window.SetVisible(false);
    // Nothing changed since the last call, so these two updates must add nothing to the count of
    // one show and one hide.
    notifier.Update();
    notifier.Update();
    EXPECT_EQ(changes.count, 2);
}

TEST(ShowHideNotifier, AClosedWindowEndsTheWatch)
{
    HostScene scene;
    CShowHideNotifier notifier;
    notifier.SetWindow(scene.window.GetHandle());
    scene.window.Destroy();
    EXPECT_EQ(notifier.GetWindow(), nullptr);

    HostScene other;
    TessellarTest::CCounter changes;
    notifier.GetEventProvider().AddListener(&changes);
    // After its window closed, the same notifier can watch another one, and listeners added in
    // between hear of it.
    notifier.SetWindow(other.window.GetHandle());
    other.window.SetVisible(true);
    EXPECT_EQ(changes.count, 1);
}

TEST(CarbonHosting, AChildCarbonWindowSitsOverTheWidget)
{
    HostScene scene;
    CTestWidget content(scene.log, "content", Velto::Graphics::CColor(1, 2, 3));
    content.SetSize(C2DSize(300, 200));
    content.Create(scene.window);
    CTestWidget editor(scene.log, "editor", Velto::Graphics::CColor(4, 5, 6));
    editor.Place(content, C2DRectangle(C2DPoint(10, 20), C2DSize(120, 80)));

    NSWindow* child = CreateCarbonChildWindow(editor.GetHandle(), C2DSize(120, 80));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentWindow(), scene.window.GetHandle());
    WindowRef carbon = GetCarbonWindowRef(child);
    // The child is created hidden; showing it is left to the caller.
    EXPECT_FALSE(CarbonStandIn::IsWindowShown(carbon));
    EXPECT_EQ(CarbonStandIn::GetWindowAttributes(carbon), 0x2280200u);

    FitCarbonWindowToWidget(child, editor.GetHandle());
    const CarbonWindowBounds bounds = CarbonStandIn::GetWindowBounds(carbon);
    // The content starts below the title bar of the window at (200, 100).
    EXPECT_EQ(bounds.left, 210);
    // The window's top, its title bar, then the widget's offset in the content: 142.
    EXPECT_EQ(bounds.top, 100 + 22 + 20);
    EXPECT_EQ(bounds.right - bounds.left, 120);
    EXPECT_EQ(bounds.bottom - bounds.top, 80);

    // The parent moves (as an editor window is centred after its editor opened): the child follows,
    // its Carbon record with it, so showing the Carbon window keeps it over the widget.
    const NSRect before = child->frame();
    NSWindow* parent = scene.window.GetHandle();
    // Lowering the Cocoa origin by 30 moves the window down, so the Carbon top grows by 30.
    parent->setFrameOrigin(NSMakePoint(parent->frame().origin.x + 50, parent->frame().origin.y - 30));
    const CarbonWindowBounds moved = CarbonStandIn::GetWindowBounds(carbon);
    EXPECT_EQ(moved.left, bounds.left + 50);
    EXPECT_EQ(moved.top, bounds.top + 30);
    EXPECT_EQ(moved.right - moved.left, 120);
    // Showing places the window from its Carbon record; a stale record would pull the child back
    // to its old place.
    ShowWindow(carbon);
    EXPECT_EQ(child->frame().origin.x, before.origin.x + 50);
    EXPECT_EQ(child->frame().origin.y, before.origin.y - 30);
    HideWindow(carbon);

    EXPECT_EQ(CreateCarbonChildWindow(nullptr, C2DSize(1, 1)), nullptr);
    // The child leaves its parent before the test gives up its reference.
    scene.window.GetHandle()->removeChildWindow(child);
    child->release();
    scene.window.Destroy();
}

TEST(CarbonHosting, StringsVersionsAndHostKind)
{
    Velto::Core::CCharString text("kept");
    // A null string fails and leaves the target text untouched.
    EXPECT_FALSE(CFStringToCharString(nullptr, text));
    EXPECT_STREQ(text.GetString(), "kept");
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and "e" is one.
    CFStringRef string = CFStringCreateWithCString(nullptr, "Gr\xc3\xbc\xc3\x9f" "e", kCFStringEncodingUTF8);
    EXPECT_TRUE(CFStringToCharString(string, text));
    EXPECT_STREQ(text.GetString(), "Gr\xc3\xbc\xc3\x9f" "e");
    CFRelease(string);

    struct Case
    {
        double version;
        int generation;
    };
    // Pairs on either side of a limit: 823.9 gives 0 and 824.0 gives 1, 1388.99 gives 7 and 1389.0
    // gives 8. Anything later, such as 2000.0, stays at 8.
    for (const Case& c : {Case{823.9, 0}, Case{824.0, 1}, Case{1038.36, 3}, Case{1388.99, 7}, Case{1389.0, 8},
                          Case{2000.0, 8}})
    {
        EXPECT_EQ(GetAppKitGenerationOf(c.version), c.generation) << c.version;
    }
    EXPECT_EQ(GetHostProcessKind(), 1) << "the host is a Carbon application";
    EXPECT_TRUE(LoadCocoa());
}
