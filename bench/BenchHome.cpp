// Every benchmark program runs with a home folder of its own: an instance reads the user's presets
// as it starts, and what a machine's user keeps there changed the figures from one machine to the
// next (down to where the heap put the audio buffers).

#include "tests/support/TempHome.h"

namespace
{

struct CBenchHome
{
    CBenchHome() { home.Start(); }
    TessellarTest::CTempHome home;
} g_benchHome;

} // namespace
