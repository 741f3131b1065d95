#pragma once

// A clock that moves only when told to, for tests of timed behaviour. Install it with
// CScopedTimeSource before making the loops and watches under test. Moving it wakes every
// message loop that uses it, so the loop re-examines its timers at the new time.
//
// Threads: every operation may be called from any thread; wake-ups run on the thread that moves
// the clock, under the source's lock.

#include "core/TimeSource.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Velto::System
{

class CManualTimeSource final : public ITimeSource
{
public:
    // The default time base counts nanoseconds; others exercise the unit conversions.
    explicit CManualTimeSource(std::uint64_t start = 0, std::uint32_t numer = 1, std::uint32_t denom = 1);

    std::uint64_t GetAbsoluteTime() const override { return m_now.load(std::memory_order_acquire); }
    void GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const override;
    bool IsManual() const override { return true; }
    void AddWakeUp(Velto::Core::ICommand* command) override;
    void RemoveWakeUp(Velto::Core::ICommand* command) override;

    void Advance(std::uint64_t units);
    // Whole milliseconds converted with the time base (truncated to units).
    void AdvanceMilliseconds(std::uint32_t milliseconds);
    std::uint64_t MillisecondsToUnits(std::uint32_t milliseconds) const;

private:
    std::atomic<std::uint64_t> m_now;
    std::uint32_t m_numer;
    std::uint32_t m_denom;
    std::mutex m_lock;
    std::vector<Velto::Core::ICommand*> m_wakeUps; // guarded by m_lock; not owned
};

} // namespace Velto::System
