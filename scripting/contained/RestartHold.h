#pragma once

// Starts of a contained program held back after it ended on the skin's work in quick succession
// (the script checker on texts, the renderer on drawings): the first endings of a spell are
// replaced at once (a skin may hold a text or a drawing or two that end it); after more, each new
// start waits, twice as long as the last, from kFirstHold up to kMaxHold, and what asks for the
// program meanwhile is refused with the reason. A spell ends once nothing ended for kQuietSpell.
// So a skin that ends the program on every timer tick or every view cannot keep the host
// starting processes.
//
// Time is the clock the caller gives, the script engines' (System::GetTimeSource(), which tests hold
// in their hands); a hold measured on another clock (a test's, since gone) holds nothing.
//
// Threads: not thread-safe; its owner's lock guards it.

#include "core/TimeSource.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Velto::Containment
{

// `time` in the units of `clock`.
std::uint64_t ClockUnits(const System::ITimeSource& clock, std::chrono::milliseconds time);

class CRestartHold
{
public:
    static constexpr int kFreeEndings = 2;
    static constexpr std::chrono::milliseconds kFirstHold{500};
    static constexpr std::chrono::seconds kMaxHold{8};
    static constexpr std::chrono::seconds kQuietSpell{30};

    // The program ended on the skin's work, or would not start; `reason` is what is told while
    // new starts are held back because of it.
    void NoteEnding(const System::ITimeSource& clock, const std::string& reason);
    // How many endings there were in a spell still going on.
    int EndingsInSpell(const System::ITimeSource& clock) const;
    // Whether the spell is past its free endings: a start now is the skin's doing.
    bool InSpell(const System::ITimeSource& clock) const { return EndingsInSpell(clock) > kFreeEndings; }
    // Whether new starts are held back now, and the reason meanwhile.
    bool Held(const System::ITimeSource& clock, std::string& why) const;
    const std::string& GetReason() const { return m_reason; }
    // Forgets the spell: the next start goes at once.
    void Reset();

private:
    const System::ITimeSource* m_clock = nullptr;
    std::uint64_t m_lastEnding = 0;
    std::uint64_t m_until = 0;
    int m_endings = 0;
    std::chrono::milliseconds m_delay{0};
    std::string m_reason;
};

} // namespace Velto::Containment
