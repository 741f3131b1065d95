#include "product/SkinReportKeeping.h"

#include <algorithm>

namespace PluginsFilters
{

namespace
{

// A line end closes a line; text after the last one is a line too.
std::size_t CountLines(const std::string& text, std::size_t from)
{
    if (from >= text.size())
        return 0;
    const std::size_t ends = static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '\n'));
    return ends + (text.back() != '\n' ? 1 : 0);
}

std::string LinesNote(std::size_t lines, const char* which)
{
    return "(" + std::to_string(lines) + (lines == 1 ? " " + std::string(which) + " line left out)\n"
                                                     : " " + std::string(which) + " lines left out)\n");
}

// The length of the text's start that ends before `limit` and not inside a UTF-8 character.
std::size_t CharacterBoundary(const std::string& text, std::size_t limit)
{
    std::size_t end = std::min(limit, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

std::string CutAtLine(const std::string& text, std::size_t room)
{
    if (text.size() <= room)
        return text;
    // The cut moves back a line at a time until the note on what follows fits beside what stays.
    std::size_t end = text.rfind('\n', room > 0 ? room - 1 : 0);
    while (end != std::string::npos)
    {
        const std::string note = LinesNote(CountLines(text, end + 1), "more");
        if (end + 1 + note.size() <= room)
            return text.substr(0, end + 1) + note;
        end = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    }
    // Not even the first line fits whole: its start, then the note on the other lines.
    const std::size_t firstEnd = text.find('\n');
    const std::size_t others = firstEnd == std::string::npos ? 0 : CountLines(text, firstEnd + 1);
    const std::string note = others > 0 ? LinesNote(others, "more") : std::string();
    const std::string mark = "...\n";
    if (room < note.size() + mark.size())
        return {};
    const std::size_t first = firstEnd == std::string::npos ? text.size() : firstEnd;
    const std::size_t kept = CharacterBoundary(text, std::min(first, room - note.size() - mark.size()));
    return text.substr(0, kept) + mark + note;
}

CKeptSkinReports::CKeptSkinReports(std::size_t capacity, std::size_t reportCapacity)
    : m_capacity(capacity), m_reportCapacity(std::min(reportCapacity, capacity))
{
}

void CKeptSkinReports::Add(const char* severity, const std::string& text)
{
    const std::string named = std::string(severity) + ": ";
    std::string report = text.rfind(named, 0) == 0 ? text : named + text;
    if (report.back() != '\n')
        report += '\n';
    report = CutAtLine(report, m_reportCapacity);
    if (report.empty() || m_lines.find(report) != std::string::npos)
        return;
    m_lines += report;
    // The oldest lines go, whole, until the text and the note on them fit.
    std::size_t from = 0;
    std::size_t leftOut = m_leftOut;
    while (m_lines.size() - from + (leftOut > 0 ? LinesNote(leftOut, "earlier").size() : 0) > m_capacity)
    {
        const std::size_t end = m_lines.find('\n', from);
        from = end == std::string::npos ? m_lines.size() : end + 1;
        ++leftOut;
    }
    m_lines.erase(0, from);
    m_leftOut = leftOut;
}

std::string CKeptSkinReports::GetText() const
{
    return m_leftOut > 0 ? LinesNote(m_leftOut, "earlier") + m_lines : m_lines;
}

} // namespace PluginsFilters
