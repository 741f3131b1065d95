/*
 * Stores messages in arrival order and applies the verbosity twice: Log drops what is above it for
 * good, while counting and printing test IsShown again on what was kept. Raising the verbosity
 * therefore brings back hidden entries but not dropped ones. Removal by severity ignores the
 * verbosity and takes hidden entries too.
 */
#include "core/MessageLog.h"

#include <utility>

namespace Velto::CoreUtilities
{

void CMemMessageLog::Log(int severity, const char* text, std::uint32_t level)
{
    if (level > m_verbosity)
        return;
    const int index = m_entries.GetCount();
    m_entries.SetSize(index + 1, false);
    m_entries[index] = CEntry(severity, text, level);
}

void CMemMessageLog::Clear()
{
    m_entries.SetSize(0, true);
}

void CMemMessageLog::RemoveAll(int severity)
{
    const int count = m_entries.GetCount();
    // Compacts in place: kept is the next slot to fill and never passes i. Removing severity 0
    // from 0, 1, 0, 2 moves entry 1 to slot 0 and entry 3 to slot 1, then blanks slots 2 and 3 and
    // leaves a count of 2.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (m_entries[i].GetSeverity() == severity)
            continue;
        // Skips moving an entry onto itself while nothing has been removed yet.
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    // Spare slots past the count must not keep the removed texts alive.
    for (int i = kept; i < count; ++i)
        m_entries[i] = CEntry();
    m_entries.SetSize(kept, false);
}

int CMemMessageLog::GetMessageCount() const
{
    int shown = 0;
    for (const CEntry& entry : m_entries)
        shown += IsShown(entry) ? 1 : 0;
    return shown;
}

int CMemMessageLog::GetMessageCount(int severity) const
{
    int shown = 0;
    for (const CEntry& entry : m_entries)
        shown += (IsShown(entry) && entry.GetSeverity() == severity) ? 1 : 0;
    return shown;
}

const char* CMemMessageLog::GetSeverityName(int severity)
{
    switch (severity)
    {
    case Core::kSeverityError:
        return "Error";
    case Core::kSeverityWarning:
        return "Warning";
    case Core::kSeverityInfo:
        return "Info";
    default:
        return "Message";
    }
}

const CMemMessageLog::CEntry* CMemMessageLog::GetEntry(int index) const
{
    if (index < 0 || index >= m_entries.GetCount())
        return nullptr;
    // Points into the log's own storage, so do not keep it across Log, Clear or RemoveAll.
    return &m_entries[index];
}

void CMemMessageLog::PrintAll(std::FILE* out) const
{
    for (const CEntry& entry : m_entries)
        PrintMessage(entry, out);
}

// Searches from the newest entry back. The filter is a pointer because each int is a possible
// severity, 0 being Error; null means no filter.
const CMemMessageLog::CEntry* CMemMessageLog::FindLastShown(const int* severity) const
{
    for (int i = m_entries.GetCount() - 1; i >= 0; --i)
    {
        const CEntry& entry = m_entries[i];
        if (IsShown(entry) && (severity == nullptr || entry.GetSeverity() == *severity))
            return &entry;
    }
    return nullptr;
}

void CMemMessageLog::PrintLastMessage(std::FILE* out) const
{
    if (const CEntry* entry = FindLastShown(nullptr))
        PrintMessage(*entry, out);
}

void CMemMessageLog::PrintLastMessage(int severity, std::FILE* out) const
{
    if (const CEntry* entry = FindLastShown(&severity))
        PrintMessage(*entry, out);
}

void CMemMessageLog::PrintMessage(const CEntry& entry, std::FILE* out) const
{
    // A null stream prints nothing, which also covers PrintAll and PrintLastMessage.
    if (out == nullptr || !IsShown(entry))
        return;
    std::fprintf(out, "%s: %s\n", GetSeverityName(entry.GetSeverity()), entry.GetText());
}

} // namespace Velto::CoreUtilities
