#include "platform/cocoa/OpenCommand.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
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

int Spawn(const std::vector<std::string>& argv, bool waitForExit)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
    {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
    {
        return 127;
    }
    if (!waitForExit)
    {
        // Reap the application whenever it quits, so that it leaves no zombie behind.
        std::thread(
            [child]
            {
                int ignored = 0;
                while (waitpid(child, &ignored, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
        return 0;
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

// The one command StartOpenCommand may have running. The thread is joined before the next one
// starts (it has finished by then) and when the library goes, so that no thread outlives the code
// it runs, as it would in a bundle the host unloads.
struct CStartedCommand
{
    std::mutex lock;
    bool running = false; // under the lock
    std::thread waiter;   // under the lock

    ~CStartedCommand()
    {
        std::thread last;
        {
            std::lock_guard<std::mutex> guard(lock);
            last = std::move(waiter);
        }
        if (last.joinable())
        {
            last.join();
        }
    }
};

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
    return Spawn(plan.argv, plan.waitForExit);
}

EOpenStart StartOpenCommand(const std::vector<std::string>& arguments,
                            std::function<void(int status)> finished)
{
    if (!CurrentRecorder() && !PlanOpenCommand(arguments).valid)
    {
        return EOpenStart::kNotAccepted;
    }
    CStartedCommand& started = StartedCommand();
    std::lock_guard<std::mutex> guard(started.lock);
    if (started.running)
    {
        return EOpenStart::kBusy;
    }
    // The last waiter has given up the lock for good: it is leaving, if it has not left.
    if (started.waiter.joinable())
    {
        started.waiter.join();
    }
    started.running = true;
    started.waiter = std::thread(
        [&started, arguments, finished = std::move(finished)]
        {
            const int status = RunOpenCommand(arguments);
            if (finished)
            {
                finished(status);
            }
            std::lock_guard<std::mutex> done(started.lock);
            started.running = false;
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
