#pragma once

// The script type "any" of AngelScript's any add-on (its objects are the add-on's), registered by
// us with natives that keep the value they work on whole while script code runs: a store makes its
// copy first and releases the old value after it holds the new one, and while a retrieve assigns the value out (an opAssign, script code) or an
// any is copied from, the any is in use and a change to it ends the script with "Cannot change the
// any while it is in use". Numbers are kept as the add-on keeps them: integers as int64, floating
// point numbers as double.
//
// Threads: the thread that runs the engine.

#include <angelscript.h>

namespace Velto::AngelScriptEngine
{

// Instead of the add-on's RegisterScriptAny, after the ref type.
bool RegisterGuardedAny(AngelScript::asIScriptEngine* engine);

inline constexpr const char* kAnyInUse = "Cannot change the any while it is in use";

} // namespace Velto::AngelScriptEngine
