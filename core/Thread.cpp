/*
 * Runs a routine on a POSIX thread and tracks its life through a state block that the owner and
 * the thread share. Start packs that state, the routine and its argument into a CLaunch, which
 * Trampoline takes over, so the new thread never needs the CThread object itself. The joinable
 * flag belongs to the owner's side and says whether a handle still has to be joined or detached.
 */
#include "core/Thread.h"

#include "core/Command.h"

#include <cerrno>
#include <cmath>

namespace Velto::System
{

struct CThread::CLaunch
{
    std::shared_ptr<CRunState> state;
    StartRoutine routine;
    void* argument;
};

CThread::CThread(StartRoutine routine, void* argument, bool startNow)
    : m_argument(argument), m_routine(routine), m_state(std::make_shared<CRunState>())
{
    if (startNow)
        Start();
}

CThread::~CThread()
{
    m_routine = nullptr;
    if (!m_joinable.load())
        return;
    // Joining here waits only for the last steps of a routine that has already returned. Detaching
    // lets the system reclaim a thread that is still running.
    if (!IsCurrentThread() && !IsRunning())
        pthread_join(m_handle, nullptr);
    else
        pthread_detach(m_handle);
}

void CThread::SetStartRoutine(StartRoutine routine, void* argument)
{
    m_routine = routine;
    m_argument = argument;
}

void* CThread::Trampoline(void* raw)
{
    std::unique_ptr<CLaunch> launch(static_cast<CLaunch*>(raw));
    // The identifier is stored before hasId, so a reader that sees the flag set also sees a valid
    // identifier.
    launch->state->id.store(pthread_self());
    launch->state->hasId.store(true);
    if (launch->routine)
        launch->routine(launch->argument);
    // Identifiers of ended threads are reused: this one must not match a later thread.
    launch->state->hasId.store(false);
    launch->state->running.store(false);
    return nullptr;
}

int CThread::Start()
{
    if (m_joinable.load())
    {
        if (IsRunning() || IsCurrentThread())
            return EBUSY;
        // The ended run is joined before its handle is overwritten and the shared state is reused.
        pthread_join(m_handle, nullptr);
        m_joinable.store(false);
    }
    m_state->stopRequested.store(false);
    // Set before the thread exists; set afterwards, it could overwrite the false that a short
    // routine has already stored.
    m_state->running.store(true);
    auto* launch = new CLaunch{m_state, m_routine, m_argument};
    const int status = pthread_create(&m_handle, nullptr, &CThread::Trampoline, launch);
    if (status != 0)
    {
        // No thread was created, so Trampoline will not free the launch block.
        delete launch;
        m_state->running.store(false);
        return status;
    }
    m_joinable.store(true);
    return 0;
}

void CThread::Stop()
{
    // The flag goes up first, so a routine woken by the handler already finds it set.
    m_state->stopRequested.store(true);
    if (m_stopHandler)
        m_stopHandler->Execute();
}

bool CThread::IsStopRequested() const
{
    return m_state->stopRequested.load();
}

bool CThread::IsRunning() const
{
    return m_state->running.load();
}

bool CThread::IsCurrentThread() const
{
    return m_state->hasId.load() && pthread_equal(m_state->id.load(), pthread_self()) != 0;
}

void CThread::Join(std::int32_t timeoutMilliseconds)
{
    if (timeoutMilliseconds != -1 || !m_joinable.load() || IsCurrentThread())
        return;
    pthread_join(m_handle, nullptr);
    m_joinable.store(false);
}

ThreadId CThread::GetHandle() const
{
    return m_handle;
}

ThreadId GetCurrentThreadId()
{
    return pthread_self();
}

bool IsSameThread(ThreadId a, ThreadId b)
{
    return pthread_equal(a, b) != 0;
}

void JoinThread(ThreadId thread)
{
    // A thread that waited for itself would never end.
    if (!IsSameThread(thread, pthread_self()))
        pthread_join(thread, nullptr);
}

bool SetThreadPriority(ThreadId thread, float fraction)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return false;
    const int min = sched_get_priority_min(policy);
    const int max = sched_get_priority_max(policy);
    if (min == -1 || max == -1)
        return false;
    // With a range of 1 to 99, a fraction of 0.5 gives 1 + floor(49) = 50. Where minimum and
    // maximum are equal, the fraction has no effect.
    param.sched_priority = min + static_cast<int>(std::floor(static_cast<float>(max - min) * fraction));
    return pthread_setschedparam(thread, policy, &param) == 0;
}

} // namespace Velto::System
