#pragma once

// How the skin load reports a bundle keeps for its host stay bounded without becoming unreadable:
// whatever is left out goes by whole lines, and a line says how many went.
//
// Threads: a CKeptSkinReports is guarded by its user.

#include <cstddef>
#include <string>

namespace PluginsFilters
{

// The text cut after a whole line so that it, and a last line "(N more lines left out)" naming what
// was cut, fit in `room` bytes; the text itself when it fits. When not even its first line fits,
// that line is cut at a character and ends with "...".
std::string CutAtLine(const std::string& text, std::size_t room);

// The latest reports, oldest first, one line each at least ("Error: <title>: <text>").
class CKeptSkinReports
{
public:
    // `capacity`: bytes of the whole text at most; `reportCapacity`: of one report.
    CKeptSkinReports(std::size_t capacity, std::size_t reportCapacity);

    // Keeps the report as "<severity>: <text>" (a text that begins with its severity already, as
    // a script engine's message does, is kept as it is), with a line end, unless it is kept
    // already: a skin refused again by the plug-in GUI's fallbacks reports the same again. A report
    // beyond its room keeps its first lines (CutAtLine); beyond the whole room the oldest lines go.
    void Add(const char* severity, const std::string& text);

    // What is kept, first "(N earlier lines left out)" when lines went; empty when nothing is.
    std::string GetText() const;

private:
    std::size_t m_capacity;
    std::size_t m_reportCapacity;
    std::string m_lines;
    std::size_t m_leftOut = 0; // the oldest lines that went
};

} // namespace PluginsFilters
