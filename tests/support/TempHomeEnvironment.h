#pragma once

// The test program's own home folder (support/TempHome.h) as a test environment. Register one per
// test program: testing::AddGlobalTestEnvironment(new TessellarTest::CTempHomeEnvironment).

#include <gtest/gtest.h>

#include "platform/foundation/FoundationTesting.h"
#include "support/TempHome.h"

namespace TessellarTest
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
    CTempHome m_home;
};

} // namespace TessellarTest
