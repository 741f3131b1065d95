#include "platform/cocoa/OpenCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/cocoa/OpenCommandHooks.h"

extern char** environ;

namespace CocoaStandIn
{

namespace
{

// A relative path beginning with '-' would read as an option of the started program.
std::string AsOperand(const std::string& path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

std::string FolderOf(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
    {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// The program's path as execvp would find it on the search path; empty when none is found. Looked
// up before any fork, as a forked child of this threaded process may call little beyond execve.
std::string FindProgram(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
    {
        return name;
    }
    const char* search = std::getenv("PATH");
    const std::string folders = search != nullptr && *search != '\0' ? search : "/bin:/usr/bin";
    std::size_t begin = 0;
    for (;;)
    {
        const std::size_t end = folders.find(':', begin);
        const std::string folder = folders.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat status = {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
        if (end == std::string::npos)
        {
            return {};
        }
        begin = end + 1;
    }
}

// An argument vector as execve takes it, pointing into `argv`.
std::vector<char*> Pointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
    {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program and waits for it: its exit status, 127 when it could not be started.
int SpawnAndWait(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers = Pointers(argv);
    pid_t child = 0;
    if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
    {
        return 127;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            return 1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Between fork and exec only async-signal-safe calls: other threads of this process may hold locks.

void WriteStatus(int descriptor, int status)
{
    // This process's end of the pipe may be gone (the host ended): the write then fails quietly.
    sigset_t broken;
    sigemptyset(&broken);
    sigaddset(&broken, SIGPIPE);
    sigprocmask(SIG_BLOCK, &broken, nullptr);
    [[maybe_unused]] const ssize_t written = write(descriptor, &status, sizeof status);
}

// The program as a freshly started one: every signal let through, then its image.
[[noreturn]] void Exec(const char* path, char* const* argv, char* const* environment, int statusDescriptor)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (path[0] != '\0')
    {
        execve(path, argv, environment);
    }
    if (statusDescriptor >= 0)
    {
        WriteStatus(statusDescriptor, 127);
    }
    _exit(127);
}

// The process that stands between the host and the program: it belongs to init (or to the
// session's subreaper) once its parent has left, keeps nothing of the host's open but the standard
// streams and the status pipe, and, when the program's end is waited for, starts it, waits for it
// and writes its exit status into the pipe; else it becomes the program.
[[noreturn]] void RunWaiter(const char* path, char* const* argv, char* const* environment, int statusDescriptor,
                            bool waitForExit)
{
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGCHLD, &defaultAction, nullptr);
    // Above the standard streams, whatever this process had closed of them.
    if (statusDescriptor < 3 && (statusDescriptor = fcntl(statusDescriptor, F_DUPFD_CLOEXEC, 3)) < 0)
    {
        _exit(1);
    }
    const unsigned status = static_cast<unsigned>(statusDescriptor);
    if (status > 3)
    {
        close_range(3, status - 1, 0);
    }
    close_range(status + 1, ~0u, 0);
    if (!waitForExit)
    {
        Exec(path, argv, environment, statusDescriptor);
    }
    const pid_t program = fork();
    if (program == 0)
    {
        Exec(path, argv, environment, -1);
    }
    int result = 127;
    if (program > 0)
    {
        int waited = 0;
        pid_t got = 0;
        while ((got = waitpid(program, &waited, 0)) < 0 && errno == EINTR)
        {
        }
        result = got == program && WIFEXITED(waited) ? WEXITSTATUS(waited) : 1;
    }
    WriteStatus(statusDescriptor, result);
    _exit(0);
}

// Starts the program so that this process never waits for it, not even when it ends: a child
// forks the waiter and leaves at once (reaped here at once), so the waiter and the program outlive
// nothing of this process's and leave no zombie behind. Answers the read end of a pipe that gets
// the program's exit status (an int) when `waitForExit`, else only 127 when it could not be
// started, and ends without a word otherwise; -1 when nothing could be started.
int SpawnDetached(const std::vector<std::string>& argv, bool waitForExit)
{
    const std::string path = FindProgram(argv[0]);
    std::vector<char*> pointers = Pointers(argv);
    char* const* environment = environ;
    int status[2] = {-1, -1};
    if (pipe2(status, O_CLOEXEC) != 0)
    {
        return -1;
    }
    const pid_t middle = fork();
    if (middle == 0)
    {
        close(status[0]);
        const pid_t waiter = fork();
        if (waiter == 0)
        {
            RunWaiter(path.c_str(), pointers.data(), environment, status[1], waitForExit);
        }
        _exit(waiter > 0 ? 0 : 1);
    }
    close(status[1]);
    int middleStatus = 0;
    pid_t got = -1;
    if (middle > 0)
    {
        while ((got = waitpid(middle, &middleStatus, 0)) < 0 && errno == EINTR)
        {
        }
    }
    if (got != middle || !WIFEXITED(middleStatus) || WEXITSTATUS(middleStatus) != 0)
    {
        close(status[0]);
        return -1;
    }
    return status[0];
}

// Reads the status the waiter writes; 1 when it ended without one. With `cancel`, returns
// nullopt as soon as that descriptor becomes readable.
std::optional<int> ReadStatus(int descriptor, int cancel, int letGo)
{
    for (;;)
    {
        pollfd watched[3] = {{descriptor, POLLIN, 0}, {cancel, POLLIN, 0}, {letGo, POLLIN, 0}};
        const int ready = poll(watched, 3, -1);
        if (ready < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return 1;
        }
        if ((watched[1].revents & POLLIN) != 0 || (watched[2].revents & POLLIN) != 0)
        {
            return std::nullopt;
        }
        if (watched[0].revents == 0)
        {
            continue;
        }
        int status = 0;
        ssize_t got = 0;
        while ((got = read(descriptor, &status, sizeof status)) < 0 && errno == EINTR)
        {
        }
        return got == static_cast<ssize_t>(sizeof status) ? status : 1;
    }
}

// Runs the plan's program; waits for it unless the plan says otherwise.
int Spawn(const OpenCommandPlan& plan)
{
    if (plan.waitForExit)
    {
        return SpawnAndWait(plan.argv);
    }
    // An application is not waited for, and nothing of this process waits for it to quit.
    const int status = SpawnDetached(plan.argv, false);
    if (status < 0)
    {
        return 127;
    }
    // Nothing comes once it started: the pipe closes with its image.
    int started = 0;
    ssize_t got = 0;
    while ((got = read(status, &started, sizeof started)) < 0 && errno == EINTR)
    {
    }
    close(status);
    return got == static_cast<ssize_t>(sizeof started) ? started : 0;
}

// The one command StartOpenCommand may have running. Its thread starts the program and then only
// watches for the status the program's waiter sends; the thread is joined before the next one
// starts (it has finished by then) and when the library goes, so that no thread outlives the code
// it runs, as it would in a bundle the host unloads. That join never waits for the program: the
// thread leaves when told to, and the program runs on by itself.
struct CStartedCommand
{
    std::mutex lock;
    bool running = false;    // under the lock
    std::thread waiter;      // under the lock
    int leave = -1;          // readable once the thread is to leave; made under the lock, then kept
    // Readable once a later pick lets the program go (see LetGoOfForegroundOpener); drained after.
    int letGo = -1;
    bool waitingForProgram = false;                // under the lock: the thread only watches now
    std::chrono::steady_clock::time_point started; // under the lock

    ~CStartedCommand()
    {
        std::thread last;
        int told = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            last = std::move(waiter);
            told = leave;
        }
        if (told >= 0)
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(told, &one, sizeof one);
        }
        if (last.joinable())
        {
            last.join();
        }
        if (told >= 0)
        {
            close(told);
        }
        if (letGo >= 0)
        {
            close(letGo);
        }
    }
};

// Some desktops' openers stay in the foreground for as long as the application they started runs,
// which would make every later pick find the command busy until that application quits. An opener
// that has run this long has started what it was to start (one that fails ends sooner), so a
// later pick lets it go: it runs on by itself, its end unheard of, and the pick goes ahead.
constexpr std::chrono::seconds kForegroundOpener{5};

// With the lock held by `guard` and a command running: true when it was let go and none runs now.
bool LetGoOfForegroundOpener(CStartedCommand& started, std::unique_lock<std::mutex>& guard)
{
    std::chrono::steady_clock::duration after = kForegroundOpener;
    {
        std::lock_guard<std::mutex> hooks(GetOpenCommandHooks().lock);
        if (GetOpenCommandHooks().foregroundAfter.count() >= 0)
            after = GetOpenCommandHooks().foregroundAfter;
    }
    if (!started.waitingForProgram || started.letGo < 0 || std::chrono::steady_clock::now() - started.started < after)
    {
        return false;
    }
    std::thread last = std::move(started.waiter);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(started.letGo, &one, sizeof one);
    guard.unlock();
    if (last.joinable())
    {
        last.join();
    }
    guard.lock();
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t read = ::read(started.letGo, &drained, sizeof drained);
    return !started.running;
}

CStartedCommand& StartedCommand()
{
    static CStartedCommand started;
    return started;
}

OpenCommandRecorder CurrentRecorder()
{
    std::lock_guard<std::mutex> guard(GetOpenCommandHooks().lock);
    return GetOpenCommandHooks().recorder;
}

} // namespace

OpenCommandHooks& GetOpenCommandHooks()
{
    static auto* hooks = new OpenCommandHooks();
    return *hooks;
}

OpenCommandPlan PlanOpenCommand(const std::vector<std::string>& arguments)
{
    std::string program;
    {
        std::lock_guard<std::mutex> guard(GetOpenCommandHooks().lock);
        program = GetOpenCommandHooks().program;
    }
    OpenCommandPlan plan;
    if (arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] != '-')
    {
        plan.argv = {program, AsOperand(arguments[0])};
    }
    else if (arguments.size() == 2 && arguments[0] == "-R" && !arguments[1].empty())
    {
        plan.argv = {program, AsOperand(FolderOf(arguments[1]))};
    }
    else if ((arguments.size() == 2 || arguments.size() == 3) && arguments[0] == "-a" &&
             !arguments[1].empty())
    {
        plan.argv = {arguments[1]};
        if (arguments.size() == 3 && !arguments[2].empty())
        {
            plan.argv.push_back(AsOperand(arguments[2]));
        }
        plan.waitForExit = false;
    }
    else
    {
        return plan;
    }
    plan.valid = true;
    return plan;
}

int RunOpenCommand(const std::vector<std::string>& arguments)
{
    if (const OpenCommandRecorder recorder = CurrentRecorder())
    {
        return recorder(arguments);
    }
    const OpenCommandPlan plan = PlanOpenCommand(arguments);
    if (!plan.valid)
    {
        return 1;
    }
    return Spawn(plan);
}

EOpenStart StartOpenCommand(const std::vector<std::string>& arguments,
                            std::function<void(int status)> finished)
{
    if (!CurrentRecorder() && !PlanOpenCommand(arguments).valid)
    {
        return EOpenStart::kNotAccepted;
    }
    CStartedCommand& started = StartedCommand();
    std::unique_lock<std::mutex> guard(started.lock);
    if (started.running && !LetGoOfForegroundOpener(started, guard))
    {
        return EOpenStart::kBusy;
    }
    // The last waiter has given up the lock for good: it is leaving, if it has not left.
    if (started.waiter.joinable())
    {
        started.waiter.join();
    }
    if (started.leave < 0)
    {
        started.leave = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    if (started.letGo < 0)
    {
        started.letGo = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    started.running = true;
    started.waitingForProgram = false;
    started.started = std::chrono::steady_clock::now();
    started.waiter = std::thread(
        [&started, leave = started.leave, letGo = started.letGo, arguments, finished = std::move(finished)]
        {
            std::optional<int> status;
            if (const OpenCommandRecorder recorder = CurrentRecorder())
            {
                status = recorder(arguments);
            }
            else if (const OpenCommandPlan plan = PlanOpenCommand(arguments); !plan.waitForExit)
            {
                status = Spawn(plan);
            }
            else
            {
                const int descriptor = leave >= 0 ? SpawnDetached(plan.argv, true) : -1;
                if (descriptor < 0)
                {
                    status = 127;
                }
                else
                {
                    // Told to leave (the library goes), the thread does not report: the program
                    // runs on without anyone to hear of its end.
                    {
                        std::lock_guard<std::mutex> watching(started.lock);
                        started.waitingForProgram = true;
                    }
                    status = ReadStatus(descriptor, leave, letGo);
                    close(descriptor);
                }
            }
            if (status && finished)
            {
                finished(*status);
            }
            std::lock_guard<std::mutex> done(started.lock);
            started.running = false;
            started.waitingForProgram = false;
        });
    return EOpenStart::kStarted;
}

bool IsOpenCommandRunning()
{
    CStartedCommand& started = StartedCommand();
    std::lock_guard<std::mutex> guard(started.lock);
    return started.running;
}

} // namespace CocoaStandIn
