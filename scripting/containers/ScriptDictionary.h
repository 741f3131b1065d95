#pragma once

// The script types "dictionary" and "dictionaryValue", with the methods, operators, behaviours
// and list factory scripts know from AngelScript's dictionary add-on, written for skins from
// anywhere:
//
// - A key a dictionary takes in is charged to the skin's memory budget (ScriptMemory.h) with the
//   bookkeeping of its entry, and given back when the key leaves; a key the budget cannot take
//   ends the script with "Script exceeded its memory budget" and leaves the dictionary as it was.
//   Values are objects of the script heap, charged as such.
// - Script code a native runs (a value's copy, an opAssign) never runs on a value the
//   native still reads or writes: a new value is made before it replaces the old one, the old one
//   is released after, an object being read is held by a reference, and a dictionary being copied
//   is in use (a change to it ends the script with "Cannot change the dictionary while it is in
//   use"). A dictionaryValue that script code destroys while its own native runs is left alone.
//
// Threads: the thread that runs the engine.

#include <angelscript.h>

namespace Velto::AngelScriptEngine
{

// After the string and array types.
void RegisterChargedDictionary(AngelScript::asIScriptEngine* engine);

inline constexpr const char* kDictionaryInUse = "Cannot change the dictionary while it is in use";

} // namespace Velto::AngelScriptEngine
