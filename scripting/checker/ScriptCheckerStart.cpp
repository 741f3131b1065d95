#include "scripting/checker/ScriptCheckerStart.h"

#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/checker/ScriptChecker.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Velto::AngelScriptEngine
{

// Runs on the thread of the start, without the lock: the checker is started through its keeper
// (ContainedProcess.h) with an argument vector, its socket, /dev/null and no other descriptor of
// ours, an environment of its own, in a process group of its own, and waited for until it says
// it is ready: its ready answer must carry the digest of the warm-up this process compiles too,
// and comes with the credentials of the process that wrote it (the program, which the keeper
// started).
SScriptCheckerLaunch LaunchScriptChecker(const std::string& program, std::uint32_t memoryMB, std::uint32_t stackKB,
                                         std::atomic<pid_t>& launching, std::atomic<std::uint64_t>& started)
{
    using namespace ScriptCheck;
    SScriptCheckerLaunch launch;
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    {
        launch.why = std::string("the script checker could not be started: ") + std::strerror(errno);
        return launch;
    }
    const int passCredentials = 1;
    ::setsockopt(pair[0], SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
    const std::string keeper = Containment::KeeperPath();
    std::string why;
    const bool spawned = Containment::StartContainedProcess(
        keeper, program, {"--memory-mb", std::to_string(memoryMB), "--stack-kb", std::to_string(stackKB)},
        pair[1], launch.process, why);
    ::close(pair[1]);
    if (!spawned)
    {
        ::close(pair[0]);
        launch.why = "the script checker " + program + " could not be started: " + why;
        return launch;
    }
    launching = launch.process.keeper;
    ++started;
    // Compiled here while the checker starts, once for the process.
    const std::uint64_t expected = CScriptChecker::WarmUpDigest();
    std::string ready;
    pid_t writer = 0;
    const int timeout = static_cast<int>(std::chrono::milliseconds(CScriptChecker::kStartTimeout).count());
    // The ready frame is a few bytes; it names the program, which the keeper started.
    constexpr std::uint32_t kMaxReady = 64;
    const EReadResult read = Containment::ReadFirstFrame(pair[0], ready, writer, timeout, kMaxReady);
    CFrameReader reader(ready);
    std::uint8_t type = 0;
    std::uint64_t digest = 0;
    const bool answered = read == EReadResult::kFrame && reader.Byte(type) &&
                          type == static_cast<std::uint8_t>(EFrame::kReady) && reader.Number64(digest) &&
                          reader.Number(launch.cpuUsedMs) && reader.Number(launch.cpuLimitMs) && reader.AtEnd();
    if (answered && digest == expected && expected != 0)
    {
        launch.socket = pair[0];
        launch.program = writer;
        return launch;
    }
    ::close(pair[0]);
    // How it ended, if it did by itself; otherwise it is ended here.
    int status = 0;
    const bool endedAlone = read != EReadResult::kFrame && read != EReadResult::kTimedOut &&
                            Containment::WaitForContainedProcess(launch.process,
                                                                 static_cast<int>(kCheckerEndGrace.count()), status);
    if (!endedAlone)
        status = Containment::EndContainedProcess(launch.process);
    pid_t own = launch.process.keeper;
    launching.compare_exchange_strong(own, 0);
    launch.process = Containment::SContainedProcess();
    launch.why = "the script checker " + program;
    if (endedAlone && WIFEXITED(status) && WEXITSTATUS(status) == Containment::kExitProgramMissing)
        launch.why += " is missing";
    else if (answered)
        launch.why += " did not start: its compile of a known text did not match this process's";
    else if (read == EReadResult::kFrame)
        launch.why += " did not start: its first answer could not be read";
    else if (read == EReadResult::kTimedOut)
        launch.why +=
            " did not start within " + CheckerTimeText(std::chrono::milliseconds(CScriptChecker::kStartTimeout));
    else
        launch.why += " did not start" + (endedAlone ? " (" + Containment::StatusText(status) + ")" : std::string());
    return launch;
}

std::string CheckerTimeText(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += "." + std::to_string((ms % 1000) / 100);
    return text + " s";
}

} // namespace Velto::AngelScriptEngine
