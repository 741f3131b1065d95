// The first frame of a small 3D view as a user meets it: `tessellar-host --gui-png` opens the
// effect's window with a skin whose only content is a 160 x 120 VIEW_3D drawn by a render script,
// each run a new process (its renderer started as the bundle loads, as in the first window of a
// session). The host reports the window's first frame, which never waits for the renderer to
// start, and the frame in which the 3D view was drawn: what a user sees of the view, and the
// figure paired with the reference.
//
// The reference is a build that drew 3D views in its own process, named by
// TESSELLAR_BENCH_REFERENCE_HOST and TESSELLAR_BENCH_REFERENCE_BUNDLES (its host program and
// bundle folder), run alike with the same skin, one run after the other, the order swapped at
// every pair; without one, the same skin with a text in the view's place in this build (what the
// view costs). Mesa keeps what it compiles on disk for a process that lets it, which the renderer
// never does (a skin's drawing has no place there): every run here has the driver's caches turned
// off, so that both sides compile what they draw. TESSELLAR_BENCH_HOST and TESSELLAR_BENCH_BUNDLES
// name another build to measure in this one's place. The figures are medians over the pairs; the
// run's CPUs are one or two of the machine's, and the load is the machine's one-minute load
// average when the benchmark ended.

#include "bench/BenchAlternation.h"
#include "bench/scripting/HostFirstFrame.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace ScriptingBench;

const char* const kViewSkin =
    R"(<SKIN width="200" height="150" background_color="#203040"><VIEW_3D width="160" height="120">)"
    R"(<GL_OBJECT_3D render_script="glColor3f(1, 0, 0); glRectf(-0.5f, -0.5f, 0.5f, 0.5f);"/></VIEW_3D></SKIN>)";
const char* const kTextSkin = R"(<SKIN width="200" height="150" background_color="#203040">)"
                              R"(<TEXT value="no view" width="160" height="120"/></SKIN>)";

const std::vector<std::string> kNoDriverCaches = {"MESA_SHADER_CACHE_DISABLE=true", "MESA_GLSL_CACHE_DISABLE=true"};

class CViewRig
{
public:
    CViewRig()
    {
        if (!m_rig.IsReady())
            return;
        const fs::path bundles = FromEnvironment("TESSELLAR_BENCH_BUNDLES", TESSELLAR_BUNDLES_DIR);
        const std::string host = FromEnvironment("TESSELLAR_BENCH_HOST", TESSELLAR_HOST_PROGRAM);
        std::ofstream(m_rig.AddBundle("view", bundles, host) / "default.xml", std::ios::binary) << kViewSkin;
        const std::string referenceHost = FromEnvironment("TESSELLAR_BENCH_REFERENCE_HOST", "");
        const std::string referenceBundles = FromEnvironment("TESSELLAR_BENCH_REFERENCE_BUNDLES", "");
        m_inProcess = !referenceHost.empty() && !referenceBundles.empty();
        const fs::path reference = m_rig.AddBundle("reference", m_inProcess ? fs::path(referenceBundles) : bundles,
                                                   m_inProcess ? referenceHost : host);
        std::ofstream(reference / "default.xml", std::ios::binary) << (m_inProcess ? kViewSkin : kTextSkin);
    }

    bool IsReady() const { return m_rig.IsReady(); }
    bool IsInProcess() const { return m_inProcess; }
    SFirstFrame FirstFrame(const char* kind, std::string& why) const
    {
        return m_rig.FirstFrame(kind, why, kNoDriverCaches);
    }

private:
    CHostRig m_rig;
    bool m_inProcess = false;
};

void BM_GLViewFirstFrame(benchmark::State& state)
{
    const CViewRig rig;
    std::vector<double> windows;
    std::vector<double> views;
    std::vector<double> references;
    std::string why;
    const auto run = [&](bool isView)
    {
        const SFirstFrame frame = rig.FirstFrame(isView ? "view" : "reference", why);
        if (isView)
        {
            windows.push_back(frame.window);
            views.push_back(frame.views);
        }
        else
        {
            // The reference's view, drawn in its first frame (or its window, without a view).
            references.push_back(frame.views);
        }
        return frame.window >= 0.0;
    };
    if (!RunAlternatedPairs(state, rig.IsReady(), run, why))
        return;
    state.counters["window_ms"] = Velto::Bench::Median(windows);
    state.counters["view_ms"] = Velto::Bench::Median(views);
    state.counters[rig.IsInProcess() ? "in_process_ms" : "no_view_ms"] = Velto::Bench::Median(references);
    state.counters["paired_ms"] = Velto::Bench::Median(Differences(views, references));
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_GLViewFirstFrame)->ArgName("cpus")->Arg(1)->Arg(2)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
