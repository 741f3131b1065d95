#pragma once

// The outcome of a skin load shown to the user as one message box: the errors (with the warnings
// and information when asked), else the warnings, else the information, under the titles
// "VUIML Loading Error", "VUIML Warning" and "VUIML Info". A line per message; a message logged
// more than once is one line, followed by how many times it came (" (276 times)").

namespace Velto::CoreUtilities
{
class CMemMessageLog;
}

namespace Velto::AppEngine
{

enum class EReportBoxStyle
{
    kError,
    kWarning,
    kInfo,
};

// Shows a modal alert: the message as headline, the detail below. The GUI toolkit installs its
// alerts here; until it does (and in headless programs) the report goes to the standard error
// stream. Answers the previous presenter.
using ReportBoxPresenter = void (*)(EReportBoxStyle style, void* parent, const char* detail, const char* message);
ReportBoxPresenter SetReportBoxPresenter(ReportBoxPresenter presenter);

// Adds "Skin loading successful" to the log when there is nothing to show as error or warning.
void ShowSkinLoadingReport(CoreUtilities::CMemMessageLog& log, void* parent, bool showWarnings, bool showInformation,
                           const char* skinPath);

} // namespace Velto::AppEngine
