#pragma once

// Stand-in for the debugger calls and the low-memory application name. DebugStr never stops the
// process here: its text goes to the message log that the host installs (as a warning), and to a
// short list that tests read when no log is installed.

#include <string>
#include <vector>

#include "platform/carbon/MacTypes.h"

namespace Velto::Core
{
class IMessageLog;
}

extern "C"
{

    void DebugStr(ConstStr255Param debuggerMsg);
    // The current application's name, a Pascal string in a 32-byte buffer.
    StringPtr LMGetCurApName(void);
    void LMSetCurApName(ConstStr255Param name);

} // extern "C"

namespace CarbonStandIn
{

// Not owned; null removes it. The log must outlive its installation.
void SetDebugMessageLog(Velto::Core::IMessageLog* log);
// Texts of DebugStr calls while no log was installed (the last 64), oldest first; cleared by reading.
std::vector<std::string> TakeDebugMessages();

} // namespace CarbonStandIn
