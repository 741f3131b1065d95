// The host and the bundles these tests load and run keep the product's settings and user folders
// under the home folder: the program, and every host it starts, gets a home folder of its own.

#include "support/TempHomeEnvironment.h"

namespace
{

const ::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new TessellarTest::CTempHomeEnvironment);

} // namespace
