#pragma once

// The warm-up: the text a checker compiles before it says it is ready, which the host compiles too,
// so that the digest of the ready answer (ScriptCheckProtocol.h) shows that both compile alike.
// Apart from the protocol because it builds an application engine: the protocol's frames and
// digests stay below the engine that includes them.
//
// Any thread: each compile has an engine of its own.

#include <cstdint>
#include <string>

namespace Velto::AngelScriptEngine::ScriptCheck
{

// What a checker compiles before it says it is ready, the same in every process: an engine of the
// application's, a module with a class and a function, built. Not the optional module: what it
// registers is no part of what the module compiles to, and its registration would take three
// quarters of the warm-up, which every checker makes as it starts and the host as its first does.
std::string WarmUpRecord();
// Compiles the warm-up record in an engine of its own, and the function below in its module: the
// digest of both, 0 when they did not compile. What a checker answers in its ready frame.
std::uint64_t CompileWarmUp();
inline constexpr const char* kWarmUpFunction = "void v() { int n = 1; n++; }";

} // namespace Velto::AngelScriptEngine::ScriptCheck
