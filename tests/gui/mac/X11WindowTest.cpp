#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "WidgetTestSupport.h"
#include "platform/appkit/X11Bridge.h"
#include "support/XvfbFixture.h"
#include "gui/mac/OpenGLWidget.h"
#include "support/GLViewsDrawn.h"
#include "gui/mac/ScrollablePane.h"
#include "platform/appkit/NSScrollView.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;
using Velto::Graphics::CColor;

// Each test runs with a private Xvfb server and the X11 bridge on it.
class X11Windows : public CXvfbFixture
{
};

namespace
{

struct X11Scene
{
    X11Scene()
        : root(log, "root", CColor(200, 200, 220)), left(log, "left", CColor(220, 40, 40)),
          inner(log, "inner", CColor(40, 180, 60)), window(log)
    {
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(160, 120 + 22));
        window.SetTitle("Nested views");
        window.Create(nullptr);
        root.SetSize(C2DSize(160, 120));
        root.Create(window);
        left.Place(root, C2DRectangle(C2DPoint(10, 10), C2DSize(80, 60)));
        inner.Place(left, C2DRectangle(C2DPoint(10, 10), C2DSize(30, 20)));
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
    }
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget left;
    CTestWidget inner;
    CTestFrameWindow window;
};

bool Logged(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

} // namespace

TEST_F(X11Windows, AWindowShowsOnTheDisplayAndTakesX11Input)
{
    X11Scene scene;
    const Window xWindow = CX11Bridge::GetXWindow(scene.window.GetHandle());
    ASSERT_NE(xWindow, 0u);
    // The content's top-left pixel lies below the 22-pixel title bar of the frame at (100, 100).
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 25, 122 + 35) == 0x28B43Cu; })) << "inner view on screen";
    EXPECT_EQ(ScreenPixel(100 + 15, 122 + 15), 0xDC2828u);
    EXPECT_EQ(ScreenPixel(100 + 5, 122 + 110), 0xC8C8DCu);
    SaveScreenshot(BuildOutputPath("x11_nested_views.png").c_str());

    scene.log.clear();
    SendButton(xWindow, ButtonPress, Button1, 25, 35);
    SendButton(xWindow, ButtonRelease, Button1, 25, 35);
    ASSERT_TRUE(Settle([&] { return Logged(scene.log, "inner LeftClick"); }));
    EXPECT_TRUE(Logged(scene.log, "inner LeftDown 5,15"));

    SendKey(xWindow, KeyPress, XK_Escape);
    ASSERT_TRUE(Settle([&] { return Logged(scene.log, "inner KeyDown 4"); }));
}

// A wheel tilted sideways (buttons 6 and 7) and a mouse's side buttons (8 and up) are no clicks:
// pressed and released over a view they reach nothing (the tilt is a sideways scroll, which these
// views do not take, not a turn of nothing), and one pressed and released while the
// left button drags does not end the drag. A turn of the wheel after each case marks where it
// ends (the display delivers in order); the pointer's tracking (enter, move, leave) is left out.
TEST_F(X11Windows, SidewaysWheelAndSideButtonsAreNoClicksAndLeaveADragAlone)
{
    X11Scene scene;
    const Window xWindow = CX11Bridge::GetXWindow(scene.window.GetHandle());
    ASSERT_NE(xWindow, 0u);
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 25, 122 + 35) == 0x28B43Cu; }));
    const auto untilMark = [&]
    {
        SendButton(xWindow, ButtonPress, Button4, 25, 35);
        SendButton(xWindow, ButtonRelease, Button4, 25, 35);
        EXPECT_TRUE(Settle([&] { return Logged(scene.log, "inner Wheel 1"); }));
        std::vector<std::string> seen;
        for (const std::string& entry : scene.log)
            if (entry != "inner Wheel 1" && entry.find(" Move ") == std::string::npos &&
                entry != "inner Enter" && entry != "inner Leave")
                seen.push_back(entry);
        scene.log.clear();
        return seen;
    };
    untilMark();
    int x = 22;
    for (const unsigned int button : {6u, 7u, 8u, 9u})
    {
        SCOPED_TRACE("button " + std::to_string(button));
        SendButton(xWindow, ButtonPress, button, x, 25);
        SendButton(xWindow, ButtonRelease, button, x, 25);
        EXPECT_EQ(untilMark(), std::vector<std::string>{});

        // Each drag starts elsewhere: presses close in place count up as double clicks.
        SendButton(xWindow, ButtonPress, Button1, x, 25);
        SendButton(xWindow, ButtonPress, button, x, 25);
        SendButton(xWindow, ButtonRelease, button, x, 25);
        XEvent motion{};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.display = GetDisplay();
        motion.xmotion.window = xWindow;
        motion.xmotion.x = x + 5;
        motion.xmotion.y = 28;
        motion.xmotion.state = Button1Mask;
        motion.xmotion.same_screen = True;
        XSendEvent(GetDisplay(), xWindow, False, PointerMotionMask, &motion);
        SendButton(xWindow, ButtonRelease, Button1, x + 5, 28);
        const std::string start = std::to_string(x - 20) + ",5";
        const std::string end = std::to_string(x - 15) + ",8";
        EXPECT_EQ(untilMark(), (std::vector<std::string>{"inner LeftDown " + start, "inner Drag " + end,
                                                         "inner LeftUp " + end, "inner LeftClick"}));
        x += 6;
    }
}

// A wheel tilted sideways over a scrollable pane scrolls it sideways, one line a press: right for
// button 7, left for button 6, over its content as over its scroll bars. The content widget takes
// the wheel only up and down and hears nothing of the tilt; the side buttons scroll nothing.
TEST_F(X11Windows, TheSidewaysWheelScrollsAPaneSidewaysAndTheSideButtonsDoNothing)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root(log, "root", CColor(200, 200, 220));
    CTestFrameWindow window(log);
    window.SetPosition(C2DPoint(100, 100));
    window.SetSize(C2DSize(160, 120 + 22));
    window.Create(nullptr);
    root.SetSize(C2DSize(160, 120));
    root.Create(window);
    Velto::GUI::Widgets::CScrollablePane pane;
    pane.SetPosition(C2DPoint(10, 10));
    pane.SetSize(C2DSize(120, 100));
    ASSERT_TRUE(pane.Create(root));
    pane.SetHasHorizontalScroller(true);
    pane.SetHorizontalLineScroll(20);
    auto* content = new CTestWidget(log, "content", CColor(90, 160, 90));
    content->SetSize(C2DSize(400, 80));
    content->Create(pane);
    pane.SetContent(content, true);
    window.SetVisible(true);
    window.GetHandle()->displayIfNeeded();
    auto* scroll = static_cast<NSScrollView*>(pane.GetHandle());
    const Window xWindow = CX11Bridge::GetXWindow(window.GetHandle());
    ASSERT_NE(xWindow, 0u);
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 30, 122 + 30) == 0x5AA05Au; }));
    const auto offset = [&] { return scroll->contentView()->scrollOffset().x; };

    struct SPress
    {
        unsigned int button;
        int x;
        int y;
        double after; // the pane's sideways offset once handled
    };
    // Over the content, then over the horizontal scroll bar along the pane's bottom edge.
    const SPress presses[] = {{7, 40, 40, 20},  {7, 60, 50, 40}, {8, 60, 50, 40},
                              {9, 60, 50, 40},  {6, 40, 40, 20}, {7, 50, 105, 40},
                              {6, 50, 105, 20}, {6, 50, 105, 0}, {6, 40, 40, 0}};
    for (const SPress& press : presses)
    {
        SCOPED_TRACE("button " + std::to_string(press.button) + " at " + std::to_string(press.x) + "," +
                     std::to_string(press.y));
        SendButton(xWindow, ButtonPress, press.button, press.x, press.y);
        SendButton(xWindow, ButtonRelease, press.button, press.x, press.y);
        // A turn of the wheel over the root after each press marks where its events end.
        SendButton(xWindow, ButtonPress, Button4, 150, 115);
        SendButton(xWindow, ButtonRelease, Button4, 150, 115);
        EXPECT_TRUE(Settle([&] { return Logged(log, "root Wheel 1"); }));
        EXPECT_DOUBLE_EQ(offset(), press.after);
        // Of the content's log, only its input counts (a scroll moves it, which it hears too).
        std::vector<std::string> heard;
        for (const std::string& entry : log)
            for (const char* input : {" Wheel", " LeftDown", " LeftUp", " LeftClick", " Right", " Drag"})
                if (entry.rfind("content" + std::string(input), 0) == 0)
                    heard.push_back(entry);
        EXPECT_EQ(heard, std::vector<std::string>{});
        log.clear();
    }
}

TEST_F(X11Windows, AResizeFromTheDisplayRelayoutsAndCloseSendsWillClose)
{
    X11Scene scene;
    const Window xWindow = CX11Bridge::GetXWindow(scene.window.GetHandle());
    ASSERT_NE(xWindow, 0u);
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 25, 122 + 35) == 0x28B43Cu; }));

    scene.log.clear();
    XResizeWindow(GetDisplay(), xWindow, 220, 150);
    ASSERT_TRUE(Settle([&] { return Logged(scene.log, "root Size 220x150"); }));
    EXPECT_EQ(scene.root.GetSize(), C2DSize(220, 150));
    // The children keep their distance from the top edge.
    EXPECT_TRUE(Settle([] { return ScreenPixel(100 + 25, 122 + 35) == 0x28B43Cu; }));

    TessellarTest::CCounter willClose;
    scene.window.GetWillCloseEvent().AddListener(&willClose);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xWindow;
    close.xclient.message_type = XInternAtom(GetDisplay(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(GetDisplay(), "WM_DELETE_WINDOW", False));
    XSendEvent(GetDisplay(), xWindow, False, NoEventMask, &close);
    ASSERT_TRUE(Settle([&] { return willClose.count == 1; }));
    EXPECT_EQ(scene.window.GetHandle(), nullptr);
}

TEST_F(X11Windows, AnOpenGLViewShowsOnTheDisplay)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root(log, "root", CColor(90, 90, 90));
    Velto::GUI::OpenGL::COpenGLWidget view;
    CTestFrameWindow window(log);
    window.SetPosition(C2DPoint(100, 100));
    window.SetSize(C2DSize(200, 120 + 22));
    window.SetTitle("3D view");
    window.Create(nullptr);
    root.SetSize(C2DSize(200, 120));
    root.Create(window);
    view.SetSize(C2DSize(200, 120));
    view.SetTranslationZ(-6.0f);
    ASSERT_TRUE(view.Create(root));
    window.SetVisible(true);
    TessellarTest::DrawUntilGLViewsDrawn(window.GetHandle());
    view.Invalidate();
    window.GetHandle()->displayIfNeeded();
    // The renderer's picture is drawn into the window like any view's: no window of its own, whose
    // pixels would keep what passed over it.
    ASSERT_EQ(view.GetRefusal(), "");
    Window rootWindow = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(GetDisplay(), CX11Bridge::GetXWindow(window.GetHandle()), &rootWindow, &parent, &children, &count);
    EXPECT_EQ(count, 0u);
    if (children != nullptr)
        XFree(children);
    // The test scene's cube, red face forward, right of the centre; the parent shows around it,
    // as it does off the display.
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 150, 122 + 60) == 0xFF0000u; })) << "cube on screen";
    EXPECT_EQ(ScreenPixel(100 + 3, 122 + 3), 0x5A5A5Au);
    const auto viewPixels = []
    {
        XImage* image = XGetImage(GetDisplay(), DefaultRootWindow(GetDisplay()), 100, 122, 200, 120, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    };
    const std::vector<unsigned long> before = viewPixels();
    // Input over the GL view reaches it through the window: a drag turns the scene.
    const Window xWindow = CX11Bridge::GetXWindow(window.GetHandle());
    SendButton(xWindow, ButtonPress, Button1, 100, 60);
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.display = GetDisplay();
    motion.xmotion.window = xWindow;
    motion.xmotion.x = 140;
    motion.xmotion.y = 60;
    motion.xmotion.state = Button1Mask;
    motion.xmotion.same_screen = True;
    XSendEvent(GetDisplay(), xWindow, False, PointerMotionMask, &motion);
    SendButton(xWindow, ButtonRelease, Button1, 140, 60);
    ASSERT_TRUE(Settle([&] { return view.GetRotationY() < -10.0f; })) << "the view turned";
    window.GetHandle()->displayIfNeeded();
    EXPECT_TRUE(Settle(
        [&]
        {
            const std::vector<unsigned long> after = viewPixels();
            int changed = 0;
            for (std::size_t i = 0; i < after.size(); ++i)
                changed += after[i] != before[i] ? 1 : 0;
            return changed > 500;
        }))
        << "and shows it";
    SaveScreenshot(BuildOutputPath("x11_opengl_view.png").c_str());
}
