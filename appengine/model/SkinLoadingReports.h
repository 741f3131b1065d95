#pragma once

// Where a program's skin loading reports (ShowSkinLoadingReport: "VUIML Loading Error", "VUIML
// Warning", "VUIML Info") go. A program that has a GUI toolkit connects them once: while the
// toolkit can show alerts (windows on a display) each report is its error, warning or information
// message; headless, each report is one entry of the message log, of the report's severity, with
// the text "<title>: <report>". Only while there is no log either does a report go to the
// standard error stream, as before anything was connected.
//
// Threads: connect and disconnect before and after the skins load; reports come on the thread that
// loads a skin, alerts only from the GUI thread.

#include <string>

class NSObject;

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AppEngine
{

struct CSkinLoadingReportOutlets
{
    using Alert = void (*)(NSObject* owner, const char* text, const char* title);
    Alert showInfo = nullptr;
    Alert showWarning = nullptr;
    Alert showError = nullptr;
    // True while alerts reach a user; null: never.
    bool (*canShowAlerts)() = nullptr;
    // The log of a headless program, asked at each report; null or answering null: none.
    Core::IMessageLog* (*getLog)() = nullptr;
};

void ConnectSkinLoadingReports(const CSkinLoadingReportOutlets& outlets);
// The log the connected program gives (its getLog), for what a loaded skin reports later, as its
// scripts' errors do; null when none.
Core::IMessageLog* GetSkinReportLog();
// Back to the standard error stream.
void DisconnectSkinLoadingReports();

// What a running skin did wrong, not a report of its load (an action refused): to the log the
// outlets name, also while alerts reach a user; else the standard error stream.
void LogSkinRunProblem(int severity, const std::string& text);

} // namespace Velto::AppEngine
