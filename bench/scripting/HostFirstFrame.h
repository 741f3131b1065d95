#pragma once

// What the benchmarks of a window's first frame through `tessellar-host --gui-png` share: copies of
// the effect bundle in a folder of their own (whole, the programs beside the bundle's code too, as
// a user has them: a bundle finds its factory skin, its checker and its renderer beside the file
// its code was loaded from), a run of the host that reports the first frame, the CPUs a run may
// use, and the machine's load.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace ScriptingBench
{

namespace fs = std::filesystem;

inline std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tenth of a second of silence in a 16-bit stereo WAV file.
inline void WriteSilence(const fs::path& path, int frames)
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

// What a run of the host reported of its window, in milliseconds: the first frame, and the frame
// in which its 3D views were drawn (the first frame's when none waited).
struct SFirstFrame
{
    double window = -1.0;
    double views = -1.0;
};

// A folder of the benchmark's own with the effect bundle in it once for each kind of run, and the
// preset and input every run renders: a preset with no plug-in, a tenth of a second of silence
// (the run is the window's). Removed with it.
class CHostRig
{
public:
    CHostRig()
    {
        char pattern[] = "/tmp/tessellar-first-frame-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        m_folder = pattern;
        std::ofstream(m_folder / "preset.xml")
            << "<Preset version=\"4\" progName=\"Bench\"><inputParams count=\"88\" p1=\"1\" p2=\"1\"/>"
               "<inputCustomProperties count=\"66\"></inputCustomProperties></Preset>";
        WriteSilence(m_folder / "input.wav", 4800);
    }
    ~CHostRig()
    {
        if (!m_folder.empty())
        {
            std::error_code error;
            fs::remove_all(m_folder, error);
        }
    }
    CHostRig(const CHostRig&) = delete;
    CHostRig& operator=(const CHostRig&) = delete;

    bool IsReady() const { return !m_folder.empty(); }

    // A copy of the effect bundle of `bundles` for the runs of `kind`, run by `host`; its factory
    // skin folder, to change the skin in.
    fs::path AddBundle(const std::string& kind, const fs::path& bundles, const std::string& host)
    {
        const fs::path to = m_folder / kind / "TessellarFx.dpm" / "Contents";
        fs::create_directories(to);
        fs::copy(bundles / "TessellarFx.dpm" / "Contents", to, fs::copy_options::recursive);
        m_hosts.emplace_back(kind, host);
        return to / "Resources" / "TessellarFx data" / "Skins";
    }

    // The first frame the host reports for the window of the `kind` bundle, or negative times with
    // `why`. `environment`: NAME=VALUE entries added to the host's.
    SFirstFrame FirstFrame(const std::string& kind, std::string& why,
                           const std::vector<std::string>& environment = {}) const
    {
        std::string host;
        for (const auto& [named, program] : m_hosts)
            if (named == kind)
                host = program;
        const std::string bundles = (m_folder / kind).string();
        const std::string out = (m_folder / "host.out").string();
        std::vector<std::string> arguments = {host,        "--bundles", bundles,      "--gui-png", "window.png",
                                              "input.wav", "out.wav",   "preset.xml"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries(environment);
        for (char** entry = environ; *entry != nullptr; ++entry)
            entries.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        SFirstFrame frame;
        if (spawned != 0)
        {
            why = "the host " + host + " could not be started";
            return frame;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
        {
        }
        const std::string said = ReadAll(out);
        const std::size_t at = said.find("first frame ");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos ||
            std::sscanf(said.c_str() + at, "first frame %lf ms", &frame.window) != 1)
        {
            why = "the " + kind + " run did not show its window: " + said.substr(0, 400);
            frame.window = -1.0;
            return frame;
        }
        if (said.find("skin: loaded with no error and no warning") == std::string::npos)
        {
            why = "the " + kind + " skin did not load cleanly: " + said.substr(0, 400);
            frame.window = -1.0;
            return frame;
        }
        frame.views = frame.window;
        if (const std::size_t drawn = said.find("its 3D views drawn ", at); drawn != std::string::npos)
            std::sscanf(said.c_str() + drawn, "its 3D views drawn %lf ms", &frame.views);
        return frame;
    }

private:
    fs::path m_folder;
    std::vector<std::pair<std::string, std::string>> m_hosts;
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
    CCpuScope(const CCpuScope&) = delete;
    CCpuScope& operator=(const CCpuScope&) = delete;
    bool IsHeld() const { return m_ok; }

private:
    cpu_set_t m_before{};
    bool m_held = false;
    bool m_ok = false;
};

// Runs the benchmark's iterations as pairs, `run(true)` and `run(false)`, the order swapped at
// every pair, on the first state.range(0) CPUs of the process. Each run answers whether it went;
// one that did not skips the benchmark with `why`, as a rig that is not `ready` or CPUs the machine
// does not have do. False when the benchmark was skipped.
template <typename Run> bool RunAlternatedPairs(benchmark::State& state, bool ready, Run run, std::string& why)
{
    if (!ready)
    {
        state.SkipWithError("the bundles could not be made");
        return false;
    }
    const CCpuScope cpus(static_cast<int>(state.range(0)));
    if (!cpus.IsHeld())
    {
        state.SkipWithError("the machine has fewer CPUs for this process");
        return false;
    }
    bool testedFirst = false;
    for (auto _ : state)
    {
        for (int n = 0; n < 2; ++n)
            if (!run((n == 0) == testedFirst))
            {
                state.SkipWithError(why.c_str());
                return false;
            }
        testedFirst = !testedFirst;
    }
    return true;
}

// What each pair of two series differs by, `tested` minus `reference`.
inline std::vector<double> Differences(const std::vector<double>& tested, const std::vector<double>& reference)
{
    std::vector<double> differences;
    for (std::size_t n = 0; n < tested.size() && n < reference.size(); ++n)
        differences.push_back(tested[n] - reference[n]);
    return differences;
}

inline double LoadAverage()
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

} // namespace ScriptingBench
