#pragma once

// Where slot references report what the user must know about the plug-ins they hold: a plug-in
// that could not be loaded (and why), a slot record that was read only in part, a plug-in that
// put out samples that are not finite or reported a latency beyond what is aligned. Those reports
// come while a state, preset or snapshot is being read, or from the chain's upkeep, where no
// caller can hand a log down, so the log is set once for the process (the host or a test sets
// it; without one, reports go to the standard error stream).
//
// Threads: any; the log itself must accept calls from the threads that read states.

#include <string>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::Audio::Plugin
{

// The log is not owned; answers the previous one.
Core::IMessageLog* SetHostingMessageLog(Core::IMessageLog* log);
Core::IMessageLog* GetHostingMessageLog();
// A warning to the hosting log, or a line on the standard error stream when none is set.
void ReportHostingProblem(const std::string& text);

} // namespace Velto::Audio::Plugin
