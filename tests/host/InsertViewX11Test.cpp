// A user's session with the insert's window on a real display (an Xvfb server of the test's own):
// the window opened as the host opens it, a row's power switched off by a click on the skin, the
// state saved, and a second insert restored from it showing the same picture and rendering the
// same output. The view's pictures and the host's renders are compared pixel for pixel and sample
// for sample.
//
// The bundle decides once per process whether its windows reach a display, so the session runs in
// a process of its own (a death test's child started afresh), whatever ran before it.

#include "HostTestSettings.h"
#include "host/ChainLayout.h"
#include "host/InsertView.h"
#include "host/OfflineRenderer.h"
#include "host/ProToolsSession.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{

using namespace Velto::OfflineHost;

// An Xvfb server on a display number it picks itself, named in $DISPLAY while it runs.
class CPrivateDisplay
{
public:
    ~CPrivateDisplay()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
        if (m_server != 0)
        {
            kill(m_server, SIGTERM);
            int status = 0;
            waitpid(m_server, &status, 0);
        }
        if (m_hadDisplay)
            setenv("DISPLAY", m_previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Empty when it runs, else why not.
    std::string Start()
    {
        static constexpr const char* kXvfb = "/usr/bin/Xvfb";
        if (access(kXvfb, X_OK) != 0)
            return "Xvfb is not installed";
        if (const char* previous = std::getenv("DISPLAY"))
        {
            m_hadDisplay = true;
            m_previous = previous;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        std::vector<std::string> words = {kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1400x700x24",
                                          "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_server, kXvfb, nullptr, nullptr, argv.data(), environ) != 0)
            m_server = 0;
        close(fds[1]);
        std::string number;
        char c = 0;
        while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (m_server == 0 || number.empty())
            return "Xvfb did not start";
        const std::string name = ":" + number;
        setenv("DISPLAY", name.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((m_display = XOpenDisplay(name.c_str())) == nullptr)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return "Xvfb did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // A shown top-level window of that size, or 0.
    Window FindWindow(int width, int height) const
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && a.width == width &&
                a.height == height)
                found = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // A left click at (x, y) of the window, as the server would deliver it.
    void Click(Window window, int x, int y) const
    {
        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = m_display;
            event.xbutton.window = window;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent(m_display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(m_display);
    }

private:
    pid_t m_server = 0;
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

// How many pixels differ between two pictures of one size outside the square of `radius` around
// (x, y); -1 when they cannot be compared.
int DifferingPixels(const std::string& first, const std::string& second, int x, int y, int radius)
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
            const bool nearClick = std::abs(column - x) <= radius && std::abs(row - y) <= radius;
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

    // Row 1's power switch: the first check box of the grid.
    constexpr int kPowerX = 69;
    constexpr int kRow1Y = 217;
    display.Click(window, kPowerX, kRow1Y);
    ASSERT_TRUE(RunUntil(view, [&] { return !RowPowered(session, insert, 0); })) << "row 1 switched off by the click";
    EXPECT_TRUE(RowPowered(session, insert, 1)) << "row 2 untouched";

    const std::string pictures = std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().string();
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
    EXPECT_EQ(DifferingPixels(pictures + "/insert_session_first.png", pictures + "/insert_session_second.png", kPowerX,
                              kRow1Y, 10),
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
}

TEST(InsertViewSession, ARowSwitchedOffByAClickIsSavedAndRestored)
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
