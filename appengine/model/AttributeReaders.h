#pragma once

// Readers of two attributes that model and user-interface elements share: the response curve of a
// link or control (a mapping-function pair code) and the type of a parameter (a description type
// code). Names are compared exactly; an absent or unknown name falls back to linear and real.

#include <cstdint>

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::AppEngine
{

// "log3" 0, "log2" 1, "log1" 2, "square_root" 4, "log" 5, "exp" 7, "square" 8, "exp1" 10,
// "exp2" 11, "exp3" 12; anything else 6 (linear).
int ReadResponseCurve(const Containers::IConstNamedAttributes& attributes, const char* name);

// "boolean" 0, "integer" and "enumeration" 1, anything else 2 (real).
std::int32_t ReadParamType(const Containers::IConstNamedAttributes& attributes, const char* name);

} // namespace Velto::AppEngine
