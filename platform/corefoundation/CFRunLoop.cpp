#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <condition_variable>
#include <deque>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CFRuntime.h"
#include "platform/corefoundation/ManualClock.h"

struct CFRunLoopTimerObject : CFStandIn::CFRuntimeObject
{
    std::mutex lock;
    CFAbsoluteTime fireDate = 0.0;
    CFTimeInterval interval = 0.0;
    CFRunLoopTimerCallBack callout = nullptr;
    void* info = nullptr;
    bool valid = true;
    // The loops and modes that hold the timer (guarded by the timer's lock).
    std::vector<std::pair<CFRunLoopObject*, std::string>> placements;
};

struct CFRunLoopObject
{
    struct TimerEntry
    {
        CFRunLoopTimerObject* timer; // retained by the loop
        std::string mode;
    };
    std::vector<TimerEntry> timers; // guarded by lock
    // Work posted in several modes is one piece, queued in each: the first mode to run it takes
    // it, and the others drop it when they meet it.
    struct Work
    {
        std::function<void()> function;
        std::uint64_t order = 0;
        bool taken = false;
    };
    std::mutex lock;
    std::condition_variable arrived;
    // One queue a mode (the common modes' under their own name), so that running one mode never
    // walks past what waits for another: posting and taking cost the same however much waits.
    std::unordered_map<std::string, std::deque<std::shared_ptr<Work>>> queues; // guarded by lock
    std::uint64_t nextOrder = 0;                                               // guarded by lock
    std::size_t waiting = 0; // pieces not yet taken; guarded by lock
    bool stopRequested = false;
    // Readable while something arrived for a waiter outside the loop (-1: none made yet).
    std::atomic<int> wakeDescriptor{-1};

    CFRunLoopObject() = default;
    CFRunLoopObject(const CFRunLoopObject&) = delete;
    CFRunLoopObject& operator=(const CFRunLoopObject&) = delete;
    ~CFRunLoopObject()
    {
        if (const int descriptor = wakeDescriptor.load(); descriptor >= 0)
            close(descriptor);
    }

    // Wakes whoever waits: inside the loop and on the descriptor.
    void Signal()
    {
        arrived.notify_all();
        if (const int descriptor = wakeDescriptor.load(std::memory_order_acquire); descriptor >= 0)
        {
            const std::uint64_t one = 1;
            // A full counter is readable already: nothing is lost when the write is refused.
            [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
        }
    }
};

namespace
{

// The oldest piece waiting for the mode or the common modes, taken; null when none. The loop's
// lock is held.
std::shared_ptr<CFRunLoopObject::Work> TakeWork(CFRunLoopObject& loop, const std::string& mode);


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

// The Mac counts from 1 January 2001; only differences matter here.
constexpr CFAbsoluteTime kUnixTo2001 = 978307200.0;

// The first due timer of the loop for the mode, retained; null when none. A repeating timer counts
// as due only up to `repeatingUntil`. Call with the loop locked.
CFRunLoopTimerObject* TakeDueTimer(CFRunLoopObject& loop, const std::string& mode, CFAbsoluteTime now,
                                   CFAbsoluteTime repeatingUntil = std::numeric_limits<CFAbsoluteTime>::infinity())
{
    for (const auto& entry : loop.timers)
    {
        if (entry.mode != mode && entry.mode != g_commonModes.utf8)
        {
            continue;
        }
        std::lock_guard<std::mutex> guard(entry.timer->lock);
        if (entry.timer->valid && entry.timer->fireDate <= now &&
            (entry.timer->interval <= 0 || entry.timer->fireDate <= repeatingUntil))
        {
            entry.timer->Retain();
            return entry.timer;
        }
    }
    return nullptr;
}

// The first date of the timer's period after `now`.
void AdvancePast(CFRunLoopTimerObject& timer, CFAbsoluteTime now)
{
    const double missed = std::floor((now - timer.fireDate) / timer.interval);
    if (missed >= 0)
        timer.fireDate += (missed + 1) * timer.interval;
}

void FireTimer(CFRunLoopTimerObject* timer, CFAbsoluteTime now)
{
    CFRunLoopTimerCallBack callout = nullptr;
    void* info = nullptr;
    CFAbsoluteTime next = 0.0;
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        if (timer->interval > 0)
        {
            // Moved on before it runs, so that a loop run inside the callout does not fire it again.
            AdvancePast(*timer, now);
            next = timer->fireDate;
        }
        else
        {
            timer->valid = false;
        }
        callout = timer->callout;
        info = timer->info;
    }
    if (callout != nullptr)
    {
        callout(timer, info);
    }
    {
        // A callout that took longer than the period has missed the dates it ran through: they
        // are skipped, so that a slow timer leaves the loop time for everything else.
        std::lock_guard<std::mutex> guard(timer->lock);
        if (timer->valid && timer->interval > 0 && timer->fireDate == next)
            AdvancePast(*timer, CFAbsoluteTimeGetCurrent());
    }
    bool invalid = false;
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        invalid = !timer->valid;
    }
    if (invalid)
    {
        CFRunLoopTimerInvalidate(timer);
    }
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
            const CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
            if (CFRunLoopTimerObject* due = TakeDueTimer(*loop, name, now))
            {
                guard.unlock();
                FireTimer(due, now);
                due->Release();
                guard.lock();
                handled = true;
                if (returnAfterSourceHandled)
                {
                    return kCFRunLoopRunHandledSource;
                }
                continue;
            }
            if (const std::shared_ptr<CFRunLoopObject::Work> piece = TakeWork(*loop, name))
            {
                std::function<void()> work = std::move(piece->function);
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
            // Timers are due by the clock, not by a signal: look again soon while any is held.
            auto until = deadline;
            if (!loop->timers.empty())
            {
                until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
            }
            loop->arrived.wait_until(guard, until);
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
        loop->Signal();
    }

    void CFRunLoopWakeUp(CFRunLoopRef loop)
    {
        if (loop != nullptr)
        {
            loop->Signal();
        }
    }

    CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
    {
        {
            CFStandIn::ManualClock& clock = CFStandIn::GetManualClock();
            std::lock_guard<std::mutex> guard(clock.lock);
            if (clock.on)
            {
                return clock.now;
            }
        }
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since).count() - kUnixTo2001;
    }

    CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                           CFOptionFlags, CFIndex, CFRunLoopTimerCallBack callout,
                                           CFRunLoopTimerContext* context)
    {
        auto* timer = new CFRunLoopTimerObject();
        timer->fireDate = fireDate;
        timer->interval = interval;
        timer->callout = callout;
        timer->info = context != nullptr ? context->info : nullptr;
        return timer;
    }

    void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode)
    {
        if (loop == nullptr || timer == nullptr || CFRunLoopContainsTimer(loop, timer, mode))
        {
            return;
        }
        {
            std::lock_guard<std::mutex> timerGuard(timer->lock);
            if (!timer->valid)
            {
                return;
            }
            timer->placements.emplace_back(loop, ModeName(mode));
        }
        timer->Retain();
        {
            std::lock_guard<std::mutex> guard(loop->lock);
            loop->timers.push_back({timer, ModeName(mode)});
        }
        loop->Signal();
    }

    void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode)
    {
        if (loop == nullptr || timer == nullptr)
        {
            return;
        }
        const std::string name = ModeName(mode);
        bool removed = false;
        {
            std::lock_guard<std::mutex> guard(loop->lock);
            for (auto it = loop->timers.begin(); it != loop->timers.end(); ++it)
            {
                if (it->timer == timer && it->mode == name)
                {
                    loop->timers.erase(it);
                    removed = true;
                    break;
                }
            }
        }
        if (removed)
        {
            {
                std::lock_guard<std::mutex> timerGuard(timer->lock);
                for (auto it = timer->placements.begin(); it != timer->placements.end(); ++it)
                {
                    if (it->first == loop && it->second == name)
                    {
                        timer->placements.erase(it);
                        break;
                    }
                }
            }
            timer->Release();
        }
    }

    Boolean CFRunLoopContainsTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode)
    {
        if (loop == nullptr || timer == nullptr)
        {
            return false;
        }
        const std::string name = ModeName(mode);
        std::lock_guard<std::mutex> guard(loop->lock);
        for (const auto& entry : loop->timers)
        {
            if (entry.timer == timer && entry.mode == name)
            {
                return true;
            }
        }
        return false;
    }

    void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
    {
        if (timer == nullptr)
        {
            return;
        }
        std::vector<std::pair<CFRunLoopObject*, std::string>> placements;
        {
            std::lock_guard<std::mutex> guard(timer->lock);
            timer->valid = false;
            placements = timer->placements;
        }
        timer->Retain();
        for (const auto& [loop, mode] : placements)
        {
            const CFStringObject name(mode.c_str(), mode.size());
            CFRunLoopRemoveTimer(loop, timer, &name);
        }
        timer->Release();
    }

    Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
    {
        if (timer == nullptr)
        {
            return false;
        }
        std::lock_guard<std::mutex> guard(timer->lock);
        return timer->valid;
    }

    CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer)
    {
        if (timer == nullptr)
        {
            return 0.0;
        }
        std::lock_guard<std::mutex> guard(timer->lock);
        return timer->fireDate;
    }

} // extern "C"

namespace CFStandIn
{

void RunLoopPerform(CFRunLoopRef loop, CFRunLoopMode mode, std::function<void()> work)
{
    RunLoopPerform(loop, std::vector<CFRunLoopMode>{mode}, std::move(work));
}

void RunLoopPerform(CFRunLoopRef loop, const std::vector<CFRunLoopMode>& modes, std::function<void()> work)
{
    if (loop == nullptr || !work || modes.empty())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(loop->lock);
        auto piece = std::make_shared<CFRunLoopObject::Work>();
        piece->function = std::move(work);
        piece->order = loop->nextOrder++;
        ++loop->waiting;
        for (CFRunLoopMode mode : modes)
        {
            std::deque<std::shared_ptr<CFRunLoopObject::Work>>& queue = loop->queues[ModeName(mode)];
            queue.push_back(piece);
            // A queue that holds more than twice what waits in all of them is mostly pieces another
            // mode took: dropping those costs what their posting did.
            if (queue.size() > 64 && queue.size() > 2 * loop->waiting)
                queue.erase(std::remove_if(queue.begin(), queue.end(), [](const auto& p) { return p->taken; }),
                            queue.end());
        }
    }
    loop->Signal();
}

ManualClock& GetManualClock()
{
    // Never destroyed: timers may read the clock while the process ends.
    static auto* clock = new ManualClock();
    return *clock;
}

bool IsManualClock()
{
    ManualClock& clock = GetManualClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    return clock.on;
}

void RunLoopRunPending(CFRunLoopRef loop, CFRunLoopMode mode)
{
    if (loop == nullptr)
    {
        return;
    }
    const std::string name = ModeName(mode);
    const CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    // Work that posts work again and again gets the next call's turn.
    constexpr int kMaxPieces = 100000;
    std::unique_lock<std::mutex> guard(loop->lock);
    for (int n = 0; n < kMaxPieces && !loop->stopRequested; ++n)
    {
        if (CFRunLoopTimerObject* due = TakeDueTimer(*loop, name, CFAbsoluteTimeGetCurrent(), start))
        {
            guard.unlock();
            FireTimer(due, CFAbsoluteTimeGetCurrent());
            due->Release();
            guard.lock();
            continue;
        }
        const std::shared_ptr<CFRunLoopObject::Work> piece = TakeWork(*loop, name);
        if (!piece)
        {
            break;
        }
        std::function<void()> work = std::move(piece->function);
        guard.unlock();
        work();
        guard.lock();
    }
    loop->stopRequested = false;
}

std::size_t RunLoopPendingCount(CFRunLoopRef loop)
{
    if (loop == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> guard(loop->lock);
    return loop->waiting;
}

int RunLoopWakeDescriptor(CFRunLoopRef loop)
{
    if (loop == nullptr)
    {
        return -1;
    }
    std::lock_guard<std::mutex> guard(loop->lock);
    int descriptor = loop->wakeDescriptor.load();
    if (descriptor < 0)
    {
        descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        loop->wakeDescriptor.store(descriptor, std::memory_order_release);
    }
    return descriptor;
}

void RunLoopDrainWakeDescriptor(CFRunLoopRef loop)
{
    if (loop == nullptr)
    {
        return;
    }
    if (const int descriptor = loop->wakeDescriptor.load(std::memory_order_acquire); descriptor >= 0)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(descriptor, &count, sizeof count);
    }
}

CFAbsoluteTime RunLoopNextTimerDate(CFRunLoopRef loop, CFRunLoopMode mode)
{
    CFAbsoluteTime next = std::numeric_limits<CFAbsoluteTime>::infinity();
    if (loop == nullptr)
    {
        return next;
    }
    const std::string name = ModeName(mode);
    std::lock_guard<std::mutex> guard(loop->lock);
    for (const auto& entry : loop->timers)
    {
        if (entry.mode != name && entry.mode != g_commonModes.utf8)
        {
            continue;
        }
        std::lock_guard<std::mutex> timerGuard(entry.timer->lock);
        if (entry.timer->valid)
        {
            next = std::min(next, entry.timer->fireDate);
        }
    }
    return next;
}

} // namespace CFStandIn

namespace
{

std::shared_ptr<CFRunLoopObject::Work> TakeWork(CFRunLoopObject& loop, const std::string& mode)
{
    // The front of a queue, once what other modes took is dropped from it.
    const auto front = [&loop](const std::string& name) -> std::deque<std::shared_ptr<CFRunLoopObject::Work>>*
    {
        auto found = loop.queues.find(name);
        if (found == loop.queues.end())
            return nullptr;
        std::deque<std::shared_ptr<CFRunLoopObject::Work>>& queue = found->second;
        while (!queue.empty() && queue.front()->taken)
            queue.pop_front();
        return queue.empty() ? nullptr : &queue;
    };
    std::deque<std::shared_ptr<CFRunLoopObject::Work>>* own = front(mode);
    std::deque<std::shared_ptr<CFRunLoopObject::Work>>* common = mode != g_commonModes.utf8 ? front(g_commonModes.utf8) : nullptr;
    std::deque<std::shared_ptr<CFRunLoopObject::Work>>* from =
        own == nullptr ? common : common == nullptr || own->front()->order < common->front()->order ? own : common;
    if (from == nullptr)
        return nullptr;
    std::shared_ptr<CFRunLoopObject::Work> piece = std::move(from->front());
    from->pop_front();
    piece->taken = true;
    --loop.waiting;
    return piece;
}

} // namespace
