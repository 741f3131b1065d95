// A user's session with the insert's window on a real display (an Xvfb server of the test's own):
// the window opened as the host opens it, a real plug-in loaded into an empty slot through the
// slot's menu and the open panel (and heard), its editor opened by the load showing the plug-in's
// drawing in place, hidden and shown again from the menu, a row's power switched off by a click on
// the skin, the state saved, and a second insert restored from it showing the same picture and
// rendering the same output. The view's pictures and the host's renders are compared pixel for
// pixel and sample for sample.
//
// The bundle decides once per process whether its windows reach a display, so the session runs in
// a process of its own (a death test's child started afresh), whatever ran before it.

#include "HostTestSettings.h"
#include "host/ChainLayout.h"
#include "host/InsertView.h"
#include "host/OfflineRenderer.h"
#include "host/ProToolsSession.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;

// An Xvfb server on a display number it picks itself, named in $DISPLAY while it runs, with a
// connection of the test's own.
class CPrivateDisplay
{
public:
    ~CPrivateDisplay()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
        m_server.Stop();
        if (m_hadDisplay)
            setenv("DISPLAY", m_previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Empty when it runs, else why not.
    std::string Start()
    {
        if (const char* previous = std::getenv("DISPLAY"))
        {
            m_hadDisplay = true;
            m_previous = previous;
        }
        if (std::string why = m_server.Start("1400x700x24"); !why.empty())
            return why;
        setenv("DISPLAY", GetName().c_str(), 1);
        m_display = XOpenDisplay(GetName().c_str());
        return m_display != nullptr ? std::string() : "no connection to Xvfb";
    }

    // A shown top-level window of that size, or 0.
    Window FindWindow(int width, int height) const
    {
        for (const Window window : ShownWindows())
            if (SizeOf(window) == std::make_pair(width, height))
                return window;
        return 0;
    }

    // A left click at (x, y) of the window, as the server would deliver it.
    void Click(Window window, int x, int y) const { ClickOn(m_display, window, x, y); }

    static void ClickOn(Display* display, Window window, int x, int y)
    {
        TessellarTest::CXvfbServer::Click(display, window, x, y);
    }

    // The shown top-level windows, in stacking order.
    static std::vector<Window> ShownWindows(Display* display)
    {
        return TessellarTest::CXvfbServer::TopLevelWindows(display, true);
    }
    std::vector<Window> ShownWindows() const { return ShownWindows(m_display); }

    // The first shown top-level window that is none of `known`, or 0.
    static Window NewWindow(Display* display, const std::vector<Window>& known)
    {
        for (const Window window : ShownWindows(display))
            if (std::find(known.begin(), known.end(), window) == known.end())
                return window;
        return 0;
    }
    Window NewWindow(const std::vector<Window>& known) const { return NewWindow(m_display, known); }

    // A shown top-level window whose title ends with `name`, or 0.
    Window FindTitled(const std::string& name) const
    {
        for (const Window window : ShownWindows())
        {
            char* title = nullptr;
            const bool named = XFetchName(m_display, window, &title) != 0 && title != nullptr;
            const std::string text = named ? title : "";
            if (title != nullptr)
                XFree(title);
            if (text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0)
                return window;
        }
        return 0;
    }

    // Where a top-level window lies on the screen (there is no window manager to reparent it).
    struct SArea
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool Holds(const SArea& other) const
        {
            return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
                   other.y + other.height <= y + height;
        }
    };
    SArea AreaOf(Window window) const
    {
        XWindowAttributes a;
        if (window == 0 || !XGetWindowAttributes(m_display, window, &a))
            return {};
        return {a.x, a.y, a.width, a.height};
    }

    // How many distinct colours the screen shows in the area: a window something drew into shows
    // many, a blank one a few.
    std::size_t ColoursIn(const SArea& area) const
    {
        if (area.width <= 0 || area.height <= 0)
            return 0;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x, area.y,
                                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        std::set<unsigned long> colours;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                colours.insert(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return colours.size();
    }

    // The window's size, or 0 x 0.
    std::pair<int, int> SizeOf(Window window) const
    {
        XWindowAttributes a;
        if (window == 0 || !XGetWindowAttributes(m_display, window, &a))
            return {0, 0};
        return {a.width, a.height};
    }

    // The whole screen as a PNG.
    void SaveScreen(const std::string& path) const
    {
        TessellarTest::CXvfbServer::SaveScreenshot(m_display, path.c_str());
    }

    const std::string& GetName() const { return m_server.GetName(); }

private:
    TessellarTest::CXvfbServer m_server;
    Display* m_display = nullptr;
    bool m_hadDisplay = false;
    std::string m_previous;
};

// The pixels of a PNG as 0xAARRGGBB, rows top to bottom; empty when it cannot be read.
std::vector<std::uint32_t> ReadPicture(const std::string& path, int& width, int& height)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    std::vector<std::uint32_t> pixels;
    width = height = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_flush(surface);
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < height; ++y)
        {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            pixels.insert(pixels.end(), row, row + width);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

// How many pixels differ between two pictures of one size outside the squares of `radius` around
// the spots; -1 when they cannot be compared.
int DifferingPixels(const std::string& first, const std::string& second,
                    const std::vector<std::pair<int, int>>& spots, int radius)
{
    int width = 0;
    int height = 0;
    int otherWidth = 0;
    int otherHeight = 0;
    const std::vector<std::uint32_t> a = ReadPicture(first, width, height);
    const std::vector<std::uint32_t> b = ReadPicture(second, otherWidth, otherHeight);
    if (a.empty() || width != otherWidth || height != otherHeight)
        return -1;
    int differing = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(column);
            const bool nearClick = std::any_of(spots.begin(), spots.end(), [&](const std::pair<int, int>& spot)
                                               { return std::abs(column - spot.first) <= radius &&
                                                        std::abs(row - spot.second) <= radius; });
            differing += !nearClick && a[i] != b[i] ? 1 : 0;
        }
    return differing;
}

// Half a second of noise on both channels, the same for every insert.
CAudioBuffer Noise()
{
    CAudioBuffer audio;
    audio.sampleRate = HostTest::kRate;
    audio.Resize(2, static_cast<int>(HostTest::kRate / 2));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (auto& channel : audio.channels)
        for (float& value : channel)
            value = sample(random);
    return audio;
}

// The root mean square of the difference of two renders of one length, over both channels.
double DifferenceLevel(const CAudioBuffer& a, const CAudioBuffer& b)
{
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t channel = 0; channel < a.channels.size() && channel < b.channels.size(); ++channel)
        for (std::size_t i = 0; i < a.channels[channel].size() && i < b.channels[channel].size(); ++i)
        {
            const double d = static_cast<double>(a.channels[channel][i]) - b.channels[channel][i];
            sum += d * d;
            ++count;
        }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

CAudioBuffer RenderNoise(CProToolsSession& session, int insert)
{
    const CAudioBuffer input = Noise();
    CAudioBuffer output;
    session.Render(insert, input, nullptr, input.GetFrameCount(), output);
    return output;
}

bool RowPowered(CProToolsSession& session, int insert, int row)
{
    CChainLayout layout;
    return ReadChainLayout(session.GetControls(insert), layout) &&
           layout.rowStates[static_cast<std::size_t>(row)].powered;
}

// A user picking an item of the next pop-up menu. The menu tracks the pointer modally inside the
// view's work, so the pick comes from a thread of its own, on a connection of its own: it waits for
// a window that is none of the known ones and clicks at (x, y) in it.
class CMenuPick
{
public:
    CMenuPick(const std::string& display, std::vector<Window> known, int x, int y)
        : m_thread([this, display, known = std::move(known), x, y] { Pick(display, known, x, y); })
    {
    }
    ~CMenuPick() { Finish(); }
    CMenuPick(const CMenuPick&) = delete;
    CMenuPick& operator=(const CMenuPick&) = delete;

    // Whether the menu appeared and was clicked; stops waiting for it.
    bool Finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_clicked;
    }

private:
    void Pick(const std::string& name, const std::vector<Window>& known, int x, int y)
    {
        Display* display = XOpenDisplay(name.c_str());
        if (display == nullptr)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_stop && std::chrono::steady_clock::now() < deadline)
        {
            if (const Window menu = CPrivateDisplay::NewWindow(display, known); menu != 0)
            {
                CPrivateDisplay::ClickOn(display, menu, x, y);
                m_clicked = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(display);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_clicked{false};
    std::thread m_thread;
};

// Runs the view's work until the condition holds (bounded).
bool RunUntil(CInsertView& view, const std::function<bool()>& done)
{
    for (int round = 0; round < 400; ++round)
    {
        view.Run();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Where the session's clicks land in the window: the slot of the first column in row 2, and the
// first item of a pop-up menu (in the menu's window).
constexpr int kSlotX = 398;
constexpr int kRow2Y = 245;
constexpr int kFirstItemX = 30;
constexpr int kFirstItemY = 12;
// A plug-in whose effect shows at its defaults: it pans the signal from side to side.
constexpr const char* kLoadedPlugin = "/usr/lib/vst/PingPongPan-vst.so";
constexpr const char* kLoadedName = "Ping Pong Pan";

void RunSession()
{
    CPrivateDisplay display;
    const std::string why = display.Start();
    ASSERT_TRUE(why.empty()) << why;
    unsetenv("TESSELLAR_HEADLESS");
    const std::string demo = HostTest::ReadText(std::string(TESSELLAR_HOST_PRESETS_DIR) + "/DemoChain.xml");

    CProToolsSession session;
    const int insert = HostTest::OpenInsertWithState(session, demo);
    ASSERT_GE(insert, 0);
    CInsertView view(session, insert);
    std::string error;
    ASSERT_TRUE(view.Open(error)) << error;
    Window window = 0;
    ASSERT_TRUE(RunUntil(view, [&] { return (window = display.FindWindow(view.GetWidth(), view.GetHeight())) != 0; }))
        << "the insert's window on the display";
    ASSERT_TRUE(RowPowered(session, insert, 0));
    // Mesa's software driver (the plug-in's editor draws with it) keeps records in globals of its
    // own and would be unloaded with the editor's display connection; held loaded, LeakSanitizer
    // still sees them.
    for (const char* driver : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
    const std::string pictures = std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().string();

    // The open panel asks zenity on a display: the one found first on the search path answers
    // with the plug-in the user picks.
    const std::filesystem::path answers =
        std::filesystem::temp_directory_path() / ("tessellar-session-" + std::to_string(getpid()));
    std::filesystem::create_directories(answers);
    {
        std::ofstream zenity(answers / "zenity");
        zenity << "#!/bin/sh\necho " << kLoadedPlugin << "\n";
    }
    std::filesystem::permissions(answers / "zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", (answers.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);

    // An empty slot (first column, row 2): its menu's first item is "Load VST...".
    std::string text;
    double value = 0;
    ASSERT_EQ(view.ReadObject("slot1.loaded", text, value), CInsertView::EObject::kParam);
    ASSERT_EQ(value, 0.0) << "the slot starts empty";
    const std::vector<Window> beforeLoad = display.ShownWindows();
    {
        CMenuPick pick(display.GetName(), display.ShownWindows(), kFirstItemX, kFirstItemY);
        display.Click(window, kSlotX, kRow2Y);
        const bool named = RunUntil(view,
                                    [&]
                                    {
                                        view.ReadObject("slot1.name", text, value);
                                        return text == kLoadedName;
                                    });
        ASSERT_TRUE(pick.Finish()) << "the slot menu appeared";
        ASSERT_TRUE(named) << "the slot shows the loaded plug-in, not \"" << text << "\"";
    }
    ASSERT_EQ(view.ReadObject("slot1.loaded", text, value), CInsertView::EObject::kParam);
    EXPECT_EQ(value, 1.0) << "the loaded plug-in runs";
    {
        // Heard in fresh inserts, so that the session's insert renders from its start later on
        // (the plug-in's own movement goes on with every render).
        std::string loadedState;
        int loadedSize = 0;
        ASSERT_TRUE(session.GetState(insert, loadedState, loadedSize));
        std::string ignored;
        const int withPlugin = session.Insert(2, 2, ignored);
        const int withoutPlugin = session.Insert(2, 2, ignored);
        ASSERT_GE(withPlugin, 0) << ignored;
        ASSERT_GE(withoutPlugin, 0) << ignored;
        ASSERT_TRUE(session.SetState(withPlugin, loadedState));
        ASSERT_TRUE(session.SetState(withoutPlugin, demo));
        const CAudioBuffer heard = RenderNoise(session, withPlugin);
        const CAudioBuffer unheard = RenderNoise(session, withoutPlugin);
        ASSERT_EQ(heard.GetFrameCount(), unheard.GetFrameCount());
        // Rounding alone stays near 1e-7; the pan's swing from its start is far above it.
        EXPECT_GT(DifferenceLevel(heard, unheard), 1e-3) << "the loaded plug-in is heard";
    }

    // A slot opens the editor of the plug-in loaded into it; its menu then starts with "Hide Editor"
    // and, once hidden, with "Show Editor".
    EXPECT_TRUE(RunUntil(view, [&] { return display.FindTitled(kLoadedName) != 0; }))
        << "the loaded plug-in's editor opens by itself";
    {
        // The editor opened by the load shows as one shown again from the menu does: the plug-in
        // draws inside the editor's window, and no window of its own lies elsewhere (the screen's
        // top-left corner, where the editor's window was made before it was centred).
        const Window editor = display.FindTitled(kLoadedName);
        const CPrivateDisplay::SArea editorArea = display.AreaOf(editor);
        EXPECT_GT(editorArea.x, 0) << "the editor's window is centred";
        EXPECT_GT(editorArea.y, 0) << "the editor's window is centred";
        const bool drawn = RunUntil(view, [&] { return display.ColoursIn(editorArea) > 64; });
        display.SaveScreen(pictures + "/insert_session_loaded_editor.png");
        EXPECT_TRUE(drawn) << "the plug-in's drawing shows in its editor's window, not a blank one";
        for (const Window shown : display.ShownWindows())
        {
            if (shown == editor || std::find(beforeLoad.begin(), beforeLoad.end(), shown) != beforeLoad.end())
                continue;
            const CPrivateDisplay::SArea area = display.AreaOf(shown);
            EXPECT_TRUE(editorArea.Holds(area))
                << "a window of the editor at " << area.x << "," << area.y << " (" << area.width << " x "
                << area.height << ") lies outside the editor's window at " << editorArea.x << "," << editorArea.y;
        }
    }
    for (const bool show : {false, true})
    {
        CMenuPick pick(display.GetName(), display.ShownWindows(), kFirstItemX, kFirstItemY);
        display.Click(window, kSlotX, kRow2Y);
        const bool done = RunUntil(view, [&] { return (display.FindTitled(kLoadedName) != 0) == show; });
        ASSERT_TRUE(pick.Finish()) << "the slot menu appeared";
        ASSERT_TRUE(done) << (show ? "the editor's window appears again" : "the editor's window goes");
    }
    const auto [editorWidth, editorHeight] = display.SizeOf(display.FindTitled(kLoadedName));
    EXPECT_GT(editorWidth, 100);
    EXPECT_GT(editorHeight, 100);
    // The plug-in draws from the window's idle calls.
    for (int round = 0; round < 50; ++round)
    {
        view.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    display.SaveScreen(pictures + "/insert_session_editor.png");

    // Row 1's power switch: the first check box of the grid.
    constexpr int kPowerX = 61;
    constexpr int kRow1Y = 217;
    display.Click(window, kPowerX, kRow1Y);
    ASSERT_TRUE(RunUntil(view, [&] { return !RowPowered(session, insert, 0); })) << "row 1 switched off by the click";
    EXPECT_TRUE(RowPowered(session, insert, 1)) << "row 2 untouched";

    std::string report;
    ASSERT_TRUE(view.Capture(pictures + "/insert_session_first.png", report, error)) << error;
    EXPECT_EQ(report, "");
    const CAudioBuffer first = RenderNoise(session, insert);

    // The state as the host saves it, restored into a second insert.
    std::string state;
    int chunkSize = 0;
    ASSERT_TRUE(session.GetState(insert, state, chunkSize));
    std::string ignored;
    const int second = session.Insert(2, 2, ignored);
    ASSERT_GE(second, 0) << ignored;
    ASSERT_TRUE(session.SetState(second, state));
    EXPECT_FALSE(RowPowered(session, second, 0));
    CInsertView restored(session, second);
    ASSERT_TRUE(restored.Open(error)) << error;
    ASSERT_TRUE(restored.Capture(pictures + "/insert_session_second.png", report, error)) << error;
    // The clicked check box keeps the keyboard focus in the first window; its ring is no state.
    EXPECT_EQ(DifferingPixels(pictures + "/insert_session_first.png", pictures + "/insert_session_second.png",
                              {{kPowerX, kRow1Y}, {kSlotX, kRow2Y}}, 10),
              0)
        << "the restored insert shows the same picture";
    const CAudioBuffer again = RenderNoise(session, second);
    ASSERT_EQ(again.GetFrameCount(), first.GetFrameCount());
    EXPECT_EQ(again.channels, first.channels) << "the restored insert renders the same output";

    // The demo chain as it was, with row 1 playing, sounds otherwise: the click was heard.
    const int reference = session.Insert(2, 2, ignored);
    ASSERT_GE(reference, 0) << ignored;
    ASSERT_TRUE(session.SetState(reference, demo));
    EXPECT_NE(RenderNoise(session, reference).channels, first.channels);
    restored.Close();
    view.Close();
    std::filesystem::remove_all(answers);
}

TEST(InsertViewSession, APluginLoadedFromTheSlotMenuAndARowSwitchedOffAreSavedAndRestored)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunSession();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
