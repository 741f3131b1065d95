// The product's window as the bundle shows it, off-screen.
//
// In this program, the effect's plug-in core with its skinned GUI, the factory skin opened in a
// borderless window of the skin's size (as the Pro Tools view helper opens it over the host's
// window), the GUI's timers on a manual clock:
// - One control after a value change: the In Gain slider's parameter moves (as a drag moves it,
//   through the skin's copy) and the window draws what changed: the slider and its value text.
//   Goal: within 50 microseconds. The counters give the pixels drawn per change, which show that
//   only what changed was drawn.
// - A whole redraw of the window against one plain cairo paint of an image of the same size,
//   timed in alternation (bench/BenchAlternation.h). Goal: within 10 times the paint. Beside it,
//   the same with every widget drawing all of its picture anew (the most a redraw can cost).
//
// Through the host, as a user meets the window: the product bundle's stereo insert in a session
// of the host stand-in, its view opened as the host opens it (host/InsertView.h: the host asks for
// the view's size, makes its window and port, the plug-in puts its window over it), the bundle's
// own timers on the real clock:
// - The first open: from the host's question for the view's size to the first frame drawn, in a
//   process that has loaded the bundle and made the insert but never shown a window (fonts,
//   images and the skin engine new to it). Each sample is a fresh process: this program run
//   again (kFirstOpenChild). Goal: under 150 ms.
// - A reopen: the window closed through the host and opened again to its first frame, as a user
//   closes the plug-in's window and opens it again.
// - The tick that shows a host's change, as the live window runs it: the host moves In Gain
//   through its control, the insert renders a tick's worth of audio through the host's render
//   call (and a sweep of memory the size of the second-level cache, as a chain of plug-ins leaves
//   it), the real clock reaches the window's next timer, then one run of the window is timed (the
//   timers that publish the change and the display of what changed). Goal: within 50 microseconds.

#include "bench/BenchAlternation.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "tests/product/ProductWindowSupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using namespace Velto;
using TessellarTest::CDrawnArea;
using TessellarTest::CProductPlugin;
using TessellarTest::CProductWindow;

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The page faults of the calling thread so far, minor and major: memory touched for the first time,
// and pages read from disk.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct CScene
{
    CScene()
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        CFStandIn::SetManualClock(true, 1000.0);
    }
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    CProductPlugin product;
};

CScene& Scene()
{
    // The scene lives as long as the process (its windows and the stand-ins' statics go in no
    // order of ours), so only its user folder is removed at exit.
    static CScene* scene = []
    {
        auto* made = new CScene();
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(Scene().product.user, ignored);
            });
        return made;
    }();
    return *scene;
}

// What each benchmark times, kept out of line so that an instruction count can name it
// (valgrind --tool=callgrind --toggle-collect=<name>).
[[gnu::noinline]] void ChangeOneControl(DataModel::ICaptureParam& param, double value, NSWindow& window)
{
    param.SetValue(value);
    window.displayIfNeeded();
}

[[gnu::noinline]] void RedrawWhole(NSWindow& window)
{
    window.display();
}

[[gnu::noinline]] void RedrawFromScratch(CProductWindow& window)
{
    window.FullRedraw();
}

[[gnu::noinline]] void PaintPlain(cairo_t* cr, cairo_surface_t* surface)
{
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.16);
    cairo_paint(cr);
    cairo_surface_flush(surface);
}

void ProductWindowOneControl(benchmark::State& state)
{
    CScene& scene = Scene();
    CProductWindow shown(*scene.product.gui);
    auto* gain = scene.product.Find<DataModel::ICaptureParam>("dsp.input4");
    if (!shown.opened || gain == nullptr)
    {
        state.SkipWithError("the factory skin did not open with its In Gain parameter");
        return;
    }
    NSApp->standInRunPending();
    shown.Handle()->displayIfNeeded();
    const double low = gain->GetInfo().GetMin();
    const double high = gain->GetInfo().GetMax();
    CDrawnArea drawn;
    int step = 0;
    for (auto _ : state)
    {
        // Ten positions across the range, as a drag passes them.
        step = (step + 1) % 10;
        ChangeOneControl(*gain, low + (high - low) * (0.05 + 0.09 * step), *shown.Handle());
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pixels_per_change"] = drawn.pixels / n;
    state.counters["displays_per_change"] = drawn.displays / n;
}
BENCHMARK(ProductWindowOneControl)->Unit(benchmark::kMicrosecond)->Iterations(500);
// otherwise the window is drawn again as it is shown (the widgets' kept pictures copied).
void WholeRedrawAgainstPaint(benchmark::State& state, bool fromScratch)
{
    CScene& scene = Scene();
    CProductWindow shown(*scene.product.gui);
    if (!shown.opened)
    {
        state.SkipWithError("the factory skin did not open");
        return;
    }
    int width = 0;
    int height = 0;
    shown.Handle()->standInPixels(&width, &height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    NSWindow* window = shown.Handle();
    const auto redraw = [&shown, window, fromScratch]
    {
        if (fromScratch)
            RedrawFromScratch(shown);
        else
            RedrawWhole(*window);
    };
    const Bench::CAlternated times =
        Bench::Alternate(state, 8, redraw, [cr, surface] { PaintPlain(cr, surface); });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["redraw_us"] = times.tested * 1e6;
    state.counters["paint_us"] = times.reference * 1e6;
    state.counters["redraw_per_paint"] = times.tested / times.reference;
}

void ProductWindowWholeRedrawAgainstPaint(benchmark::State& state)
{
    WholeRedrawAgainstPaint(state, false);
}
BENCHMARK(ProductWindowWholeRedrawAgainstPaint)->Iterations(30);

void ProductWindowRedrawFromScratchAgainstPaint(benchmark::State& state)
{
    WholeRedrawAgainstPaint(state, true);
}
BENCHMARK(ProductWindowRedrawFromScratchAgainstPaint)->Iterations(30);

// ---- through the host ----------------------------------------------------------------------------

using OfflineHost::CInsertView;
using OfflineHost::CProToolsSession;

constexpr double kSampleRate = 48000.0;
constexpr int kQuantum = 32;
// What this program is given to make one first open in a fresh process of its own.
constexpr const char* kFirstOpenChild = "--first-open-in-a-fresh-process";

// The product bundle's stereo insert in a session of the host stand-in, rendered once with the
// transport stopped as the host's engine does before playback, and its view as the host opens it.
class CHostedWindow
{
public:
    bool Open(std::string& error)
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        if (!m_session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kSampleRate, kQuantum, error))
            return false;
        m_insert = m_session.Insert(2, 2, error);
        if (m_insert < 0)
            return false;
        const void* worker = m_session.GetWorker(m_insert);
        if (worker == nullptr || !m_session.GetHost().FindWorkerCall(worker, m_call))
        {
            error = "the insert publishes no render call";
            return false;
        }
        m_in.assign(static_cast<std::size_t>(kQuantum), 0.0f);
        m_out.assign(static_cast<std::size_t>(2 * kQuantum), 0.0f);
        m_block.frames = kQuantum;
        m_block.inputs.assign(static_cast<std::size_t>(m_session.GetInputPorts(m_insert)), m_in.data());
        m_block.outputs = {m_out.data(), m_out.data() + kQuantum};
        if (!m_session.GetHost().RenderWorker(m_call, m_block))
        {
            error = "the host could not render the insert";
            return false;
        }
        m_view = std::make_unique<CInsertView>(m_session, m_insert);
        return true;
    }
    CProToolsSession& Session() { return m_session; }
    int GetInsert() const { return m_insert; }
    CInsertView& View() { return *m_view; }
    // `blocks` blocks of a quiet signal through the host's render call.
    bool Render(int blocks)
    {
        bool ok = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int f = 0; f < kQuantum; ++f)
                m_in[static_cast<std::size_t>(f)] = 0.25f * static_cast<float>((m_phase + f) % 97) / 97.0f;
            m_phase += kQuantum;
            ok = m_session.GetHost().RenderWorker(m_call, m_block) && ok;
        }
        return ok;
    }

private:
    CProToolsSession m_session;
    int m_insert = -1;
    ProToolsStandIn::SHostWorkerCall m_call;
    ProToolsStandIn::SHostRenderBlock m_block;
    std::vector<float> m_in;
    std::vector<float> m_out;
    int m_phase = 0;
    std::unique_ptr<CInsertView> m_view;
};

// What each timed path runs, kept out of line so that an instruction count can name it
// (valgrind --tool=callgrind --toggle-collect=<name>, with --trace-children=yes for the first
// open). Not folded together either: the first open and the reopen run the same call.
[[gnu::noipa]] bool OpenToFirstFrame(CInsertView& view, std::string& error)
{
    return view.Open(error);
}

[[gnu::noipa]] bool Reopen(CInsertView& view, std::string& error)
{
    return view.Open(error);
}

[[gnu::noinline]] void CloseThroughTheHost(CInsertView& view)
{
    view.Close();
}

[[gnu::noinline]] void GUITick(CInsertView& view)
{
    view.Run();
}

// The first open in this process, its figures to the standard output, one "name value" a line.
int RunFirstOpen()
{
    CHostedWindow hosted;
    std::string error;
    if (!hosted.Open(error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const long faults = PageFaults();
    const double cpu = ThreadCpuSeconds();
    if (!OpenToFirstFrame(hosted.View(), error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("first_frame_seconds %.9f\ncpu_seconds %.9f\npage_faults %ld\n",
                hosted.View().GetFirstFrameSeconds(), ThreadCpuSeconds() - cpu, PageFaults() - faults);
    std::fflush(stdout);
    return 0;
}

struct CFirstOpen
{
    double seconds = -1.0;
    double cpuSeconds = -1.0;
    double pageFaults = -1.0;
};

// This program run again for one first open; false, with why, when it did not report one.
bool FirstOpenInAFreshProcess(CFirstOpen& open, std::string& error)
{
    int channel[2];
    if (pipe(channel) != 0)
    {
        error = "no pipe for the first open's process";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    // The link's target, not the link: under valgrind --trace-children the link names valgrind's
    // own tool, the target this program.
    std::error_code failed;
    std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
    if (failed)
        program = "/proc/self/exe";
    std::string mode = kFirstOpenChild;
    char* const argv[] = {program.data(), mode.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof(buffer))) != 0;)
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = "the first open's process failed";
        return false;
    }
    std::istringstream lines(text);
    std::string name;
    double value = 0.0;
    while (lines >> name >> value)
    {
        if (name == "first_frame_seconds")
            open.seconds = value;
        else if (name == "cpu_seconds")
            open.cpuSeconds = value;
        else if (name == "page_faults")
            open.pageFaults = value;
    }
    if (open.seconds < 0.0)
        error = "the first open's process reported no first frame";
    return open.seconds >= 0.0;
}

double Smallest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double Largest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

void ProductWindowOpenToFirstFrame(benchmark::State& state)
{
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<double> faults;
    for (auto _ : state)
    {
        CFirstOpen open;
        std::string error;
        if (!FirstOpenInAFreshProcess(open, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(open.seconds);
        seconds.push_back(open.seconds);
        cpu.push_back(open.cpuSeconds);
        faults.push_back(open.pageFaults);
    }
    state.counters["first_open_ms"] = 1e3 * Bench::Median(seconds);
    state.counters["first_open_min_ms"] = 1e3 * Smallest(seconds);
    state.counters["first_open_max_ms"] = 1e3 * Largest(seconds);
    state.counters["first_open_cpu_ms"] = 1e3 * Bench::Median(cpu);
    state.counters["first_open_page_faults"] = Bench::Median(faults);
}
BENCHMARK(ProductWindowOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void ProductWindowWarmReopen(benchmark::State& state)
{
    CHostedWindow hosted;
    std::string error;
    if (!hosted.Open(error) || !hosted.View().Open(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> reopens;
    std::vector<double> closes;
    bool ok = true;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CloseThroughTheHost(hosted.View());
        closes.push_back(Seconds(start, std::chrono::steady_clock::now()));
        ok = Reopen(hosted.View(), error) && ok;
        const double reopen = hosted.View().GetFirstFrameSeconds();
        state.SetIterationTime(reopen);
        reopens.push_back(reopen);
    }
    if (!ok)
        state.SkipWithError(("the window did not open again: " + error).c_str());
    state.counters["reopen_median_ms"] = 1e3 * Bench::Median(reopens);
    state.counters["close_median_ms"] = 1e3 * Bench::Median(closes);
}
BENCHMARK(ProductWindowWarmReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// What a chain of plug-ins leaves in the caches between two ticks of the window: the second-level
// cache filled with other data.
class CCacheSweep
{
public:
    void Run()
    {
        for (std::uint64_t& word : m_other)
            word = word * 6364136223846793005u + 1442695040888963407u;
        benchmark::DoNotOptimize(m_other.data());
    }

private:
    std::vector<std::uint64_t> m_other = std::vector<std::uint64_t>((1u << 20) / sizeof(std::uint64_t), 1);
};

// The host control of the insert named `name`, or -1.
int FindControl(CProToolsSession& session, int insert, const char* name)
{
    for (const OfflineHost::CProToolsControl& control : session.GetControls(insert))
        if (control.name == name)
            return control.index;
    return -1;
}

void ProductWindowHostChangeTick(benchmark::State& state)
{
    // The window's timers publish the plug-in's values every 50 ms.
    constexpr double kTimerPeriod = 0.05;
    constexpr int kBlocksPerTick = static_cast<int>(kTimerPeriod * kSampleRate) / kQuantum;
    CHostedWindow hosted;
    std::string error;
    if (!hosted.Open(error) || !hosted.View().Open(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const int gain = FindControl(hosted.Session(), hosted.GetInsert(), "In Gain");
    const auto shown = [&]
    {
        std::string text;
        double value = 0.0;
        return hosted.View().ReadObject("dsp.input4", text, value) == CInsertView::EObject::kParam ? value : -1.0;
    };
    if (gain < 0 || shown() < 0.0)
    {
        state.SkipWithError("the factory skin did not open with its In Gain parameter, or the host has no such control");
        return;
    }
    CCacheSweep sweep;
    GUITick(hosted.View());
    auto lastTick = std::chrono::steady_clock::now();
    double before = shown();
    int step = 0;
    int shownChanges = 0;
    bool rendered = true;
    std::vector<double> ticks;
    ticks.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state)
    {
        // Ten positions across the range, each a change from the last.
        step = (step + 1) % 10;
        const double position = 0.05 + 0.09 * step;
        hosted.Session().SetControlValue(hosted.GetInsert(), gain,
                                         static_cast<std::int32_t>(-2147483648.0 + position * 4294967295.0));
        rendered = hosted.Render(kBlocksPerTick) && rendered;
        sweep.Run();
        // A timer that fired during the last tick is due again within a period of its end, on the
        // clock the window runs by.
        std::this_thread::sleep_until(lastTick + std::chrono::duration<double>(kTimerPeriod * 1.02));
        const auto start = std::chrono::steady_clock::now();
        GUITick(hosted.View());
        const auto end = std::chrono::steady_clock::now();
        lastTick = end;
        state.SetIterationTime(Seconds(start, end));
        ticks.push_back(Seconds(start, end));
        const double now = shown();
        shownChanges += now != before ? 1 : 0;
        before = now;
    }
    if (!rendered)
        state.SkipWithError("the host could not render the insert");
    else if (shownChanges != state.iterations())
        state.SkipWithError(("the window showed the host's change at " + std::to_string(shownChanges) + " ticks of " +
                             std::to_string(state.iterations()))
                                .c_str());
    // The median: a shared machine's other tenants move a few ticks, not the figure.
    state.counters["tick_median_us"] = 1e6 * Bench::Median(ticks);
}
BENCHMARK(ProductWindowHostChangeTick)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(100);

} // namespace

// A first open in a fresh process (kFirstOpenChild) is this program run again with that word
// alone; otherwise the benchmarks run as Google Benchmark's own main runs them.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kFirstOpenChild) == 0)
        return RunFirstOpen();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
