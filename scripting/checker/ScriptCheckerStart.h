#pragma once

// Starting a script checker (ScriptChecker.h): its program through the keeper (ContainedProcess.h),
// and the wait for its ready answer, which must carry the digest of the warm-up this process
// compiles too (ScriptCheckWarmUp.h). Apart from the checker's client because it runs on a start's
// own thread, without the client's lock, and hands back what it started for the client to take on
// its lock; it knows nothing of texts, answers or holds.
//
// Threads: any; each start on a thread of its own.

#include "scripting/contained/ContainedProcess.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace Velto::AngelScriptEngine
{

// A checker started: its keeper, its socket, its program's process and CPU time, or why it is not
// running (then without a socket or a keeper).
struct SScriptCheckerLaunch
{
    Containment::SContainedProcess process;
    int socket = -1;
    pid_t program = 0;
    std::uint32_t cpuUsedMs = 0;
    std::uint32_t cpuLimitMs = 0;
    std::string why; // why it is not running
};

// How long a checker whose connection closed may take to end on its own before it is ended.
inline constexpr std::chrono::milliseconds kCheckerEndGrace{1000};

// Starts `program` with the limits given and waits up to CScriptChecker::kStartTimeout for it to be
// ready. While it starts, its keeper is in `launching` (for the host's end, and for a change that
// abandons the start; taken back when the start fails), and `started` counts it once spawned.
SScriptCheckerLaunch LaunchScriptChecker(const std::string& program, std::uint32_t memoryMB, std::uint32_t stackKB,
                                         std::atomic<pid_t>& launching, std::atomic<std::uint64_t>& started);

// A time as the checker's reasons show it: "250 ms", "2 s", "1.5 s".
std::string CheckerTimeText(std::chrono::milliseconds time);

} // namespace Velto::AngelScriptEngine
