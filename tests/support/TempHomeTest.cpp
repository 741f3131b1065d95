// A test program's home is its own whatever the environment it is started in; only the child its
// owner starts to run a test afresh shares it.

#include "support/TempHome.h"
#include "support/ProcessTempFolder.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace TempHomeTest
{

namespace fs = std::filesystem;
using TessellarTest::CScopedEnvironment;
using TessellarTest::CTempHome;

std::string Getenv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

struct CInheritedHome
{
    const char* what;
    // TESSELLAR_TEST_HOME as the program finds it; "%parent" and "%self" stand for the process ids.
    std::optional<std::string> shared;
    bool sharedHomeExists;
    bool taken;
};

void PrintTo(const CInheritedHome& c, std::ostream* out)
{
    *out << c.what;
}

class TempHome : public testing::TestWithParam<CInheritedHome>
{
};

TEST_P(TempHome, IsTheProgramsOwnUnlessItsParentSharesIt)
{
    const CInheritedHome& c = GetParam();
    // Someone's folder: what a shell or a parent test names in the environment.
    const fs::path someones = TessellarTest::ProcessTempPath("someones-home");
    fs::remove_all(someones);
    if (c.sharedHomeExists)
        fs::create_directories(someones / "Documents");
    const CScopedEnvironment fixedHome("CFFIXED_USER_HOME", someones.string());
    std::string shared = c.shared.value_or("");
    for (const auto& [token, pid] : {std::pair{"%parent", getppid()}, std::pair{"%self", getpid()}})
        if (const auto at = shared.find(token); at != std::string::npos)
            shared.replace(at, std::string(token).size(), std::to_string(pid));
    const CScopedEnvironment sharedHome(CTempHome::kSharedHome, shared + someones.string());
    if (!c.shared)
        unsetenv(CTempHome::kSharedHome);

    std::string home;
    {
        CTempHome temp;
        ASSERT_TRUE(temp.Start()) << c.what;
        home = temp.GetPath();
        EXPECT_EQ(Getenv("CFFIXED_USER_HOME"), home) << c.what;
        if (c.taken)
        {
            EXPECT_EQ(home, someones.string()) << c.what;
        }
        else
        {
            EXPECT_NE(home, someones.string()) << c.what;
            EXPECT_TRUE(fs::is_directory(home)) << c.what;
            EXPECT_TRUE(fs::is_empty(home)) << c.what;
            // What the program's children learn: its home, with its own process id.
            EXPECT_EQ(Getenv(CTempHome::kSharedHome), std::to_string(getpid()) + ":" + home) << c.what;
        }
        std::ofstream(fs::path(home) / "preferences") << "x";
    }
    // The environment comes back as it was, and only a home of the program's own is removed.
    EXPECT_EQ(Getenv("CFFIXED_USER_HOME"), someones.string()) << c.what;
    EXPECT_EQ(fs::exists(home), c.taken) << c.what;
    if (!c.taken && c.sharedHomeExists)
    {
        EXPECT_FALSE(fs::exists(someones / "preferences")) << c.what;
    }
    fs::remove_all(someones);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, TempHome,
    testing::Values(CInheritedHome{"a home named by the shell", std::nullopt, true, false},
                    CInheritedHome{"a home its parent shares", "%parent:", true, true},
                    CInheritedHome{"a home another process shares", "%self:", true, false},
                    CInheritedHome{"a shared home since removed", "%parent:", false, false},
                    CInheritedHome{"no process id", ":", true, false},
                    CInheritedHome{"a damaged process id", "%parentx:", true, false}));

// A death test's child runs the program afresh and may die before it could remove a home of its
// own: it takes the one of the program that started it.
TEST(TempHomeDeathTest, AChildRunningATestAfreshSharesItsParentsHome)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string shared = Getenv(CTempHome::kSharedHome);
            const std::string parent = std::to_string(getppid()) + ":";
            const bool sharesParents =
                shared.rfind(parent, 0) == 0 && Getenv("CFFIXED_USER_HOME") == shared.substr(parent.size());
            std::_Exit(sharesParents ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace TempHomeTest
