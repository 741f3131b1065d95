#pragma once

// What the offline host's tests share: the rate and block size they render at, presets naming our
// VST 2 fixture plug-ins, an insert holding a preset, scratch folders, and the host program run as
// a user runs it.

#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "host/ProToolsSession.h"
#include "host/SoundFile.h"
#include "support/NoUnnamedTemporaryFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace HostTest
{
// The rate and block size the offline host's tests render at.
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 256;

inline constexpr const char* kVSTValueClass = "{37B3E375-2258-4189-8507-350088B68F4C}";

inline std::string FixturePath(const char* name)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + name;
}

// One of the host's own fixture plug-ins (fixtures/HostFixture.cpp).
inline std::string HostFixturePath(const char* name)
{
    return std::string(TESSELLAR_HOST_FIXTURES_DIR) + "/" + name;
}

// One slot record of a VST 2 plug-in; `gain` is the fixture's first parameter (its gain is twice it).
inline std::string SlotRecord(int slot, const std::string& path, VstInt32 id, double gain)
{
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9"; // content{class}
    const std::string idText = std::to_string(id);
    return "<obj" + std::to_string(slot) + " isNull=\"0\" type=\"" + kVSTValueClass + "\"><" + key +
           " type=\"vst\" path=\"" + path + "\" pluginID=\"" + idText +
           "\" savedState=\"1\" pluginName=\"Fixture\">" +
           "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"/><plugin" + idText +
           " version=\"2\" bypassed=\"0\" uniqueID=\"" + idText + "\" p0=\"" + std::to_string(gain) +
           "\" p1=\"0\" p2=\"0\" programNumber=\"0\" programName=\"A\"/></" + key + "></obj" +
           std::to_string(slot) + ">";
}

// A preset: the chain's parameter attributes (p1 Columns, p2 Rows, ...) and slot records.
inline std::string MakePreset(const std::string& params, const std::string& records)
{
    return "<Preset version=\"4\" progName=\"Test\"><inputParams count=\"88\" " + params +
           "/><inputCustomProperties count=\"66\">" + records + "</inputCustomProperties></Preset>";
}

// Opens the effect bundle in the session and inserts a stereo instance holding `state`: the insert,
// or -1 after a reported failure.
inline int OpenInsertWithState(Velto::OfflineHost::CProToolsSession& session, const std::string& state)
{
    std::string error;
    if (!session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kRate, 32, error))
    {
        ADD_FAILURE() << error;
        return -1;
    }
    const int insert = session.Insert(2, 2, error);
    if (insert < 0 || !session.SetState(insert, state))
    {
        ADD_FAILURE() << "the insert refused the state " << error;
        return -1;
    }
    return insert;
}

// A scratch folder removed with what it holds.
class CScratch
{
public:
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-host-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CScratch() { Remove(); }
    // Removes the folder now: a death test's child ends with std::exit, past its fixture's
    // destructor.
    void Remove()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
        m_path.clear();
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const std::string& Path() const { return m_path; }
    static std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name), std::ios::binary) << text;
        return File(name);
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// Bytes written into a named pipe by a thread of its own, as a program at its other end writes them:
// once a reader has opened it (never, if none has before the feeder goes).
class CPipeFeeder
{
public:
    CPipeFeeder(const std::string& path, std::string bytes)
    {
        if (mkfifo(path.c_str(), 0600) != 0)
        {
            ADD_FAILURE() << "cannot make the pipe " << path;
            return;
        }
        // A reader that stops early fails the write rather than ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        m_thread = std::thread(
            [this, path, bytes = std::move(bytes)]
            {
                int descriptor = -1;
                while (!m_stop && (descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (descriptor < 0)
                    return;
                fcntl(descriptor, F_SETFL, 0);
                for (std::size_t done = 0; done < bytes.size();)
                {
                    const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
                    if (wrote <= 0)
                        break;
                    done += static_cast<std::size_t>(wrote);
                }
                close(descriptor);
            });
    }
    ~CPipeFeeder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    CPipeFeeder(const CPipeFeeder&) = delete;
    CPipeFeeder& operator=(const CPipeFeeder&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a run of the host program printed and answered.
struct CRun
{
    int status = -1; // the exit code; -1 when it did not run or did not exit
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// How to start the host program.
struct CLaunch
{
    std::vector<std::string> arguments;
    // The folder it runs in; its output goes to .stdout and .stderr there.
    std::string where;
    // Bytes, 0 for none: stands for a disk that fills up (writes beyond it fail).
    rlim_t fileSizeLimit = 0;
    // NAME=VALUE entries added to (or replacing those of) the environment; NAME alone removes it.
    std::vector<std::string> environment;
    // Standard input: a pipe the test holds open (a user at the terminal who does not press
    // Enter), else /dev/null.
    bool holdInput = false;
    // Run as this user and group instead (0: as the test runs).
    uid_t user = 0;
    gid_t group = 0;
    // As on a file system without O_TMPFILE: the output's temporary file is named, beside it.
    bool namedTemporaries = false;
};

// The host program started as a user starts it (no shell), with the signals a terminal gives it.
class CHostProcess
{
public:
    CHostProcess() = default;
    CHostProcess(const CHostProcess&) = delete;
    CHostProcess& operator=(const CHostProcess&) = delete;
    ~CHostProcess()
    {
        if (m_pid > 0 && !m_ended)
        {
            kill(m_pid, SIGKILL);
            Wait(30.0);
        }
        if (m_input >= 0)
            close(m_input);
        if (!m_where.empty())
        {
            std::remove((m_where + "/.stdout").c_str());
            std::remove((m_where + "/.stderr").c_str());
        }
    }

    bool Start(const CLaunch& launch)
    {
        m_where = launch.where;
        std::vector<std::string> words = {TESSELLAR_HOST_PROGRAM};
        words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            const bool replaced =
                std::any_of(launch.environment.begin(), launch.environment.end(), [&](const std::string& added)
                            { return added == name || added.rfind(name + "=", 0) == 0; });
            if (!replaced)
                environment.push_back(text);
        }
        for (const std::string& added : launch.environment)
            if (added.find('=') != std::string::npos)
                environment.push_back(added);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string out = m_where + "/.stdout";
        const std::string err = m_where + "/.stderr";
        int input[2] = {-1, -1};
        if (launch.holdInput && pipe2(input, O_CLOEXEC) != 0)
            return false;
        // Only calls a forked child of a threaded process may make, between fork and exec.
        m_pid = fork();
        if (m_pid == 0)
        {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                std::signal(signal, SIG_DFL);
            if (launch.fileSizeLimit > 0)
            {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = launch.fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
                // Writes beyond the limit fail rather than end the program.
                std::signal(SIGXFSZ, SIG_IGN);
            }
            const int in = launch.holdInput ? input[0] : open("/dev/null", O_RDONLY);
            const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (in < 0 || outFile < 0 || errFile < 0 || dup2(in, STDIN_FILENO) < 0 ||
                dup2(outFile, STDOUT_FILENO) < 0 || dup2(errFile, STDERR_FILENO) < 0 ||
                chdir(m_where.c_str()) != 0)
                _exit(127);
            if (launch.user != 0 && (setgroups(0, nullptr) != 0 || setgid(launch.group) != 0 || setuid(launch.user) != 0))
                _exit(126);
            if (launch.namedTemporaries && !TessellarTest::RefuseUnnamedTemporaryFiles())
                _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (launch.holdInput)
        {
            close(input[0]);
            m_input = input[1];
        }
        return m_pid > 0;
    }

    pid_t GetPid() const { return m_pid; }
    void Signal(int signal) const
    {
        if (m_pid > 0 && !m_ended)
            kill(m_pid, signal);
    }
    // Enter at the terminal.
    bool PressEnter() { return m_input >= 0 && write(m_input, "\n", 1) == 1; }
    // Ends the input, as Ctrl-D on a terminal does.
    void CloseInput()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
    }
    bool HasEnded()
    {
        if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;
        return m_ended;
    }
    // Waits until it ends, at most `seconds`; false when it still runs.
    bool Wait(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!HasEnded())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // What it printed (so far) and how it ended.
    CRun Result() const
    {
        CRun run;
        if (m_ended && WIFEXITED(m_status))
            run.status = WEXITSTATUS(m_status);
        if (m_ended && WIFSIGNALED(m_status))
            run.signal = WTERMSIG(m_status);
        run.out = ReadText(m_where + "/.stdout");
        run.err = ReadText(m_where + "/.stderr");
        return run;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
    int m_input = -1;
    std::string m_where;
};

// Runs tessellar-host to its end, as a user would.
inline CRun Run(const CLaunch& launch)
{
    CHostProcess process;
    if (!process.Start(launch))
        return CRun();
    if (!process.Wait(600.0))
        ADD_FAILURE() << "tessellar-host did not end: " << testing::PrintToString(launch.arguments);
    return process.Result();
}

// Runs tessellar-host with the arguments in the folder `where`; `fileSizeLimit` (bytes, 0 for
// none) stands for a disk that fills up.
inline CRun RunHost(const std::vector<std::string>& arguments, const std::string& where, rlim_t fileSizeLimit = 0)
{
    CLaunch launch;
    launch.arguments = arguments;
    launch.where = where;
    launch.fileSizeLimit = fileSizeLimit;
    return Run(launch);
}

// `seconds` of a ramp on every channel, at most 0.5, negative on every second channel.
inline Velto::OfflineHost::CAudioBuffer Ramp(int channels, double seconds)
{
    Velto::OfflineHost::CAudioBuffer audio;
    audio.sampleRate = kRate;
    audio.Resize(channels, static_cast<int>(seconds * kRate));
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < audio.GetFrameCount(); ++f)
            audio.channels[c][f] = 0.5f * static_cast<float>(f % 480) / 480.0f * (c % 2 == 0 ? 1.0f : -1.0f);
    return audio;
}

// The effect bundle with `skin` as its factory skin and the files given beside it (scripts, their
// includes), for a test of what a skin makes the host do: its program linked, its resources
// copied. Answers the folder of its skins.
inline std::filesystem::path MakeBundleWithSkin(const std::filesystem::path& bundles, const std::string& skin,
                                                const std::vector<std::pair<std::string, std::string>>& files = {})
{
    namespace fs = std::filesystem;
    const fs::path from = fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm" / "Contents";
    const fs::path to = bundles / "TessellarFx.dpm" / "Contents";
    fs::create_directories(to / "MacOS");
    fs::create_symlink(from / "MacOS" / "TessellarFx", to / "MacOS" / "TessellarFx");
    fs::copy_file(from / "Info.plist", to / "Info.plist");
    fs::copy(from / "Resources", to / "Resources", fs::copy_options::recursive);
    const fs::path skins = to / "Resources" / "TessellarFx data" / "Skins";
    std::ofstream(skins / "default.xml", std::ios::binary) << skin;
    for (const auto& [name, text] : files)
        std::ofstream(skins / name, std::ios::binary) << text;
    return skins;
}

inline bool Says(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The host run as a user runs it, in the scratch folder, with `skin` as the factory skin (`files`
// beside it) showing its window as window.png over half a second (or `seconds`) of a stereo ramp
// rendered into output.wav through a preset of one slot row: what it printed and how it ended. The
// render does not wait for the window: the window is served while the render lasts.
inline CRun RunWithSkin(const CScratch& scratch, const std::string& skin,
                        const std::vector<std::pair<std::string, std::string>>& files, double seconds = 0.5)
{
    MakeBundleWithSkin(scratch.File("bundles"), skin, files);
    std::string error;
    if (!Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, seconds), error))
    {
        ADD_FAILURE() << error;
        return CRun();
    }
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    return RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav",
                    "preset.xml"},
                   scratch.Path());
}

// The host run with a live window on `display` over `seconds` of a stereo ramp played in real
// time, the bundles (made beforehand) in the scratch folder, the window's picture taken as
// window.png: what it printed and how it ended.
inline CRun RunLiveWithPicture(const CScratch& scratch, const std::string& display, double seconds)
{
    std::string error;
    if (!Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, seconds), error))
    {
        ADD_FAILURE() << error;
        return CRun();
    }
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui",      "--gui-png",
                        "window.png", "input.wav",              "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {"DISPLAY=" + display, "TESSELLAR_HEADLESS"};
    return Run(launch);
}

} // namespace HostTest
