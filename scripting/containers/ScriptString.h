#pragma once

// AngelScript keeps value types such as its string on a script stack aligned to 4 bytes, so a
// string that a script hands a registered function may sit at an address that is not 8-byte
// aligned. Every such argument is read through ScriptText, which copies the string object's bytes
// to an aligned place first and calls no member on the original.

#include <cstring>
#include <string>

namespace Velto::AngelScriptEngine
{

// The text of the string object at `at` (which not even a reference may be bound to while it may
// be misaligned).
inline std::string ScriptTextAt(const void* at)
{
    alignas(std::string) unsigned char raw[sizeof(std::string)];
    std::memcpy(raw, at, sizeof(raw));
    // The copy still points at the original's characters, which live as long as the argument.
    const auto* view = reinterpret_cast<const std::string*>(raw);
    return std::string(view->data(), view->size());
}

inline std::string ScriptText(const std::string& argument)
{
    return ScriptTextAt(static_cast<const void*>(&argument));
}

} // namespace Velto::AngelScriptEngine
