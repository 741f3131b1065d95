#pragma once

// The program of the checking process of skin scripts (ScriptCheckerProgram.cpp), which its main
// runs. The shipped checker runs it as it is; a test build of it (testing/) hands it a probe.

#include <string_view>

namespace Velto::AngelScriptEngine::ScriptCheck
{

// Called before each compile with the interface record and the text, once the process is held to
// what compiling needs.
using CompileProbe = void (*)(std::string_view record, std::string_view text);

// Serves checks on the standard input and output until the host closes them; the process's exit
// status. `probe` may be null.
int RunScriptChecker(int argc, char** argv, CompileProbe probe);

} // namespace Velto::AngelScriptEngine::ScriptCheck
