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
#include "bench/scripting/SkinScriptSection.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr int kSections = 20;

std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}


// Two copies of the effect bundle in a folder of the benchmark's own: `plain` with the factory
// skin, `scripted` with the sections added to its model. Whole copies, the programs beside the
// bundle's code too, as a user has them: a bundle finds its factory skin and its checker beside
// the file its code was loaded from.
class CFirstFrameRig
{
public:
    CFirstFrameRig()
    {
        char pattern[] = "/tmp/tessellar-first-frame-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        m_folder = pattern;
        const fs::path from = fs::path(FromEnvironment("TESSELLAR_BENCH_BUNDLES", TESSELLAR_BUNDLES_DIR)) /
                              "TessellarFx.dpm" / "Contents";
        for (const char* kind : {"plain", "scripted"})
        {
            const fs::path to = m_folder / kind / "TessellarFx.dpm" / "Contents";
            fs::create_directories(to);
            fs::copy(from, to, fs::copy_options::recursive);
        }
        const fs::path skins = m_folder / "scripted" / "TessellarFx.dpm" / "Contents" / "Resources" /
                               "TessellarFx data" / "Skins";
        std::string skin = ReadAll(skins / "default.xml");
        const std::size_t model = skin.find("<MODEL>");
        if (model == std::string::npos)
            return;
        std::string scripts;
        for (int n = 0; n < kSections; ++n)
        {
            std::ofstream(skins / ("skin" + std::to_string(n) + ".as"), std::ios::binary) << ScriptingBench::SkinScriptSection(n);
            scripts += "<SCRIPT src=\"skin" + std::to_string(n) + ".as\"/>";
        }
        skin.insert(model + 7, scripts);
        std::ofstream(skins / "default.xml", std::ios::binary) << skin;
        // A tenth of a second of silence and a preset with no plug-in: the run is the window's.
        std::ofstream(m_folder / "preset.xml")
            << "<Preset version=\"4\" progName=\"Bench\"><inputParams count=\"88\" p1=\"1\" p2=\"1\"/>"
               "<inputCustomProperties count=\"66\"></inputCustomProperties></Preset>";
        WriteSilence(m_folder / "input.wav", 4800);
        m_ready = true;
    }
    ~CFirstFrameRig()
    {
        if (!m_folder.empty())
        {
            std::error_code error;
            fs::remove_all(m_folder, error);
        }
    }

    bool IsReady() const { return m_ready; }

    // The first frame the host reports for the window of the `kind` bundle, in milliseconds, or a
    // negative value with `why`.
    double FirstFrame(const char* kind, std::string& why) const
    {
        const std::string host = FromEnvironment("TESSELLAR_BENCH_HOST", TESSELLAR_HOST_PROGRAM);
        const std::string bundles = (m_folder / kind).string();
        const std::string out = (m_folder / "host.out").string();
        std::vector<std::string> arguments = {host,        "--bundles", bundles,      "--gui-png", "window.png",
                                              "input.wav", "out.wav",   "preset.xml"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            why = "the host " + host + " could not be started";
            return -1.0;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
        {
        }
        const std::string said = ReadAll(out);
        const std::size_t at = said.find("first frame ");
        double milliseconds = -1.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos ||
            std::sscanf(said.c_str() + at, "first frame %lf ms", &milliseconds) != 1)
        {
            why = std::string("the ") + kind + " run did not show its window: " + said.substr(0, 400);
            return -1.0;
        }
        if (said.find("skin: loaded with no error and no warning") == std::string::npos)
        {
            why = std::string("the ") + kind + " skin did not load cleanly: " + said.substr(0, 400);
            return -1.0;
        }
        return milliseconds;
    }

private:
    static void WriteSilence(const fs::path& path, int frames)
    {
        std::ofstream wav(path, std::ios::binary);
        const auto put = [&wav](std::uint32_t value, int bytes)
        {
            for (int n = 0; n < bytes; ++n)
                wav.put(static_cast<char>((value >> (8 * n)) & 0xff));
        };
        const std::uint32_t data = static_cast<std::uint32_t>(frames) * 4;
        wav << "RIFF";
        put(36 + data, 4);
        wav << "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(48000, 4);
        put(48000 * 4, 4);
        put(4, 2);
        put(16, 2);
        wav << "data";
        put(data, 4);
        for (std::uint32_t n = 0; n < data; ++n)
            wav.put(0);
    }

    fs::path m_folder;
    bool m_ready = false;
};

// Holds the calling thread (and the processes it starts) to the first `count` CPUs it may use.
class CCpuScope
{
public:
    explicit CCpuScope(int count)
    {
        m_held = ::sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &m_before))
            {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        m_ok = m_held && taken == count && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
    }
    ~CCpuScope()
    {
        if (m_held)
            ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    bool IsHeld() const { return m_ok; }

private:
    cpu_set_t m_before{};
    bool m_held = false;
    bool m_ok = false;
};

double LoadAverage()
{
    double load = -1.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1.0;
        std::fclose(file);
    }
    return load;
}

void BM_ScriptedSkinFirstFrame(benchmark::State& state)
{
    const CFirstFrameRig rig;
    if (!rig.IsReady())
    {
        state.SkipWithError("the bundles could not be made");
        return;
    }
    const CCpuScope cpus(static_cast<int>(state.range(0)));
    if (!cpus.IsHeld())
    {
        state.SkipWithError("the machine has fewer CPUs for this process");
        return;
    }
    std::vector<double> plain;
    std::vector<double> scripted;
    std::vector<double> differences;
    bool scriptedFirst = false;
    std::string why;
    for (auto _ : state)
    {
        double times[2] = {0.0, 0.0};
        for (int n = 0; n < 2; ++n)
        {
            const bool isScripted = (n == 0) == scriptedFirst;
            times[isScripted ? 1 : 0] = rig.FirstFrame(isScripted ? "scripted" : "plain", why);
            if (times[isScripted ? 1 : 0] < 0.0)
            {
                state.SkipWithError(why.c_str());
                return;
            }
        }
        plain.push_back(times[0]);
        scripted.push_back(times[1]);
        differences.push_back(times[1] - times[0]);
        scriptedFirst = !scriptedFirst;
    }
    state.counters["plain_ms"] = Velto::Bench::Median(plain);
    state.counters["scripted_ms"] = Velto::Bench::Median(scripted);
    state.counters["scripts_ms"] = Velto::Bench::Median(differences);
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_ScriptedSkinFirstFrame)->ArgName("cpus")->Arg(1)->Arg(2)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
