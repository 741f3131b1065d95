// A program started through the keeper (scripting/contained/ContainedProcess.h): nothing it starts outlives
// it, whether it ends by itself or is ended, a process of its own or one that left its session and
// its parent alike; and the keeper's end tells how the program ended. In a PID namespace where the
// kernel allows one, and where it does not (unshare refused on the thread that starts the keeper:
// the keeper is then the subreaper of what the program starts).

#include "scripting/ScriptingTestSupport.h"

#include "scripting/contained/ContainedProcess.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace contained_process
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace Velto::Containment;
using ScriptingTest::Sleepers;
using ScriptingTest::WaitUntil;

// A folder of the test's own, removed with it.
class CFolder
{
public:
    CFolder()
    {
        char pattern[] = "/tmp/tessellar-contained-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~CFolder() { fs::remove_all(m_path); }
    // A shell script of the test's own; the program is started with an empty environment.
    std::string Script(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_path / name) << "#!/bin/sh\n" << text;
        fs::permissions(m_path / name, fs::perms::owner_all);
        return (m_path / name).string();
    }
    fs::path Path() const { return m_path; }

private:
    fs::path m_path;
};

enum class EMode
{
    kNamespace,
    kSubreaper,
};

// Whether this kernel lets a process make a user and PID namespace of its own.
bool NamespacesAllowed()
{
    const pid_t child = ::fork();
    if (child == 0)
        _exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Refuses unshare on the calling thread, and so in the processes it starts (the filter is
// inherited and kept across exec): the keeper cannot make its namespace.
bool RefuseUnshareOnThisThread()
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The program started through the keeper, in the mode asked for; its socket in `socket`.
bool Start(EMode mode, const std::string& program, SContainedProcess& process, int& socket, std::string& why)
{
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    bool started = false;
    const auto start = [&] { started = StartContainedProcess(KeeperPath(), program, {}, pair[1], process, why); };
    if (mode == EMode::kNamespace)
        start();
    else
        std::thread([&] {
            if (RefuseUnshareOnThisThread())
                start();
            else
                why = "unshare could not be refused";
        }).join();
    ::close(pair[1]);
    socket = pair[0];
    return started;
}

// The first line the program writes on its socket.
std::string ReadLine(int socket)
{
    std::string line;
    char byte = 0;
    while (::read(socket, &byte, 1) == 1 && byte != '\n')
        line += byte;
    return line;
}

// A program that starts a process of its own and one that leaves its session and its parent,
// says its process id, and then, once both were seen running, ends by itself or waits to be ended.
TEST(ContainedProcess, NothingItStartsOutlivesIt)
{
    const bool namespaces = NamespacesAllowed();
    for (const EMode mode : {EMode::kNamespace, EMode::kSubreaper})
        for (const bool endsItself : {true, false})
        {
            SCOPED_TRACE(std::string(mode == EMode::kNamespace ? "namespace" : "subreaper") +
                         (endsItself ? ", ends by itself" : ", ended"));
            CFolder folder;
            const std::string child = "600." + std::to_string(::getpid()) + "1";
            const std::string orphan = "600." + std::to_string(::getpid()) + "2";
            const std::string program = folder.Script(
                "starts", "/bin/sleep " + child + " &\n( /usr/bin/setsid /bin/sleep " + orphan + " & )\necho $$\n" +
                              (endsItself ? "read line\nexit 3\n" : "/bin/cat >/dev/null\n"));
            SContainedProcess process;
            int socket = -1;
            std::string why;
            ASSERT_TRUE(Start(mode, program, process, socket, why)) << why;
            const std::string pid = ReadLine(socket);
            // The first of its namespace is the keeper's own: the program comes second.
            if (mode == EMode::kNamespace && namespaces)
                EXPECT_EQ(pid, "2");
            else
                EXPECT_NE(pid, "2");
            ASSERT_TRUE(WaitUntil([&] { return Sleepers(child) == 1 && Sleepers(orphan) == 1; }));
            int status = 0;
            if (endsItself)
            {
                // Seen running: the program may end now.
                ASSERT_EQ(::write(socket, "go\n", 3), 3);
                ASSERT_TRUE(WaitForContainedProcess(process, 30000, status));
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            }
            else
            {
                EndContainedProcess(process);
            }
            EXPECT_TRUE(WaitUntil([&] { return Sleepers(child) == 0 && Sleepers(orphan) == 0; }))
                << "what the program started still runs";
            ::close(socket);
        }
}

// The keeper ends as the program did: its exit status, its signal, or 127 for a program that is
// missing.
TEST(ContainedProcess, ItsEndIsTheProgramsEnd)
{
    CFolder folder;
    struct SCase
    {
        const char* name;
        std::string program;
        bool exited;
        int value; // the exit status, or the signal
    };
    const SCase cases[] = {
        {"exits", folder.Script("exits", "exit 7\n"), true, 7},
        {"crashes", folder.Script("crashes", "kill -SEGV $$\n"), false, SIGSEGV},
        {"is killed", folder.Script("killed", "kill -KILL $$\n"), false, SIGKILL},
        {"is missing", (folder.Path() / "nothing").string(), true, kExitProgramMissing},
    };
    for (const EMode mode : {EMode::kNamespace, EMode::kSubreaper})
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(std::string(mode == EMode::kNamespace ? "namespace, " : "subreaper, ") + c.name);
            SContainedProcess process;
            int socket = -1;
            std::string why;
            ASSERT_TRUE(Start(mode, c.program, process, socket, why)) << why;
            int status = 0;
            ASSERT_TRUE(WaitForContainedProcess(process, 30000, status));
            if (c.exited)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.value) << status;
            else
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.value) << status;
            ::close(socket);
        }
}

// The descriptors this process holds.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// However a contained program's end comes, ended by the host or ending by itself and collected,
// the host holds no more descriptors afterwards than before it started the program: the lifeline
// goes with it, on every start of a program a skin may end again and again.
TEST(ContainedProcess, ItsEndLeavesNoDescriptorOfItsOwn)
{
    CFolder folder;
    const std::string waits = folder.Script("waits", "exec /bin/cat >/dev/null\n");
    const std::string exits = folder.Script("exits", "exit 4\n");
    const struct
    {
        const char* name;
        std::string program;
        void (*end)(SContainedProcess& process);
    } cases[] = {
        {"ended by the host", waits, [](SContainedProcess& process) { EndContainedProcess(process); }},
        {"ending by itself, waited for", exits,
         [](SContainedProcess& process)
         {
             int status = 0;
             ASSERT_TRUE(WaitForContainedProcess(process, 30000, status));
         }},
        {"ending by itself, then ended", exits,
         [](SContainedProcess& process)
         {
             // Ended, but not yet collected.
             ASSERT_TRUE(WaitUntil(
                 [&]
                 {
                     siginfo_t info{};
                     return ::waitid(P_PID, static_cast<id_t>(process.keeper), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                            info.si_pid == process.keeper;
                 }));
             EndContainedProcess(process);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t before = OpenDescriptors();
        for (int start = 0; start < 3; ++start)
        {
            SContainedProcess process;
            int socket = -1;
            std::string why;
            ASSERT_TRUE(Start(EMode::kNamespace, c.program, process, socket, why)) << why;
            c.end(process);
            EXPECT_EQ(process.lifeline, -1);
            ::close(socket);
        }
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// Started from a real-time thread raised above the ordinary priority (as a host's audio or window
// thread may be), the program runs at the ordinary policy and priority; started from a thread the
// user has lowered (a host run under nice), it stays as low: a child is never above its starter.
// It says its nice value and its policy (fields 19 and 41 of its stat).
TEST(ContainedProcess, ItRunsAtTheOrdinaryPriorityWhateverItsStartersIs)
{
    const struct
    {
        const char* name;
        bool realTime;
        int nice;
        const char* said;
    } cases[] = {
        {"a real-time starter raised above the ordinary", true, -5, "0 0"},
        {"a starter lowered by its user", false, 5, "5 0"},
    };
    CFolder folder;
    const std::string program = folder.Script("says", "read -r stat < /proc/self/stat\n"
                                                      "set -- ${stat#*) }\n"
                                                      "shift 16\necho $1 ${23}\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string said;
        std::string why;
        bool set = false;
        std::thread(
            [&]
            {
                sched_param realTime{};
                realTime.sched_priority = 10;
                set = (!c.realTime || ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realTime) == 0) &&
                      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), c.nice) == 0;
                if (!set)
                    return;
                SContainedProcess process;
                int socket = -1;
                if (Start(EMode::kNamespace, program, process, socket, why))
                {
                    said = ReadLine(socket);
                    EndContainedProcess(process);
                    ::close(socket);
                }
            })
            .join();
        if (!set)
        {
            std::printf("skipped: this process may not set a thread's priority so (%s)\n", c.name);
            continue;
        }
        EXPECT_EQ(said, c.said) << why << ": nice value and policy";
    }
}

// A keeper that is missing: the start says so.
TEST(ContainedProcess, AMissingKeeperIsNamed)
{
    SContainedProcess process;
    std::string why;
    EXPECT_FALSE(StartContainedProcess("/nonexistent/" + std::string(kKeeperName), "/bin/true", {}, 0, process, why));
    EXPECT_EQ(why, "its keeper /nonexistent/" + std::string(kKeeperName) + " is missing");
}

} // namespace contained_process
} // namespace
