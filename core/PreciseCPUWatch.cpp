/*
 * Derives elapsed time from a start and a stop reading of the time source. Start and Stop take one
 * reading and pass it to StartAt and StopAt, which change the state; GetElapsedAt picks the end
 * point and clamps at zero.
 */
#include "core/PreciseCPUWatch.h"

#include "core/TimeSource.h"

namespace Velto::System
{

CPreciseCPUWatch::CPreciseCPUWatch(ITimeSource* source) : m_source(source ? source : &Velto::System::GetTimeSource())
{
    m_source->GetTimeBase(m_numer, m_denom);
    // A zero in either would make one of the two conversions divide by zero.
    if (m_numer == 0 || m_denom == 0)
        m_numer = m_denom = 1;
}

std::uint64_t CPreciseCPUWatch::GetNow() const
{
    return m_source->GetAbsoluteTime();
}

void CPreciseCPUWatch::Start()
{
    StartAt(GetNow());
}

void CPreciseCPUWatch::Stop()
{
    StopAt(GetNow());
}

std::uint64_t CPreciseCPUWatch::GetElapsed() const
{
    return GetElapsedAt(m_running ? GetNow() : m_stop);
}

void CPreciseCPUWatch::StartAt(std::uint64_t now)
{
    m_start = now;
    m_running = true;
}

void CPreciseCPUWatch::StopAt(std::uint64_t now)
{
    m_stop = now;
    m_running = false;
}

std::uint64_t CPreciseCPUWatch::GetElapsedAt(std::uint64_t now) const
{
    const std::uint64_t end = m_running ? now : m_stop;
    // A clock read before the start (another watch's reading) counts as no time.
    return end > m_start ? end - m_start : 0;
}

std::uint64_t CPreciseCPUWatch::MillisecondsToUnits(double milliseconds) const
{
    // Negated so that NaN gives 0 too.
    if (!(milliseconds > 0.0))
        return 0;
    // With numer 125 and denom 3, 1 ms gives 1000000 * 3 / 125 = 24000 units.
    return static_cast<std::uint64_t>(milliseconds * 1000000.0 * m_denom / m_numer);
}

double CPreciseCPUWatch::UnitsToMilliseconds(std::int64_t units) const
{
    return static_cast<double>(units) * m_numer / m_denom / 1000000.0;
}

} // namespace Velto::System
