#pragma once

// Problems reported to the user without failing (skin loading, model and element handlers,
// dictionaries, the global model) go to an `IMessageLog`. `CMemMessageLog` keeps them in memory in
// arrival order for its owner to count by severity and present.
//
// Every message has a severity (0 "Error", 1 "Warning", 2 "Info", any other value "Message") and a
// detail level. The log keeps a message only when its level is within the verbosity; lowering the
// verbosity later hides kept messages from counting and printing without deleting them.
//
// Threads: not thread-safe; one thread at a time.

#include "core/CharString.h"
#include "core/DynamicVector.h"

#include <cstdint>
#include <cstdio>

namespace Velto::Core
{

class IMessageLog
{
public:
    // The text is copied; null counts as "".
    virtual void Log(int severity, const char* text, std::uint32_t level) = 0;
    virtual ~IMessageLog() = default;
};

enum EMessageSeverity : int
{
    kSeverityError = 0,
    kSeverityWarning = 1,
    kSeverityInfo = 2,
};

} // namespace Velto::Core

namespace Velto::CoreUtilities
{

class CMemMessageLog : public virtual Core::IMessageLog
{
public:
    class CEntry
    {
    public:
        CEntry() = default;
        CEntry(int severity, const char* text, std::uint32_t level)
            : m_severity(severity), m_text(text), m_level(level)
        {
        }

        int GetSeverity() const { return m_severity; }
        const char* GetText() const { return m_text.GetString(); }
        std::uint32_t GetLevel() const { return m_level; }

    private:
        int m_severity = Core::kSeverityError;
        Core::CCharString m_text;
        std::uint32_t m_level = 0;
    };

    static constexpr std::uint32_t kAllLevels = 0xFFFFFFFFu;

    CMemMessageLog() = default;
    ~CMemMessageLog() override = default;

    // Dropped when level > verbosity (unsigned comparison).
    void Log(int severity, const char* text, std::uint32_t level) override;

    virtual void Clear();
    // Removes every entry of that severity; the others keep their order.
    virtual void RemoveAll(int severity);
    // Entries whose level is within the current verbosity.
    virtual int GetMessageCount() const;
    virtual int GetMessageCount(int severity) const;

    // Kept entries stay; counting and printing follow the new value.
    void SetVerbosity(std::uint32_t verbosity) { m_verbosity = verbosity; }
    std::uint32_t GetVerbosity() const { return m_verbosity; }

    // "Error", "Warning", "Info", or "Message" for any other severity.
    static const char* GetSeverityName(int severity);

    // Every kept entry in arrival order, hidden ones included; `IsShown` tells them apart.
    int GetEntryCount() const { return m_entries.GetCount(); }
    // Null outside 0 .. GetEntryCount() - 1.
    const CEntry* GetEntry(int index) const;
    bool IsShown(const CEntry& entry) const { return entry.GetLevel() <= m_verbosity; }

    // Each shown entry as the line "<severity name>: <text>\n".
    void PrintAll(std::FILE* out = stdout) const;
    // The newest shown entry (of that severity); nothing when there is none.
    void PrintLastMessage(std::FILE* out = stdout) const;
    void PrintLastMessage(int severity, std::FILE* out = stdout) const;
    // One entry, when it is shown.
    void PrintMessage(const CEntry& entry, std::FILE* out = stdout) const;

private:
    const CEntry* FindLastShown(const int* severity) const;

    std::uint32_t m_verbosity = kAllLevels;
    Core::TDynamicVector<CEntry, Core::CExpGrowthStrategy, Core::TEqualOperatorCopier> m_entries;
};

} // namespace Velto::CoreUtilities
