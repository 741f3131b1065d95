#pragma once

// The calls a contained program gone astray might make, for the probe builds of the script
// checker and the renderer of 3D views (test-only): each made with the arguments that reach beyond
// what the programs need, so that a test sees the filter refuse it by them (or, for the calls of
// another architecture, end the program at once).

#include <string_view>

namespace Velto::Containment
{

struct SProbeCallForTesting
{
    const char* name; // "open a file"
    void (*call)();
};

// Every probe call, in a table that ends with a null name.
const SProbeCallForTesting* ProbeCallsForTesting();

// Makes the call of that name; false when there is none.
bool MakeProbeCallForTesting(std::string_view name);

} // namespace Velto::Containment
