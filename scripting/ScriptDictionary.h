#pragma once

// The script type "dictionary" (with "dictionaryValue") of AngelScript's dictionary add-on,
// registered by us so that its keys are charged: the add-on keeps every key in a plain string of
// its own, outside AngelScript's memory functions, so 200 keys of 16 MiB would cost 3.2 GB that
// the memory budget of the skin (ScriptMemory.h) never sees. A key a dictionary takes in is charged
// with the bookkeeping of its entry, and given back when the key leaves the dictionary or the
// dictionary goes; a key the budget cannot take ends the script with "Script exceeded its memory
// budget" and leaves the dictionary as it was. Everything else is the add-on's own.
//
// Threads: the thread that runs the engine.

#include <angelscript.h>

namespace Velto::AngelScriptEngine
{

// After the string and array types, instead of the add-on's RegisterScriptDictionary.
void RegisterChargedDictionary(AngelScript::asIScriptEngine* engine);

} // namespace Velto::AngelScriptEngine
