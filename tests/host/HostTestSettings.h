#pragma once

// What the offline host's tests share: the rate and block size they render at, presets naming our
// VST 2 fixture plug-ins, an insert holding a preset, scratch folders, and the host program run as
// a user runs it.

#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "host/ProToolsSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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
    ~CScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const std::string& Path() const { return m_path; }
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

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a run of the host program printed and answered.
struct CRun
{
    int status = -1; // the exit code; -1 when it did not run or did not exit
    std::string out;
    std::string err;
};

// Runs tessellar-host with the arguments (no shell) in the folder `where`, as a user would;
// `fileSizeLimit` (bytes, 0 for none) stands for a disk that fills up: writes beyond it fail.
inline CRun RunHost(const std::vector<std::string>& arguments, const std::string& where, rlim_t fileSizeLimit = 0)
{
    CRun run;
    std::vector<std::string> words = {TESSELLAR_HOST_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = where + "/.stdout";
    const std::string err = where + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The program inherits the limit, and the ignored signal that would otherwise end it at the
    // limit; this process has both back at once.
    rlimit previousLimit{};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    void (*previousHandler)(int) = SIG_DFL;
    if (fileSizeLimit > 0)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previousLimit;
        limit.rlim_cur = fileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (fileSizeLimit > 0)
    {
        setrlimit(RLIMIT_FSIZE, &previousLimit);
        std::signal(SIGXFSZ, previousHandler);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = ReadText(out);
    run.err = ReadText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

} // namespace HostTest
