#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CFRuntime.h"

struct CFRunLoopObject
{
    struct Work
    {
        std::string mode;
        std::function<void()> function;
    };
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Work> queue;
    bool stopRequested = false;
};

namespace
{

const CFStringObject g_defaultMode("kCFRunLoopDefaultMode", 21);
const CFStringObject g_commonModes("kCFRunLoopCommonModes", 21);

bool IsMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

CFRunLoopObject& MainLoop()
{
    // Never destroyed: work may be posted to it while the process ends.
    static auto* loop = new CFRunLoopObject();
    return *loop;
}

std::string ModeName(CFRunLoopMode mode)
{
    return mode == nullptr ? g_defaultMode.utf8 : mode->utf8;
}

} // namespace

extern "C"
{

    const CFRunLoopMode kCFRunLoopDefaultMode = &g_defaultMode;
    const CFRunLoopMode kCFRunLoopCommonModes = &g_commonModes;

    CFRunLoopRef CFRunLoopGetMain(void)
    {
        return &MainLoop();
    }

    CFRunLoopRef CFRunLoopGetCurrent(void)
    {
        if (IsMainThread())
        {
            return &MainLoop();
        }
        thread_local CFRunLoopObject loop;
        return &loop;
    }

    std::int32_t CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled)
    {
        CFRunLoopObject* loop = CFRunLoopGetCurrent();
        const std::string name = ModeName(mode);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds > 0 ? seconds : 0));
        bool handled = false;
        std::unique_lock<std::mutex> guard(loop->lock);
        for (;;)
        {
            if (loop->stopRequested)
            {
                loop->stopRequested = false;
                return kCFRunLoopRunStopped;
            }
            auto it = loop->queue.begin();
            while (it != loop->queue.end() && it->mode != name && it->mode != g_commonModes.utf8)
            {
                ++it;
            }
            if (it != loop->queue.end())
            {
                std::function<void()> work = std::move(it->function);
                loop->queue.erase(it);
                guard.unlock();
                work();
                guard.lock();
                handled = true;
                if (returnAfterSourceHandled)
                {
                    return kCFRunLoopRunHandledSource;
                }
                continue;
            }
            if (std::chrono::steady_clock::now() >= deadline)
            {
                return handled ? kCFRunLoopRunTimedOut : kCFRunLoopRunFinished;
            }
            loop->arrived.wait_until(guard, deadline);
        }
    }

    void CFRunLoopStop(CFRunLoopRef loop)
    {
        if (loop == nullptr)
        {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(loop->lock);
            loop->stopRequested = true;
        }
        loop->arrived.notify_all();
    }

    void CFRunLoopWakeUp(CFRunLoopRef loop)
    {
        if (loop != nullptr)
        {
            loop->arrived.notify_all();
        }
    }

} // extern "C"

namespace CFStandIn
{

void RunLoopPerform(CFRunLoopRef loop, CFRunLoopMode mode, std::function<void()> work)
{
    if (loop == nullptr || !work)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(loop->lock);
        loop->queue.push_back({ModeName(mode), std::move(work)});
    }
    loop->arrived.notify_all();
}

std::size_t RunLoopPendingCount(CFRunLoopRef loop)
{
    if (loop == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> guard(loop->lock);
    return loop->queue.size();
}

} // namespace CFStandIn
