// The first frame of a scripted skin as a user meets it: `tessellar-host --gui-png` opens the
// effect's window once with the factory skin and once with the same skin and 20 script sections
// added, one run after the other, the order swapped at every pair. Each run is a new process, so
// that every scripted run starts its own script checker, as the first window of a session does.
// The figures are the medians of the first frames the host reports and the median of the pairs'
// differences (scripted minus plain), which is what the scripts cost; the run's CPUs are one or
// two of the machine's, and the load is the machine's one-minute load average when the
// benchmark ended.
//
// TESSELLAR_BENCH_HOST and TESSELLAR_BENCH_BUNDLES name another build's host program and bundle
// folder, to measure it alike.

#include "bench/BenchAlternation.h"
#include "bench/scripting/HostFirstFrame.h"
#include "bench/scripting/SkinScriptSection.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace ScriptingBench;

constexpr int kSections = 20;

// Two copies of the effect bundle: `plain` with the factory skin, `scripted` with the sections
// added to its model.
class CFirstFrameRig
{
public:
    CFirstFrameRig()
    {
        if (!m_rig.IsReady())
            return;
        const fs::path from = FromEnvironment("TESSELLAR_BENCH_BUNDLES", TESSELLAR_BUNDLES_DIR);
        const std::string host = FromEnvironment("TESSELLAR_BENCH_HOST", TESSELLAR_HOST_PROGRAM);
        m_rig.AddBundle("plain", from, host);
        const fs::path skins = m_rig.AddBundle("scripted", from, host);
        std::string skin = ReadAll(skins / "default.xml");
        const std::size_t model = skin.find("<MODEL>");
        if (model == std::string::npos)
            return;
        std::string scripts;
        for (int n = 0; n < kSections; ++n)
        {
            std::ofstream(skins / ("skin" + std::to_string(n) + ".as"), std::ios::binary) << SkinScriptSection(n);
            scripts += "<SCRIPT src=\"skin" + std::to_string(n) + ".as\"/>";
        }
        skin.insert(model + 7, scripts);
        std::ofstream(skins / "default.xml", std::ios::binary) << skin;
        m_ready = true;
    }

    bool IsReady() const { return m_ready; }

    // The first frame the host reports for the window of the `kind` bundle, in milliseconds, or a
    // negative value with `why`.
    double FirstFrame(const char* kind, std::string& why) const { return m_rig.FirstFrame(kind, why).window; }

private:
    CHostRig m_rig;
    bool m_ready = false;
};

void BM_ScriptedSkinFirstFrame(benchmark::State& state)
{
    const CFirstFrameRig rig;
    std::vector<double> plain;
    std::vector<double> scripted;
    std::string why;
    const auto run = [&](bool isScripted)
    {
        const double time = rig.FirstFrame(isScripted ? "scripted" : "plain", why);
        (isScripted ? scripted : plain).push_back(time);
        return time >= 0.0;
    };
    if (!RunAlternatedPairs(state, rig.IsReady(), run, why))
        return;
    state.counters["plain_ms"] = Velto::Bench::Median(plain);
    state.counters["scripted_ms"] = Velto::Bench::Median(scripted);
    state.counters["scripts_ms"] = Velto::Bench::Median(Differences(scripted, plain));
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_ScriptedSkinFirstFrame)->ArgName("cpus")->Arg(1)->Arg(2)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
