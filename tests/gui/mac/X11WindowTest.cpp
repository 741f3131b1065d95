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
#include "gui/mac/OpenGLWidget.h"
#include "platform/appkit/NSOpenGL.h"
#include "support/CountingCommand.h"

extern char** environ;

using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;
using Velto::Graphics::CColor;

namespace
{

constexpr const char* kXvfb = "/usr/bin/Xvfb";

} // namespace

// An Xvfb server of our own on a free display number, ended with the fixture.
class X11Windows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kXvfb, X_OK) != 0)
        {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // Xvfb picks a free display number itself and tells it through a pipe: no race with
        // other servers started at the same time.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::vector<std::string> arguments = {kXvfb,      "-displayfd", std::to_string(fds[1]), "-screen",
                                              "0",        "640x480x24", "-nolisten",            "tcp"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_server, kXvfb, nullptr, nullptr, argv.data(), environ) != 0)
        {
            m_server = 0;
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        {
            number += c;
        }
        close(fds[0]);
        ASSERT_NE(m_server, 0) << "Xvfb did not start";
        ASSERT_FALSE(number.empty()) << "Xvfb found no display";
        m_name = ":" + number;
        // The server needs a moment to listen; a bounded wait, not a timing assumption.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        CX11Bridge::Stop();
        while (!CX11Bridge::Start(m_name.c_str()))
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Xvfb did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void TearDown() override
    {
        CX11Bridge::Stop();
        if (m_server != 0)
        {
            kill(m_server, SIGTERM);
            int status = 0;
            waitpid(m_server, &status, 0);
        }
    }

    static Display* GetDisplay() { return static_cast<Display*>(CX11Bridge::GetDisplay()); }

    // Lets the server and the bridge exchange events until the condition holds (bounded).
    static bool Settle(const std::function<bool()>& done)
    {
        for (int round = 0; round < 400; ++round)
        {
            CX11Bridge::Sync();
            CX11Bridge::Pump();
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The colour of a screen pixel, read from the root window, as 0xRRGGBB.
    static std::uint32_t ScreenPixel(int x, int y)
    {
        Display* display = GetDisplay();
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    static void SaveScreenshot(const char* path)
    {
        Display* display = GetDisplay();
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen);
        const int height = DisplayHeight(display, screen);
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x)
            {
                row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path);
        cairo_surface_destroy(surface);
        XDestroyImage(image);
    }

    static void SendButton(Window window, int type, unsigned int button, int x, int y)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = GetDisplay();
        event.xbutton.window = window;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent(GetDisplay(), window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    static void SendKey(Window window, int type, KeySym symbol)
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = GetDisplay();
        event.xkey.window = window;
        event.xkey.keycode = XKeysymToKeycode(GetDisplay(), symbol);
        event.xkey.same_screen = True;
        XSendEvent(GetDisplay(), window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    std::string m_name;
    pid_t m_server = 0;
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
    window.GetHandle()->displayIfNeeded();
    // The first draw after the window is on the display moves the picture into a child window.
    view.Invalidate();
    window.GetHandle()->displayIfNeeded();
    // A GLX context drawing into a child window of the window's own X11 window.
    ASSERT_NE(view.GetContext(), nullptr);
    EXPECT_TRUE(view.GetContext()->standInOnDisplay());
    Window rootWindow = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(GetDisplay(), CX11Bridge::GetXWindow(window.GetHandle()), &rootWindow, &parent, &children, &count);
    EXPECT_EQ(count, 1u);
    if (children != nullptr)
        XFree(children);
    // The test scene's cube, red face forward, right of the centre; the parent shows around it.
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 150, 122 + 60) == 0xFF0000u; })) << "cube on screen";
    // On the display the view is an opaque GL surface: the cleared background is black there.
    EXPECT_EQ(ScreenPixel(100 + 3, 122 + 3), 0x000000u);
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
