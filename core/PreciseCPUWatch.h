#pragma once

// A stopwatch on the processor's absolute clock, read through the framework's time source
// (core/TimeSource.h). Times are clock units; the watch converts with the clock's time base.
//
// Threads: not thread-safe; its owner guards it.

#include <cstdint>

namespace Velto::System
{

class ITimeSource;

class CPreciseCPUWatch
{
public:
    // Reads the clock of the current process-wide time source, or of `source` when given.
    explicit CPreciseCPUWatch(ITimeSource* source = nullptr);
    virtual ~CPreciseCPUWatch() = default;

    void Start();
    void Stop();
    // Running: now - start; stopped: stop - start.
    std::uint64_t GetElapsed() const;

    // The same with a time already read, so one reading can serve several watches.
    void StartAt(std::uint64_t now);
    void StopAt(std::uint64_t now);
    std::uint64_t GetElapsedAt(std::uint64_t now) const;

    bool IsRunning() const { return m_running; }
    std::uint64_t GetNow() const;
    ITimeSource& GetTimeSource() const { return *m_source; }

    // ms * 1000000 * denom / numer, computed in floating point and truncated.
    std::uint64_t MillisecondsToUnits(double milliseconds) const;
    // units * numer / denom / 1000000 as a double.
    double UnitsToMilliseconds(std::int64_t units) const;

private:
    ITimeSource* m_source;
    std::uint64_t m_start = 0;
    std::uint64_t m_stop = 0;
    bool m_running = false;
    std::uint32_t m_numer = 1;
    std::uint32_t m_denom = 1;
};

} // namespace Velto::System
