#pragma once

// One POSIX thread running a start routine with one argument.
//
// Stopping is cooperative: `Stop` raises the thread's stop flag and runs its stop handler (for a
// message loop, the loop's own stop request and wake-up); the routine is expected to return soon
// after. Threads are never cancelled: cancellation would unwind C++ frames from arbitrary points
// and abort the process.
//
// Threads: `Start`, `Stop`, `Join` and the destructor are for the owning thread. `IsCurrentThread`,
// `IsStopRequested` and `IsRunning` may be called from any thread.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

using ThreadId = pthread_t;

class CThread
{
public:
    using StartRoutine = void (*)(void* argument);

    CThread(StartRoutine routine, void* argument, bool startNow);
    // Neither stops nor joins the thread: the owner does that first. A thread that is still
    // running is detached (and must not touch this object any more).
    virtual ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // 0 when the thread was created, else the error number. A previous run that has ended is
    // joined first; one that still runs makes it fail with EBUSY.
    virtual int Start();
    // Raises the stop flag and runs the stop handler; does not wait.
    virtual void Stop();
    // True when the caller runs on this thread (false before the first Start).
    virtual bool IsCurrentThread() const;
    // -1 waits until the thread has ended; any other value returns at once. Joining from the
    // thread itself returns at once.
    virtual void Join(std::int32_t timeoutMilliseconds);
    virtual ThreadId GetHandle() const;

    bool IsStopRequested() const;
    // True from Start until the start routine has returned.
    bool IsRunning() const;
    // Run by Stop, on the stopping thread. Not owned.
    void SetStopHandler(Velto::Core::ICommand* handler) { m_stopHandler = handler; }

protected:
    void SetStartRoutine(StartRoutine routine, void* argument);

private:
    // Shared with the running thread, so that the thread's last writes never reach a destroyed
    // object. One per thread object; a run starts only after the previous one was joined.
    struct CRunState
    {
        std::atomic<bool> running{false};
        std::atomic<bool> stopRequested{false};
        std::atomic<bool> hasId{false};
        std::atomic<ThreadId> id{};
    };
    struct CLaunch;
    static void* Trampoline(void* launch);

    std::atomic<bool> m_joinable{false};
    ThreadId m_handle{};
    void* m_argument;
    StartRoutine m_routine;
    const std::shared_ptr<CRunState> m_state;
    Velto::Core::ICommand* m_stopHandler = nullptr;
};

ThreadId GetCurrentThreadId();
bool IsSameThread(ThreadId a, ThreadId b);
// Waits until that thread has ended.
void JoinThread(ThreadId thread);
// Sets the thread's priority to min + floor((max - min) * fraction) of its policy's range.
bool SetThreadPriority(ThreadId thread, float fraction);

} // namespace Velto::System
