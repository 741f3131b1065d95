#pragma once

// The script type "string" (a std::string) with the operations and the global functions of
// AngelScript's standard string add-on (split and join included), registered by us so that the
// characters a script keeps are charged to the memory budget of its skin (ScriptMemory.h): every
// operation that makes a string longer asks the budget first and ends the script with "Script
// exceeded its memory budget" when the budget cannot take it. Numbers are formatted and parsed
// without the process locale.
//
// Threads: the thread that runs the engine.

#include <angelscript.h>

#include <string_view>

namespace Velto::AngelScriptEngine
{

class CScriptStringFactory;

// Registers the type and its functions; the array type must be registered before. The factory
// keeps the string constants of the engine's scripts and must outlive the engine.
bool RegisterScriptString(AngelScript::asIScriptEngine* engine, CScriptStringFactory& constants);

// Sets the text of a script string (an object of the type, such as an array's element), charged
// as a script's; false, with the script's exception set, when the budget refuses it.
bool SetScriptStringText(void* text, std::string_view value);

// The string constants of one engine.
class CScriptStringFactory;
CScriptStringFactory* CreateScriptStringFactory();
void DeleteScriptStringFactory(CScriptStringFactory* factory);

} // namespace Velto::AngelScriptEngine
