// Loading a synthetic skin of 500 user-interface elements (rows of boxes and bound knobs over a
// model of 100 parameters) into a skin widget inside a window, split into the reader's pass over
// the document with handlers that do nothing (against a SAX pass of the XML library that does
// nothing, on the same bytes: the baseline, measured in the same run) and the whole load (both
// passes, the elements, linking and the native widgets). The skin draws no images, so the image
// share of the load is nil here.
//
// A loaded skin at rest: the process CPU time over 10 s of an idle, loaded skin whose GUI thread
// runs its pending work every 20 ms.

#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinWidget.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "tests/appengine/ui/SkinUITestSupport.h"

#include "bench/appengine/RawXercesPass.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{


constexpr int kParams = 100;
constexpr int kRows = 50; // each row: the ROW, 5 boxes and 4 knobs = 10 elements

std::string MakeSkin()
{
    std::string text = "<SKIN background_color=\"#101010\" margin=\"4\" spacing=\"2\">\n<MODEL>\n";
    for (int i = 0; i < kParams; ++i)
        text += "<PARAM id=\"p" + std::to_string(i) + "\" min=\"0\" max=\"1\" default=\"0.5\" persistent=\"true\"/>\n";
    text += "</MODEL>\n";
    for (int row = 0; row < kRows; ++row)
    {
        text += "<ROW spacing=\"1\">";
        for (int i = 0; i < 5; ++i)
            text += "<BOX color=\"#406080\" width=\"6\" height=\"4\"/>";
        for (int i = 0; i < 4; ++i)
            text += "<IMAGE_PARAM_KNOB param_id=\"p" + std::to_string((row * 4 + i) % kParams) +
                    "\" width=\"4\" height=\"4\"/>";
        text += "</ROW>\n";
    }
    return text + "</SKIN>\n";
}

const std::string& Skin()
{
    static const std::string skin = MakeSkin();
    return skin;
}

const std::string& SkinPath()
{
    static const std::string path = []
    {
        const auto file = std::filesystem::temp_directory_path() / "tessellar-skinui-bench.xml";
        std::ofstream(file) << Skin();
        return file.string();
    }();
    return path;
}

using CRawPass = Velto::Bench::CRawXercesPass;

class CTrue final : public Velto::Core::TIArgReturnCommand<bool, const Velto::Containers::IConstNamedAttributes&>
{
public:
    bool Execute(const Velto::Containers::IConstNamedAttributes&) override { return true; }
};

class CEndTrue final : public Velto::Core::TIReturnCommand<bool>
{
public:
    bool Execute() override { return true; }
};

// The skin reader over the same bytes, every element reaching a handler that does nothing.
struct CReaderPass
{
    CReaderPass() : parser(&log)
    {
        log.SetVerbosity(0);
        for (const char* name : {"SKIN", "MODEL", "PARAM", "ROW", "BOX", "IMAGE_PARAM_KNOB"})
        {
            parser.SetElementStartHandler(name, new CTrue);
            parser.SetElementEndHandler(name, new CEndTrue);
        }
        parser.SetRootElementName("SKIN");
    }
    bool Run(const std::string& text)
    {
        log.Clear();
        return parser.ParseText(text.c_str());
    }
    Velto::CoreUtilities::CMemMessageLog log;
    Velto::AppEngine::CSkinParser parser;
};

// A window with a content widget in which the skin is opened and closed again.
struct CSkinHost
{
    CSkinHost()
    {
        TessellarTest::RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetSize(Velto::Core::C2DSize(400, 400));
        window.Create(nullptr);
        content.SetSize(Velto::Core::C2DSize(400, 400));
        content.Create(window);
        skin.SetShowLoadingReport(false);
    }
    ~CSkinHost() { pool->drain(); }
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void SkinUILoad500Elements(benchmark::State& state)
{
    const std::string& skin = Skin();
    const std::string& path = SkinPath();
    CRawPass raw;
    CReaderPass reader;
    CSkinHost host;
    double rawSeconds = 0.0;
    double readerSeconds = 0.0;
    double loadSeconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        raw.Run(skin);
        const auto t1 = std::chrono::steady_clock::now();
        ok = reader.Run(skin) && ok;
        const auto t2 = std::chrono::steady_clock::now();
        ok = host.skin.Open(host.content, path.c_str(), true) && ok;
        const auto t3 = std::chrono::steady_clock::now();
        host.skin.Destroy();
        rawSeconds += Seconds(t0, t1);
        readerSeconds += Seconds(t1, t2);
        loadSeconds += Seconds(t2, t3);
    }
    if (!ok)
        state.SkipWithError("the synthetic skin did not load");
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_ms"] = 1000.0 * rawSeconds / n;
    state.counters["parse_ms"] = 1000.0 * readerSeconds / n;
    state.counters["load_ms"] = 1000.0 * loadSeconds / n;
    state.counters["parse_over_raw"] = readerSeconds / rawSeconds;
}
BENCHMARK(SkinUILoad500Elements)->Unit(benchmark::kMillisecond)->Iterations(20);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void SkinUIIdleTenSeconds(benchmark::State& state)
{
    CSkinHost host;
    if (!host.skin.Open(host.content, SkinPath().c_str(), true))
        state.SkipWithError("the synthetic skin did not load");
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double before = ProcessCpuSeconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            NSApp->standInRunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        cpu += ProcessCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_10s"] = 1000.0 * cpu / static_cast<double>(state.iterations());
    host.skin.Destroy();
}
BENCHMARK(SkinUIIdleTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
