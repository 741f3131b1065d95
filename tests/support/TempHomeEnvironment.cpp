// A home folder of the test program's own for its whole run (support/TempHome.h), for the programs
// that load the product's bundles or start its host: the plug-in core keeps its settings and user
// folders under the home folder. Add this file to a test program's sources to give it one.

#include <gtest/gtest.h>

#include "platform/foundation/FoundationTesting.h"
#include "support/TempHome.h"

namespace
{

class CTempHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start()) << "no home folder could be made";
        FoundationStandIn::SetHomeDirectoryForTesting(m_home.GetPath().c_str());
    }
    void TearDown() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        m_home.Stop();
    }

private:
    TessellarTest::CTempHome m_home;
};

const ::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new CTempHomeEnvironment);

} // namespace
