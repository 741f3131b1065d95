#pragma once

// What /proc says of the processes a test started, or that what it started started: a process's
// state and the `sleep` processes a stand-in program left, whatever namespace they run in.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace TessellarTest
{

// A file of /proc as it reads now: empty when its process is gone, also while it is read.
inline std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return text;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(file);
    return text;
}

// The state letter of a process (R, S, Z...), or 0 once it is gone.
inline char ProcessState(int pid)
{
    const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

// Whether the process has ended (gone, or a zombie its parent has not waited for).
inline bool ProcessGone(int pid)
{
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z';
}

// How many processes run `sleep` with this argument (zombies left out), whatever namespace they
// run in: what a program a test started started, whatever it knows itself as.
inline int Sleepers(const std::string& argument)
{
    int found = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string line = ReadProcFile(entry.path().string() + "/cmdline");
        if (line.find(std::string("sleep") + '\0' + argument + '\0') != std::string::npos && !ProcessGone(std::stoi(name)))
            ++found;
    }
    return found;
}

} // namespace TessellarTest
