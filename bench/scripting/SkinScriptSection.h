#pragma once

// A section of the kind skins hold, for the benchmarks that compile or load scripted skins: a few
// globals and functions that use them, named after `n` so that sections of one module differ.

#include <string>

namespace ScriptingBench
{

inline std::string SkinScriptSection(int n)
{
    const std::string id = std::to_string(n);
    return "double level" + id + " = 0;\n"
           "array<double> history" + id + ";\n"
           "void Update" + id + "(double value) {\n"
           "    level" + id + " = level" + id + " * 0.9 + value * 0.1;\n"
           "    history" + id + ".insertLast(level" + id + ");\n"
           "    if (history" + id + ".length() > 64) history" + id + ".removeAt(0);\n"
           "}\n"
           "string Describe" + id + "() { return \"level \" + formatFloat(level" + id + ", \"\", 0, 2); }\n";
}

} // namespace ScriptingBench
