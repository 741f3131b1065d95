// The product's window as the bundle shows it, off-screen: the effect's plug-in core with its
// skinned GUI, the factory skin opened in a borderless window of the skin's size (as the Pro Tools
// view helper opens it over the host's window), the GUI's timers on a manual clock.
//
// - One control after a value change: the In Gain slider's parameter moves (as a drag moves it,
//   through the skin's copy) and the window draws what changed: the slider and its value text.
//   Goal: within 50 microseconds. The counters give the pixels drawn per change, which show that
//   only what changed was drawn.
// - The tick that shows a host's change, as the live window runs it: the host moves In Gain
//   through the plug-in's parameter, the insert renders a tick's worth of audio (its blocks, and a
//   sweep of memory the size of the second-level cache, as a chain of plug-ins leaves it), then
//   one tick of the GUI thread is timed: the timers that publish the change (their clock advanced
//   by one period) and the display of what changed. Goal: within 50 microseconds.
// - A whole redraw of the window against one plain cairo paint of an image of the same size,
//   timed in alternation (bench/BenchAlternation.h). Goal: within 10 times the paint. Beside it,
//   the same with every widget drawing all of its picture anew (the most a redraw can cost).
// - From the GUI's open to its first frame (the skin's load included), the window made and the
//   GUI closed again outside the time, and the process's first open apart (fonts, images and the
//   skin engine new to it, as in a host that has just loaded the bundle). Goal: under 150 ms.
// - A warm reopen: the same instance's GUI closed and opened again in the window the host keeps,
//   to its first frame, as a user closes the plug-in's window and opens it again.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AudioPluginFromCore.h"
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
#include <filesystem>
#include <memory>
#include <system_error>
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

// What the audio thread leaves behind between two ticks of the window: the insert's blocks of one
// timer period, and the second-level cache filled with other data, as a chain of plug-ins fills it.
class CAudioBetweenTicks
{
public:
    explicit CAudioBetweenTicks(Audio::Plugin::CAudioPluginFromCore::CAudioProcessor& processor)
        : m_processor(processor), m_other(kOtherBytes / sizeof(std::uint64_t), 1)
    {
        Audio::DSP::CProcessSetup setup;
        setup.maxBlockSize = kFrames;
        m_processor.Init(kSampleRate, setup);
        for (int k = 0; k < 2; ++k)
        {
            m_inputs.GetStream(k).Set(m_in + kFrames * k, kFrames, 0, 1, false);
            m_outputs.GetStream(k).Set(m_out + kFrames * k, kFrames, 0, 1, false);
        }
        m_data.inputs = &m_inputs;
        m_data.outputs = &m_outputs;
        m_data.sampleCount = kFrames;
    }

    void Render()
    {
        for (int block = 0; block < kBlocksPerTick; ++block)
        {
            for (int i = 0; i < 2 * kFrames; ++i)
                m_in[i] = 0.25f * static_cast<float>((m_phase + i) % 97) / 97.0f;
            m_phase += kFrames;
            m_processor.Process(m_data);
        }
        for (std::uint64_t& word : m_other)
            word = word * 6364136223846793005u + 1442695040888963407u;
        benchmark::DoNotOptimize(m_other.data());
    }

private:
    static constexpr int kFrames = 32;
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlocksPerTick = 75; // 50 ms
    static constexpr std::size_t kOtherBytes = 1u << 20;

    Audio::Plugin::CAudioPluginFromCore::CAudioProcessor& m_processor;
    float m_in[2 * kFrames] = {};
    float m_out[2 * kFrames] = {};
    Audio::DSP::CAudioStreams m_inputs{2};
    Audio::DSP::CAudioStreams m_outputs{2};
    Audio::DSP::CProcessData m_data;
    int m_phase = 0;
    std::vector<std::uint64_t> m_other;
};

[[gnu::noinline]] void GUITick(NSWindow& window)
{
    CFStandIn::AdvanceManualClock(0.05);
    NSApp->standInRunPending();
    window.displayIfNeeded();
}

void ProductWindowHostChangeTick(benchmark::State& state)
{
    CScene& scene = Scene();
    CProductWindow shown(*scene.product.gui);
    auto* gain = scene.product.Find<DataModel::ICaptureParam>("dsp.input4");
    auto& processor = scene.product.plugin.GetProcessor();
    constexpr int kGainIndex = 4;
    if (!shown.opened || gain == nullptr || processor.GetParams().GetCount() <= kGainIndex)
    {
        state.SkipWithError("the factory skin did not open with its In Gain parameter");
        return;
    }
    CAudioBetweenTicks audio(processor);
    GUITick(*shown.Handle());
    const DataModel::Objects::IConstParamInfo& info = processor.GetParams().GetAt(kGainIndex).GetInfo();
    const double low = info.GetMin();
    const double high = info.GetMax();
    CDrawnArea drawn;
    int step = 0;
    int shownChanges = 0;
    std::vector<double> ticks;
    ticks.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state)
    {
        step = (step + 1) % 10;
        const double value = low + (high - low) * (0.05 + 0.09 * step);
        processor.SetParameterValue(kGainIndex, value);
        audio.Render();
        const auto start = std::chrono::steady_clock::now();
        GUITick(*shown.Handle());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(start, end));
        ticks.push_back(Seconds(start, end));
        shownChanges += gain->GetValue() == processor.GetParams().GetAt(kGainIndex).GetValue() ? 1 : 0;
    }
    const double n = static_cast<double>(state.iterations());
    if (shownChanges != state.iterations() || drawn.displays == 0)
        state.SkipWithError("the window did not take the host's change at every tick");
    // The median: a shared machine's other tenants move a few ticks, not the figure.
    state.counters["tick_median_us"] = 1e6 * Bench::Median(ticks);
    state.counters["pixels_per_change"] = drawn.pixels / n;
    state.counters["displays_per_change"] = drawn.displays / n;
}
BENCHMARK(ProductWindowHostChangeTick)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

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

[[gnu::noinline]] bool Reopen(Audio::Plugin::CAudioPluginSkinGUI& gui, CProductWindow& shown)
{
    GUI::CWidgetBase* content = shown.window.GetContentWidget();
    const bool opened = gui.Open(content) && gui.GetSkinWidget().IsLoaded();
    gui.Show(true);
    content->SetSize(gui.GetSize());
    shown.Handle()->displayIfNeeded();
    return opened;
}

void ProductWindowWarmReopen(benchmark::State& state)
{
    CScene& scene = Scene();
    CProductWindow shown(*scene.product.gui);
    bool ok = shown.opened;
    std::vector<double> reopens;
    for (auto _ : state)
    {
        scene.product.gui->Close();
        NSApp->standInRunPending();
        const auto start = std::chrono::steady_clock::now();
        ok = Reopen(*scene.product.gui, shown) && ok;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(start, end));
        reopens.push_back(Seconds(start, end));
    }
    if (!ok)
        state.SkipWithError("the factory skin did not open again");
    state.counters["reopen_median_ms"] = 1e3 * Bench::Median(reopens);
}
BENCHMARK(ProductWindowWarmReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
