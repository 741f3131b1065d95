// tessellar-process-keeper PROGRAM [ARGUMENT...]: runs a program the host does not trust (the
// script checker) where everything it starts ends with it. The host starts the keeper with the
// program's standard input, output and error as descriptors 0 to 2 and its end of a lifeline as
// descriptor 3 (scripting/contained/ContainedProcess.h).
//
// Where the kernel lets it, the program runs in a PID namespace of its own, under a process of the
// keeper's that is the namespace's first: when that one ends, the kernel ends every process left
// in the namespace, whatever session or group they made. The namespace comes with a user namespace
// of its own, so the program holds no privilege of the host's user either (a root host's checker
// cannot lift its hard limits). Where the kernel does not, the keeper is the subreaper of what the
// program starts: descendants whose parents end become its children, and it ends them all once the
// program has ended.
//
// The program runs until it ends, or until the lifeline closes (the host ended it, or the host
// itself ended) or the keeper is told to stop (SIGTERM): then the program and what it started are
// ended. The keeper's own end tells how the program ended: it exits with the program's status, or
// ends by the program's signal; 127 when the program could not be run because it is missing, 126
// when it could not be run for another reason.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr int kLifeline = 3;
constexpr int kExitMissing = 127;
constexpr int kExitUnusable = 126;

// Ends with the status: the same exit status, or the same signal.
[[noreturn]] void EndAs(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        struct sigaction plain{};
        plain.sa_handler = SIG_DFL;
        sigaction(signal, &plain, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signal);
        _exit(128 + signal);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// In the child that becomes the program: the signals as a new process has them, no descriptor but
// 0 to 2, ended when its parent ends; the reason written to `failure` when it cannot be run.
[[noreturn]] void RunProgram(char** argv, int failure)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::syscall(SYS_close_range, 3U, static_cast<unsigned>(failure) - 1, 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(failure) + 1, ~0U, 0U);
    ::execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(failure, &error, sizeof error);
    _exit(error == ENOENT ? kExitMissing : kExitUnusable);
}

// A pipe for the exec's failure: its write end closes when the program starts.
bool FailurePipe(int (&ends)[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

// What the exec reported, as a status of its own: 0 when the program started.
int ExecFailure(int readEnd)
{
    int error = 0;
    const ssize_t got = ::read(readEnd, &error, sizeof error);
    if (got != static_cast<ssize_t>(sizeof error))
        return 0;
    return error == ENOENT ? kExitMissing : kExitUnusable;
}

// The first process of the namespace: starts the program, collects every process the namespace
// leaves to it, and writes the program's status to `report` once the program has ended. Its end
// ends the namespace.
[[noreturn]] void RunFirstOfNamespace(char** argv, int report)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int failure[2];
    if (!FailurePipe(failure))
        _exit(kExitUnusable);
    const pid_t program = ::fork();
    if (program == 0)
    {
        ::close(failure[0]);
        ::close(report);
        RunProgram(argv, failure[1]);
    }
    ::close(failure[1]);
    // The program alone holds the descriptors it was given: its end is seen at once.
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(kLifeline);
    int status = 0;
    if (program < 0)
        status = kExitUnusable << 8;
    else if (const int failed = ExecFailure(failure[0]); failed != 0)
        status = failed << 8;
    for (; program > 0 && status == 0;)
    {
        int ended = 0;
        const pid_t who = ::waitpid(-1, &ended, 0);
        if (who == program)
        {
            status = ended;
            break;
        }
        if (who < 0 && errno != EINTR)
            break;
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &status, sizeof status);
    _exit(0);
}

// The keeper's children (the program, and what was left to it as subreaper): ended and collected,
// round after round, since ending one leaves its own children to the keeper.
void EndChildren(pid_t program)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::getpid()));
    for (int round = 0; round < 10000; ++round)
    {
        bool listed = false;
        if (std::FILE* file = std::fopen(path, "r"))
        {
            int child = 0;
            while (std::fscanf(file, "%d", &child) == 1)
            {
                ::kill(child, SIGKILL);
                listed = true;
            }
            std::fclose(file);
        }
        else
        {
            // No list of children to read: the program's group at least.
            ::kill(-program, SIGKILL);
            ::kill(program, SIGKILL);
        }
        int status = 0;
        pid_t who = 0;
        while ((who = ::waitpid(-1, &status, WNOHANG)) > 0)
        {
        }
        if (who < 0 && errno == ECHILD)
            return;
        if (!listed)
            ::usleep(1000);
    }
}

// The status of a process that SIGKILL ended.
constexpr int kKilled = SIGKILL;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || ::fcntl(kLifeline, F_GETFD) < 0)
    {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...] (descriptor 3: the lifeline)\n", argv[0]);
        return 2;
    }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The program runs at the ordinary priority (its start made the policy the ordinary one): a
    // host raised above it (a negative nice value) does not raise it with itself.
    errno = 0;
    if (const int nice = ::getpriority(PRIO_PROCESS, 0); errno == 0 && nice < 0)
        ::setpriority(PRIO_PROCESS, 0, 0);
    // The keeper's signals are read, not handled: the program's end and the host's word.
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    sigaddset(&watched, SIGINT);
    sigprocmask(SIG_BLOCK, &watched, nullptr);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    if (signals < 0)
        return kExitUnusable;

    int report[2] = {-1, -1};
    int failure[2] = {-1, -1};
    const bool contained = ::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0;
    if (contained)
    {
        if (::pipe2(report, O_CLOEXEC) != 0)
            return kExitUnusable;
    }
    else
    {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (!FailurePipe(failure))
            return kExitUnusable;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return kExitUnusable;
    if (child == 0)
    {
        ::close(signals);
        if (contained)
        {
            ::close(report[0]);
            RunFirstOfNamespace(argv + 1, report[1]);
        }
        ::close(failure[0]);
        RunProgram(argv + 1, failure[1]);
    }
    if (contained)
        ::close(report[1]);
    else
        ::close(failure[1]);
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);

    int status = 0;
    if (!contained)
    {
        if (const int failed = ExecFailure(failure[0]); failed != 0)
        {
            EndChildren(child);
            _exit(failed);
        }
    }
    bool ended = false;
    while (!ended)
    {
        pollfd entries[2] = {{signals, POLLIN, 0}, {kLifeline, 0, 0}};
        if (::poll(entries, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[1].revents != 0)
            break; // the host has let go: end it all
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        if (info.ssi_signo != SIGCHLD)
            break;
        // Collect what ended; the program's end ends the rest.
        for (;;)
        {
            int any = 0;
            const pid_t who = ::waitpid(-1, &any, WNOHANG);
            if (who <= 0)
                break;
            if (who == child)
            {
                ended = true;
                status = any;
            }
        }
    }
    if (!ended)
    {
        ::kill(child, SIGKILL);
        if (!contained)
            EndChildren(child);
        else
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        // Ended on the host's word: the program did not end by itself.
        EndAs(kKilled);
    }
    if (contained)
    {
        // The first of the namespace reports how the program ended (a status of its own when it
        // could not start it).
        int programStatus = 0;
        if (::read(report[0], &programStatus, sizeof programStatus) == static_cast<ssize_t>(sizeof programStatus))
            status = programStatus;
        EndAs(status);
    }
    EndChildren(child);
    EndAs(status);
}
