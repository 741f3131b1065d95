/*
 * Turns the message log of a skin load into at most one box, handed to whichever presenter is
 * installed. Errors win over warnings and warnings over information; the first group found decides
 * the headline, and the flags decide what else is listed below it. The presenter is held in an
 * atomic, so it can be exchanged while another thread reads it.
 */
#include "appengine/parser/SkinLoadingReport.h"

#include "core/MessageLog.h"
#include "core/Path.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velto::AppEngine
{

namespace
{

void PrintReport(EReportBoxStyle, void*, const char* detail, const char* message)
{
    std::fprintf(stderr, "%s\n%s\n", message, detail);
}

std::atomic<ReportBoxPresenter> g_presenter{&PrintReport};

void Show(EReportBoxStyle style, void* parent, const char* detail, const char* message)
{
    g_presenter.load()(style, parent, detail, message);
}

} // namespace

ReportBoxPresenter SetReportBoxPresenter(ReportBoxPresenter presenter)
{
    // Null puts the standard error printer back, so the stored pointer can be called without a
    // check.
    return g_presenter.exchange(presenter != nullptr ? presenter : &PrintReport);
}

void ShowSkinLoadingReport(CoreUtilities::CMemMessageLog& log, void* parent, bool showWarnings, bool showInformation,
                           const char* skinPath)
{
    Core::CCharString name;
    name.Adopt(System::CPath(skinPath).GetFileName());
    // When the path gives no file name, the headline still reads as a sentence: "errors while
    // loading the skin:".
    if (name.IsEmpty())
        name = "the skin";

    // One line per message, in the order they came; a message that came again (a refused file
    // included a hundred times) is one line with its count.
    const auto addLines = [&log](Core::CCharString& report, bool errors, bool warnings, bool information, bool words) {
        struct SLine
        {
            std::string text;
            int count;
        };
        std::vector<SLine> lines;
        std::unordered_map<std::string, std::size_t> seen;
        for (int i = 0; i < log.GetEntryCount(); ++i)
        {
            const CoreUtilities::CMemMessageLog::CEntry* entry = log.GetEntry(i);
            if (entry == nullptr || !log.IsShown(*entry))
                continue;
            const int severity = entry->GetSeverity();
            // A message whose severity was not asked for keeps a null word and is left out,
            // whatever the words flag says.
            const char* word = nullptr;
            if (severity == Core::kSeverityError && errors)
                word = "error: ";
            else if (severity == Core::kSeverityWarning && warnings)
                word = "warning: ";
            else if (severity == Core::kSeverityInfo && information)
                word = "info: ";
            if (word == nullptr)
                continue;
            // When words are shown they are part of the key, so one text logged as an error and as
            // a warning gives two lines.
            std::string line = words ? word : "";
            line += entry->GetText() != nullptr ? entry->GetText() : "";
            // The map holds the line's index, since pointers into the vector would not survive its
            // growth; emplace copies the text, so it may be moved afterwards.
            const auto [found, added] = seen.emplace(line, lines.size());
            if (added)
                lines.push_back({std::move(line), 1});
            else
                ++lines[found->second].count;
        }
        for (const SLine& line : lines)
        {
            report.Append("\n- ");
            report.Append(line.text.c_str());
            if (line.count > 1)
            {
                const std::string times = " (" + std::to_string(line.count) + " times)";
                report.Append(times.c_str());
            }
        }
    };

    Core::CCharString report;
    if (log.GetMessageCount(Core::kSeverityError) > 0)
    {
        report = "There were errors while loading ";
        report.AppendString(name);
        report.Append(":");
        addLines(report, true, showWarnings, showInformation, true);
        Show(EReportBoxStyle::kError, parent, report.GetString(), "VUIML Loading Error");
        return;
    }
    if (showWarnings && log.GetMessageCount(Core::kSeverityWarning) > 0)
    {
        report = "There were warnings while loading ";
        report.AppendString(name);
        report.Append(":");
        addLines(report, false, true, showInformation, true);
        Show(EReportBoxStyle::kWarning, parent, report.GetString(), "VUIML Warning");
        return;
    }
    // Logged before the information is gathered, so that it can be listed there too.
    log.Log(Core::kSeverityInfo, "Skin loading successful", 0);
    if (!showInformation)
        return;
    report = "Information logged while loading ";
    report.AppendString(name);
    report.Append(":");
    addLines(report, false, false, true, false);
    Show(EReportBoxStyle::kInfo, parent, report.GetString(), "VUIML Info");
}

} // namespace Velto::AppEngine
