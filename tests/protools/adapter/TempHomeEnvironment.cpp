// The instances the tests insert build the product's own plug-in core, which keeps its settings and
// user folders under the home folder: the program gets a home folder of its own for its whole run.

#include "support/TempHomeEnvironment.h"

namespace
{

const ::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new TessellarTest::CTempHomeEnvironment);

} // namespace
