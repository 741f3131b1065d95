#pragma once

// The probe of the script checker's system-call filter, for the test build of the checker only:
// a check whose interface or text names one of "probe: open a file", "probe: open a socket" or
// "probe: fault at a low address" makes that call itself, as a compiler gone astray would.

#include <string_view>

namespace Velto::AngelScriptEngine::ScriptCheck
{

void MakeCallForTesting(std::string_view record, std::string_view text);

} // namespace Velto::AngelScriptEngine::ScriptCheck
