/*
 * Counts endings that come close together and turns them into a growing delay. NoteEnding does the
 * counting and sets the deadline; EndingsInSpell and Held only compare the clock with what it
 * stored, so an expired spell is cleared by the next NoteEnding or by Reset.
 */
#include "scripting/contained/RestartHold.h"

#include <algorithm>

namespace Velto::Containment
{

std::uint64_t ClockUnits(const System::ITimeSource& clock, std::chrono::milliseconds time)
{
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    clock.GetTimeBase(numer, denom);
    // With a time base of 125/3, 500 ms is 500,000,000 ns * 3 / 125 = 12,000,000 units.
    const long double units =
        static_cast<long double>(time.count()) * 1e6L * (denom != 0 ? denom : 1) / (numer != 0 ? numer : 1);
    return static_cast<std::uint64_t>(units);
}

void CRestartHold::NoteEnding(const System::ITimeSource& clock, const std::string& reason)
{
    const std::uint64_t now = clock.GetAbsoluteTime();
    // The order test comes first because the unsigned subtraction would wrap if the clock had gone
    // back.
    if (m_clock != &clock || now < m_lastEnding || now - m_lastEnding > ClockUnits(clock, kQuietSpell))
    {
        m_endings = 0;
        m_delay = std::chrono::milliseconds(0);
    }
    m_clock = &clock;
    m_lastEnding = now;
    if (++m_endings <= kFreeEndings)
        return;
    // Endings three to seven give 500 ms, 1 s, 2 s, 4 s and 8 s; later ones stay at 8 s.
    m_delay = m_delay.count() == 0 ? kFirstHold
                                   : std::min<std::chrono::milliseconds>(2 * m_delay, std::chrono::milliseconds(kMaxHold));
    m_until = now + ClockUnits(clock, m_delay);
    m_reason = reason;
}

int CRestartHold::EndingsInSpell(const System::ITimeSource& clock) const
{
    const std::uint64_t now = clock.GetAbsoluteTime();
    const bool going =
        m_clock == &clock && now >= m_lastEnding && now - m_lastEnding <= ClockUnits(clock, kQuietSpell);
    return going ? m_endings : 0;
}

bool CRestartHold::Held(const System::ITimeSource& clock, std::string& why) const
{
    // Time on another clock (a test's) says nothing about this one.
    if (m_delay.count() == 0 || m_clock != &clock || clock.GetAbsoluteTime() >= m_until)
        return false;
    why = m_reason;
    return true;
}

void CRestartHold::Reset()
{
    // m_until and m_reason keep old values; the zero delay is enough for Held to answer false.
    m_endings = 0;
    m_delay = std::chrono::milliseconds(0);
}

} // namespace Velto::Containment
