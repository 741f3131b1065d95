/*
 * Checks two plain widgets: a custom widget whose derived class draws and takes input, and an
 * isolation widget that carries toolkit widgets inside a view the toolkit did not make. PlainScene
 * builds both side by side under one root, and the tests click, type, read the shared log and
 * compare pixels. Clicks are given in the root's coordinates and logged in those of the widget
 * they reach. Other checks cover refused creation and what deleting the isolation widget leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gui/CustomWidget.h"
#include "gui/IsolationWidget.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/NSView.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::CCustomWidget;
using Velto::GUI::CIsolationWidget;

namespace
{

// What a program builds on the custom widget: its own drawing and its own input handling.
class CPad : public CCustomWidget
{
public:
    CPad(std::vector<std::string>& log, bool flag) : CCustomWidget(flag), graphics(CColor(230, 140, 30)), targets(log, "pad")
    {
        SetAcceptsKeyFocus(true);
    }
    Velto::GUI::IWidgetGraphics* GetGraphics() override { return &graphics; }
    Velto::GUI::IMouseTarget* GetMouseTarget() override { return &targets; }
    Velto::GUI::IKeyboardTarget* GetKeyboardTarget() override { return &targets; }

    CFilledGraphics graphics;
    CRecordingTargets targets;
};

// A window whose grey root holds a custom pad and, in a view of "the host" (a plain view the
// toolkit did not make), an isolation widget with a blue widget of ours inside.
struct PlainScene
{
    explicit PlainScene(bool flag = false) : root(log, "root", CColor(200, 200, 200)), window(log), pad(log, flag), inner(log, "inner", CColor(40, 60, 220))
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(240, 100 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(240, 100));
        root.Create(window);
        window.SetVisible(true);

        pad.SetPosition(C2DPoint(20, 20));
        pad.SetSize(C2DSize(80, 50));
        padCreated = pad.Create(root);

        // The rectangle is in the root's widget coordinates and is converted to those its view
        // uses for frames.
        host = NSView::alloc()->initWithFrame(Velto::GUI::OSXGUIUtils::RectToView(root.GetHandle(), C2DRectangle(120, 20, 100, 60)));
        root.GetHandle()->addSubview(host);
        host->release();
        isolation = std::make_unique<CIsolationWidget>();
        isolation->SetSize(C2DSize(100, 60));
        isolationCreated = isolation->CreateInHandle(host);
        // Comes after the isolation widget has its view. Inner then starts at 120 + 10 and 20 +
        // 10, which is (130, 30) in the root.
        inner.Place(*isolation, C2DRectangle(10, 10, 40, 20));
    }
    void Click(int x, int y)
    {
        SendMouse(window.GetHandle(), NSLeftMouseDown, x, y);
        // Up at the same point as down, so a click entry follows the two raw ones.
        SendMouse(window.GetHandle(), NSLeftMouseUp, x, y);
    }
    CPixels Pixels()
    {
        // Draws what is pending first; otherwise the copy could hold an older frame.
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return CopyPixels(pixels, width, height, width);
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestFrameWindow window;
    CPad pad;
    CTestWidget inner;
    NSView* host = nullptr;
    // Declared after inner, so it is destroyed first, while inner still exists to lose its view
    // with it.
    std::unique_ptr<CIsolationWidget> isolation;
    // Stored because a fatal gtest assertion cannot stand in a constructor; a test asserts the
    // flag it depends on.
    bool padCreated = false;
    bool isolationCreated = false;
};

} // namespace

TEST(CustomWidget, TheDerivedClassGetsItsInputInItsOwnCoordinatesWhateverTheFlag)
{
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag);
        PlainScene scene(flag);
        ASSERT_TRUE(scene.padCreated);
        EXPECT_EQ(scene.pad.GetFlag(), flag);
        NSView* view = scene.pad.GetHandle();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isKindOfClass(NSView::classObject()));
        EXPECT_EQ(view->superview(), scene.root.GetHandle());

        scene.log.clear();
        scene.Click(30, 40);
        // The pad starts at (20, 20), so (30, 40) arrives as (10, 20).
        EXPECT_EQ(scene.log, (std::vector<std::string>{"pad LeftDown 10,20", "pad LeftUp 10,20", "pad LeftClick"}));

        scene.pad.SetFocus(true);
        scene.log.clear();
        SendKey(scene.window.GetHandle(), NSKeyDown, "a");
        ASSERT_FALSE(scene.log.empty());
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the entry open.
        EXPECT_EQ(scene.log.front().rfind("pad KeyDown", 0), 0u) << scene.log.front();
    }
}

TEST(CustomWidget, ParentWithoutAViewCreatesNothing)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget parent(log, "parent", CColor(0, 0, 0));
    CPad pad(log, false);
    EXPECT_FALSE(pad.Create(parent));
    EXPECT_EQ(pad.GetHandle(), nullptr);
}

TEST(IsolationWidget, ItIsTheHostViewsOnlySubviewAndLeavesItUntouchedWhenDeleted)
{
    PlainScene scene;
    ASSERT_TRUE(scene.isolationCreated);
    ASSERT_EQ(scene.host->subviews().size(), 1u);
    EXPECT_EQ(scene.host->subviews().front(), scene.isolation->GetHandle());
    EXPECT_EQ(scene.inner.GetHandle()->superview(), scene.isolation->GetHandle()) << "our widgets live inside it";
    EXPECT_EQ(scene.isolation->GetGraphics(), nullptr) << "no drawn content";

    // Input reaches the widgets inside, in their own coordinates.
    scene.log.clear();
    // Inner starts at (130, 30) in the root, so the click arrives as (5, 5).
    scene.Click(135, 35);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"inner LeftDown 5,5", "inner LeftUp 5,5", "inner LeftClick"}));

    const NSRect frame = scene.host->frame();
    // An extra reference keeps host readable through the checks below, whatever the deletion
    // releases.
    scene.host->retain();
    scene.isolation.reset();
    EXPECT_TRUE(scene.host->subviews().empty());
    EXPECT_EQ(scene.host->superview(), scene.root.GetHandle());
    EXPECT_EQ(scene.host->frame().origin.x, frame.origin.x);
    EXPECT_EQ(scene.host->frame().size.width, frame.size.width);
    EXPECT_EQ(scene.host->frame().size.height, frame.size.height);
    EXPECT_EQ(scene.inner.GetHandle(), nullptr) << "the tree inside went with it";
    scene.host->release();
}

TEST(IsolationWidget, AHandleThatIsNoViewIsRefusedAndLeavesNoView)
{
    PlainScene scene;
    // The same object goes through both refusals and then a successful Create, so a refusal must
    // leave it usable.
    CIsolationWidget isolation;
    EXPECT_FALSE(isolation.CreateInHandle(scene.window.GetHandle()));
    EXPECT_EQ(isolation.GetHandle(), nullptr);
    EXPECT_FALSE(isolation.CreateInHandle(nullptr));

    // Made for a parent widget, it goes into that widget's view.
    ASSERT_TRUE(isolation.Create(scene.root));
    EXPECT_EQ(isolation.GetHandle()->superview(), scene.root.GetHandle());
}

TEST(PlainWidgets, TheCustomWidgetDrawsItsOwnContentAndTheIsolationWidgetNothing)
{
    PlainScene scene;
    EXPECT_TRUE(MatchesGolden(scene.Pixels(), "gui/plain_widgets", 0));
    // Where the isolation widget has no child, the root's grey shows through.
    EXPECT_EQ(PixelAt(scene.window.GetHandle(), 200, 70), 0xC8C8C8u);
    // (60, 50) is inside the pad, which spans 20 to 100 by 20 to 70, and E6, 8C, 1E are its 230,
    // 140, 30. The grey point before it is within the isolation widget but beyond inner, which
    // ends at (170, 50).
    EXPECT_EQ(PixelAt(scene.window.GetHandle(), 60, 50), 0xE68C1Eu);
}
