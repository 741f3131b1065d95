#pragma once

// The script type "ref": a handle of any reference type, with the behaviours and methods scripts
// know from AngelScript's handle add-on. Ours, so that what it lets go of is released only once it
// holds its new handle (in the loop of releases, however much that frees), and so that a ref asked to hold a value of a value type ends the
// script with "A ref can only hold a handle" instead of freeing what it never owned.
//
// Threads: the thread that runs the engine.

#include <angelscript.h>

namespace Velto::AngelScriptEngine
{

// Before the dictionary and any types, which take a ref for the handle it holds.
bool RegisterScriptRef(AngelScript::asIScriptEngine* engine);

// Whether the value of that type is a ref; then the object it holds (or null) and its type.
bool ReadScriptRef(AngelScript::asIScriptEngine* engine, const void* value, int typeId, void*& object,
                   AngelScript::asITypeInfo*& type);

inline constexpr const char* kRefNeedsHandle = "A ref can only hold a handle";

} // namespace Velto::AngelScriptEngine
