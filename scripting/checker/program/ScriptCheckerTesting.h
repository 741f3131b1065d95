#pragma once

// The probe of the script checker's system-call filter, for the test build of the checker only:
// a check whose interface or text names a probe ("probe: open a file", "probe: stat an absolute
// path", "probe: raise the CPU limit", "probe: call as x32", and the others of its table) makes
// that call itself, with the arguments the filter refuses, as a compiler gone astray would.

#include <string_view>

namespace Velto::AngelScriptEngine::ScriptCheck
{

void MakeCallForTesting(std::string_view record, std::string_view text);

} // namespace Velto::AngelScriptEngine::ScriptCheck
