#pragma once

// What the tests of the "open" command need to follow the programs it starts: a stand-in program
// that notes its process and its parent and then runs until it is ended, and what /proc says of a
// process.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace OpenedProcesses
{

namespace fs = std::filesystem;

// A program in `folder` that writes "<its process id> <its parent's id>" to `folder`/started (whole
// or not at all), then runs until it is ended (`exitStatus` < 0) or exits with `exitStatus`.
inline fs::path WriteStandInProgram(const fs::path& folder, int exitStatus)
{
    const fs::path script = folder / "stand-in";
    const std::string started = (folder / "started").string();
    std::ofstream(script) << "#!/bin/sh\necho \"$$ $PPID\" > '" << started << ".tmp' && mv '" << started << ".tmp' '"
                          << started << "'\n"
                          << (exitStatus < 0 ? std::string("exec sleep 600\n") : "exit " + std::to_string(exitStatus) + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

struct SStarted
{
    pid_t process = 0;
    pid_t parent = 0;
};

// What the stand-in wrote, once it has (30 s at most); zeros when it did not.
inline SStarted WaitUntilStarted(const fs::path& folder)
{
    const fs::path file = folder / "started";
    for (int i = 0; i < 3000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SStarted started;
    long process = 0;
    long parent = 0;
    if (std::ifstream(file) >> process >> parent)
        started = {static_cast<pid_t>(process), static_cast<pid_t>(parent)};
    return started;
}

// The state letter and the parent of a process from /proc; state 0 when there is no such process.
struct SProcessState
{
    char state = 0;
    pid_t parent = 0;
};

inline SProcessState ReadProcessState(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) S ppid ...": the name may hold anything, the last ')' ends it.
    const std::size_t close = text.rfind(')');
    SProcessState result;
    if (close == std::string::npos || close + 4 >= text.size())
        return result;
    result.state = text[close + 2];
    result.parent = static_cast<pid_t>(std::stol(text.substr(close + 4)));
    return result;
}

// The zombies whose parent is this process.
inline std::vector<pid_t> OwnZombies()
{
    std::vector<pid_t> zombies;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t process = static_cast<pid_t>(std::stol(name));
        const SProcessState state = ReadProcessState(process);
        if (state.state == 'Z' && state.parent == getpid())
            zombies.push_back(process);
    }
    return zombies;
}

// Ends a stand-in this test started and waits (30 s at most) until it is gone, reaped by whoever
// waits for it; false when it is still there.
inline bool EndAndWaitUntilGone(pid_t process)
{
    if (process <= 0)
        return false;
    kill(process, SIGKILL);
    for (int i = 0; i < 3000; ++i)
    {
        if (ReadProcessState(process).state == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace OpenedProcesses
