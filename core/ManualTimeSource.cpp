/*
 * Holds a clock value that changes only in Advance, which then runs the registered wake-up
 * commands so their owners look at the new time. Readers load the atomic value without a lock,
 * while one mutex covers the command list and a whole move. A wake-up command must not add, remove
 * or advance on the same source, because std::mutex is not recursive.
 */
#include "core/ManualTimeSource.h"

#include "core/Command.h"

#include <algorithm>

namespace Velto::System
{

// A zero numer or denom becomes 1, so MillisecondsToUnits never divides by zero.
CManualTimeSource::CManualTimeSource(std::uint64_t start, std::uint32_t numer, std::uint32_t denom)
    : m_now(start), m_numer(numer ? numer : 1), m_denom(denom ? denom : 1)
{
}

void CManualTimeSource::GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const
{
    numer = m_numer;
    denom = m_denom;
}

void CManualTimeSource::AddWakeUp(Velto::Core::ICommand* command)
{
    if (command == nullptr)
        return;
    std::lock_guard guard(m_lock);
    m_wakeUps.push_back(command);
}

void CManualTimeSource::RemoveWakeUp(Velto::Core::ICommand* command)
{
    std::lock_guard guard(m_lock);
    m_wakeUps.erase(std::remove(m_wakeUps.begin(), m_wakeUps.end(), command), m_wakeUps.end());
}

void CManualTimeSource::Advance(std::uint64_t units)
{
    // Holding the lock while waking keeps a loop from going away in the middle of its wake-up.
    std::lock_guard guard(m_lock);
    m_now.fetch_add(units, std::memory_order_acq_rel);
    for (Velto::Core::ICommand* command : m_wakeUps)
        command->Execute();
}

std::uint64_t CManualTimeSource::MillisecondsToUnits(std::uint32_t milliseconds) const
{
    // With numer 125 and denom 3, 1 ms gives 1000000 * 3 / 125 = 24000 units.
    return static_cast<std::uint64_t>(static_cast<double>(milliseconds) * 1000000.0 * m_denom / m_numer);
}

void CManualTimeSource::AdvanceMilliseconds(std::uint32_t milliseconds)
{
    Advance(MillisecondsToUnits(milliseconds));
}

} // namespace Velto::System
