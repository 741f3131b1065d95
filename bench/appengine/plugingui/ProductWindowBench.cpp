// The product's window as the bundle shows it, off-screen: the effect's plug-in core with its
// skinned GUI, the factory skin opened in a borderless window of the skin's size (as the Pro Tools
// view helper opens it over the host's window), the GUI's timers on a manual clock.
//
// - One control after a value change: the In Gain slider's parameter moves (as a drag moves it,
//   through the skin's copy) and the window draws what changed: the slider and its value text.
//   Goal: within 50 microseconds. The counters give the pixels drawn per change, which show that
//   only what changed was drawn.
// - A whole redraw of the window against one plain cairo paint of an image of the same size,
//   timed in alternation (bench/BenchAlternation.h). Goal: within 10 times the paint. Beside it,
//   the same with every widget drawing all of its picture anew (the most a redraw can cost).
// - From the GUI's open to its first frame (the skin's load included), the window made and the
//   GUI closed again outside the time, and the process's first open apart (fonts, images and the
//   skin engine new to it, as in a host that has just loaded the bundle). Goal: under 150 ms.

#include "bench/BenchAlternation.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "tests/product/ProductWindowSupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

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

[[gnu::noinline]] std::unique_ptr<CProductWindow> OpenToFirstFrame(Audio::Plugin::CAudioPluginSkinGUI& gui)
{
    return std::make_unique<CProductWindow>(gui);
}

// The process's first open, as a host's is: the fonts, the images and the skin engine's tables
// are all new to it.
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

struct CFirstOpen
{
    double seconds = -1.0;
    double cpuSeconds = -1.0;
    long pageFaults = -1;
};

[[gnu::noinline]] CFirstOpen FirstOpen(CProductPlugin& product)
{
    CFirstOpen first;
    const long faults = PageFaults();
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CProductWindow> shown = OpenToFirstFrame(*product.gui);
    const auto end = std::chrono::steady_clock::now();
    if (shown->opened)
    {
        first.seconds = Seconds(start, end);
        first.cpuSeconds = ThreadCpuSeconds() - cpu;
        first.pageFaults = PageFaults() - faults;
    }
    return first;
}

struct CScene
{
    CScene()
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        CFStandIn::SetManualClock(true, 1000.0);
        firstOpen = FirstOpen(product);
    }
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    CProductPlugin product;
    CFirstOpen firstOpen;
};

CScene& Scene()
{
    static CScene* scene = new CScene();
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

// `fromScratch`: every widget draws all of its picture anew, as after everything changed;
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

void ProductWindowOpenToFirstFrame(benchmark::State& state)
{
    CScene& scene = Scene();
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto shown = OpenToFirstFrame(*scene.product.gui);
        const auto end = std::chrono::steady_clock::now();
        ok = shown->opened && ok;
        seconds += Seconds(start, end);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the factory skin did not open");
    state.counters["open_to_first_frame_ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["first_open_in_process_ms"] = 1000.0 * scene.firstOpen.seconds;
    state.counters["first_open_cpu_ms"] = 1000.0 * scene.firstOpen.cpuSeconds;
    state.counters["first_open_page_faults"] = static_cast<double>(scene.firstOpen.pageFaults);
}
BENCHMARK(ProductWindowOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
