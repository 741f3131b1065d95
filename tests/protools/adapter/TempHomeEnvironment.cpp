// The instances the tests insert build the product's own plug-in core, which keeps its settings and
// user folders under the home folder: the program gets a home folder of its own for its whole run.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/foundation/FoundationTesting.h"

namespace
{

class CTempHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-rtas-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        FoundationStandIn::SetHomeDirectoryForTesting(m_home.c_str());
    }
    void TearDown() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_home;
};

const ::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new CTempHomeEnvironment);

} // namespace
