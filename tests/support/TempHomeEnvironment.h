#pragma once

// A home folder of the test program's own for its whole run: the product keeps its settings and
// user folders under the home folder, and a test must not touch the machine's. The folder reaches
// the program's own framework, the framework copy inside each bundle it loads and the programs it
// starts (through CFFIXED_USER_HOME, which the framework reads as CoreFoundation does). Register
// one per test program: testing::AddGlobalTestEnvironment(new TessellarTest::CTempHomeEnvironment).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/foundation/FoundationTesting.h"

namespace TessellarTest
{

class CTempHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A program started by one that has a home of its own (a death test's child run afresh)
        // shares its parent's, which the parent removes.
        if (const char* inherited = getenv("CFFIXED_USER_HOME"); inherited != nullptr && inherited[0] != '\0')
        {
            m_home = inherited;
        }
        else
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-home-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            m_home = pattern;
            m_owned = true;
            setenv("CFFIXED_USER_HOME", m_home.c_str(), 1);
        }
        FoundationStandIn::SetHomeDirectoryForTesting(m_home.c_str());
    }
    void TearDown() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        if (!m_owned)
            return;
        unsetenv("CFFIXED_USER_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_home;
    bool m_owned = false;
};

} // namespace TessellarTest
