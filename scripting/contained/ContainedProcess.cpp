#include "scripting/contained/ContainedProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Velto::Containment
{

namespace
{

// How long a keeper told to end (its lifeline closed) may take before its group is killed.
constexpr int kEndGraceMs = 1000;

} // namespace

std::string FolderOfThisCode()
{
    Dl_info ours{};
    if (dladdr(reinterpret_cast<void*>(&FolderOfThisCode), &ours) == 0)
        return std::string();
    std::string object = ours.dli_fname != nullptr ? ours.dli_fname : "";
    // The main program's own name is not always a path that can be opened: ask the kernel.
    Dl_info main{};
    const auto entry = reinterpret_cast<void*>(getauxval(AT_ENTRY));
    if (object.empty() || (entry != nullptr && dladdr(entry, &main) != 0 && main.dli_fbase == ours.dli_fbase))
    {
        char path[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        object = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    }
    else if (char* real = ::realpath(object.c_str(), nullptr))
    {
        object = real;
        std::free(real);
    }
    const std::size_t slash = object.rfind('/');
    return slash == std::string::npos ? std::string() : object.substr(0, slash + 1);
}

std::string KeeperPath()
{
    const std::string folder = FolderOfThisCode();
    return folder.empty() ? std::string() : folder + kKeeperName;
}

bool StartContainedProcess(const std::string& keeper, const std::string& program,
                           const std::vector<std::string>& arguments, int socket, SContainedProcess& process,
                           std::string& why)
{
    process = SContainedProcess();
    int lifeline[2] = {-1, -1};
    if (::pipe2(lifeline, O_CLOEXEC) != 0)
    {
        why = std::string("no lifeline for it: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> argv = {const_cast<char*>(keeper.c_str()), const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
    // What a dying program prints (a sanitizer's report) is not the host's output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], 3);
    // The host's files opened without close-on-exec (a library's) are not the program's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The ordinary policy whatever the calling thread's: started from a host's real-time thread,
    // the program would run real-time too, ahead of the window it serves and of everything else
    // on its core, and a program gone astray would hold that core.
    sched_param ordinary{};
    ordinary.sched_priority = 0;
    posix_spawnattr_setschedpolicy(&attributes, SCHED_OTHER);
    posix_spawnattr_setschedparam(&attributes, &ordinary);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP |
                                              POSIX_SPAWN_SETSCHEDULER);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, keeper.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(lifeline[0]);
    if (spawned != 0)
    {
        ::close(lifeline[1]);
        why = spawned == ENOENT ? "its keeper " + keeper + " is missing"
                                : "its keeper " + keeper + " could not be started: " + std::strerror(spawned);
        return false;
    }
    process.keeper = pid;
    process.lifeline = lifeline[1];
    return true;
}

bool HasContainedProcessEnded(SContainedProcess& process, int& status)
{
    if (process.keeper <= 0)
        return true;
    const pid_t ended = ::waitpid(process.keeper, &status, WNOHANG);
    if (ended == process.keeper || (ended < 0 && errno == ECHILD))
    {
        if (ended < 0)
            status = 0;
        process.keeper = -1;
        // Nothing is left to end: the lifeline goes with the keeper, whoever forgets the process.
        if (process.lifeline >= 0)
            ::close(process.lifeline);
        process.lifeline = -1;
        return true;
    }
    return false;
}

bool WaitForContainedProcess(SContainedProcess& process, int milliseconds, int& status)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        if (HasContainedProcessEnded(process, status))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int EndContainedProcess(SContainedProcess& process)
{
    int status = 0;
    if (process.lifeline >= 0)
        ::close(process.lifeline);
    process.lifeline = -1;
    if (process.keeper > 0)
    {
        // The keeper ends what it keeps once its lifeline is closed; one that does not is ended
        // with its group.
        ::kill(process.keeper, SIGTERM);
        const pid_t keeper = process.keeper;
        if (!WaitForContainedProcess(process, kEndGraceMs, status))
        {
            ::kill(-keeper, SIGKILL);
            ::kill(keeper, SIGKILL);
            while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }
    process.keeper = -1;
    return status;
}

void ForgetContainedProcess(SContainedProcess& process)
{
    if (process.lifeline >= 0)
        ::close(process.lifeline);
    process = SContainedProcess();
}

std::string SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGXCPU: return "SIGXCPU";
    case SIGTERM: return "SIGTERM";
    case SIGSYS: return "SIGSYS";
    default: return "signal " + std::to_string(signal);
    }
}

std::string StatusText(int status)
{
    if (WIFSIGNALED(status))
        return SignalName(WTERMSIG(status));
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string SystemCallName(std::uint32_t number)
{
    // The calls a program gone astray may try, and those its filter admits only with some
    // arguments; the rest go by number.
    struct SCall
    {
        long number;
        const char* name;
    };
    static constexpr SCall kCalls[] = {
        {SYS_open, "open"},
        {SYS_openat, "openat"},
        {SYS_creat, "creat"},
        {SYS_socket, "socket"},
        {SYS_connect, "connect"},
        {SYS_bind, "bind"},
        {SYS_execve, "execve"},
        {SYS_execveat, "execveat"},
        {SYS_fork, "fork"},
        {SYS_vfork, "vfork"},
        {SYS_clone, "clone"},
        {SYS_clone3, "clone3"},
        {SYS_kill, "kill"},
        {SYS_unlink, "unlink"},
        {SYS_unlinkat, "unlinkat"},
        {SYS_ptrace, "ptrace"},
        {SYS_mkdir, "mkdir"},
        {SYS_ioctl, "ioctl"},
        {SYS_newfstatat, "newfstatat"},
        {SYS_fstat, "fstat"},
        {SYS_statx, "statx"},
        {SYS_prlimit64, "prlimit64"},
        {SYS_setrlimit, "setrlimit"},
        {SYS_rt_sigaction, "rt_sigaction"},
        {SYS_sigaltstack, "sigaltstack"},
        {SYS_mmap, "mmap"},
        {SYS_mprotect, "mprotect"},
        {SYS_mremap, "mremap"},
        {SYS_madvise, "madvise"},
        {SYS_tgkill, "tgkill"},
        {SYS_read, "read"},
        {SYS_write, "write"},
        {SYS_recvmsg, "recvmsg"},
        {SYS_sendmsg, "sendmsg"},
        {SYS_futex, "futex"},
        {SYS_getrusage, "getrusage"},
        {SYS_prctl, "prctl"},
        {SYS_sched_getaffinity, "sched_getaffinity"},
        {SYS_sched_setaffinity, "sched_setaffinity"},
        {SYS_pread64, "pread64"},
    };
    for (const SCall& call : kCalls)
        if (call.number == static_cast<long>(number))
            return call.name;
    return "system call " + std::to_string(number);
}

} // namespace Velto::Containment
