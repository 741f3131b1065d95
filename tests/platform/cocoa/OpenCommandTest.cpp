#include "support/OpenedProcesses.h"
#include "platform/cocoa/OpenCommand.h"
#include "platform/cocoa/CocoaTesting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using CocoaStandIn::OpenCommandPlan;
using CocoaStandIn::PlanOpenCommand;
using Args = std::vector<std::string>;

struct PlanCase
{
    // Becomes part of the test's name, so it has to be unique and free of spaces and punctuation.
    const char* name;
    Args arguments;
    bool valid;
    // Compared, like the wait flag, only when the plan is valid.
    Args argv;
    bool wait;
};

class OpenCommandPlans : public testing::TestWithParam<PlanCase>
{
};

TEST_P(OpenCommandPlans, MapTheMacCommandOntoThisDesktop)
{
    const PlanCase& c = GetParam();
    const OpenCommandPlan plan = PlanOpenCommand(c.arguments);
    EXPECT_EQ(plan.valid, c.valid);
    if (c.valid)
    {
        EXPECT_EQ(plan.argv, c.argv);
        EXPECT_EQ(plan.waitForExit, c.wait);
    }
}

// With "-R" the holding folder is opened: "/a/b/c.txt" gives "/a/b", and a bare "c" gives ".".
// With "-a" the named program is started directly and not waited for; "-rf" turns into "./-rf" so
// that the program can't read it as an option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OpenCommandPlans,
    testing::Values(
        PlanCase{"open", {"/a b/c.txt"}, true, {"xdg-open", "/a b/c.txt"}, true},
        PlanCase{"openAddress",
                 {"https://example.org/?q=$(x)"},
                 true,
                 {"xdg-open", "https://example.org/?q=$(x)"},
                 true},
        PlanCase{"revealOpensTheHoldingFolder", {"-R", "/a/b/c.txt"}, true, {"xdg-open", "/a/b"}, true},
        PlanCase{"revealAtTheRoot", {"-R", "/c"}, true, {"xdg-open", "/"}, true},
        PlanCase{"revealRelative", {"-R", "c"}, true, {"xdg-open", "."}, true},
        PlanCase{"withApplication", {"-a", "gedit", "/x"}, true, {"gedit", "/x"}, false},
        PlanCase{"launchApplication", {"-a", "Finder"}, true, {"Finder"}, false},
        PlanCase{"dashPathIsNoOption", {"-a", "app", "-rf"}, true, {"app", "./-rf"}, false},
        PlanCase{"nothing", {}, false, {}, true}, PlanCase{"unknownOption", {"-x", "/p"}, false, {}, true},
        PlanCase{"emptyPath", {""}, false, {}, true}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(OpenCommand, RecorderReceivesTheArguments)
{
    Args seen;
    CocoaStandIn::SetOpenCommandRecorderForTesting(
        [&seen](const Args& arguments)
        {
            seen = arguments;
            return 3;
        });
    // The recorder gets the arguments as given, "-R" included, and its 3 comes back as the
    // command's result.
    EXPECT_EQ(CocoaStandIn::RunOpenCommand({"-R", "/p"}), 3);
    // The recorder holds a reference to the local list, so it is cleared before that list goes out
    // of scope.
    CocoaStandIn::SetOpenCommandRecorderForTesting({});
    EXPECT_EQ(seen, (Args{"-R", "/p"}));
}

// The started program gets each path as one argument, untouched: nothing in it is run.
TEST(OpenCommand, SpawnsWithoutAShell)
{
    const fs::path folder = fs::temp_directory_path() / ("open-command-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path record = folder / "args";
    const fs::path script = folder / "fake-open";
    {
        // The inner scope closes the script before it is run; an unflushed or still open file
        // could fail to execute.
        std::ofstream out(script);
        // Ending each argument with a NUL keeps the boundaries visible whatever characters the
        // arguments contain.
        out << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    CocoaStandIn::SetOpenProgramForTesting(script.c_str());

    const std::string pwned = (folder / "pwned").string();
    // A shell would expand the $(...) and the backticks or run what follows the semicolon, and any
    // of these would create the marker file.
    const std::string hostile = "/tmp/$(touch " + pwned + ")`touch " + pwned + "`\"'; touch " + pwned + " #";
    // A plain path is waited for, so the record is complete once this returns.
    EXPECT_EQ(CocoaStandIn::RunOpenCommand({hostile}), 0);
    CocoaStandIn::SetOpenProgramForTesting(nullptr);

    std::ifstream in(record, std::ios::binary);
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One argument gives exactly one NUL, at the end; a split path would give more.
    EXPECT_EQ(recorded, hostile + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(pwned));
    fs::remove_all(folder);
}

TEST(OpenCommand, MissingProgramFails)
{
    CocoaStandIn::SetOpenProgramForTesting("/nonexistent/open-program");
    EXPECT_NE(CocoaStandIn::RunOpenCommand({"/x"}), 0);
    CocoaStandIn::SetOpenProgramForTesting(nullptr);
}

// An application is started and not waited for, by this process or any of its threads: it runs on
// by itself, and one that cannot be started says so.
TEST(OpenCommand, AnApplicationIsStartedWithoutBeingWaitedFor)
{
    const fs::path folder = fs::temp_directory_path() / ("open-command-application-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path application = OpenedProcesses::WriteStandInProgram(folder, -1);
    EXPECT_EQ(CocoaStandIn::RunOpenCommand({"-a", application.string(), "/x"}), 0);
    const OpenedProcesses::SStarted started = OpenedProcesses::WaitUntilStarted(folder);
    ASSERT_GT(started.process, 0);
    // The application is not a direct child of this process, which therefore has no exit status of
    // it to collect.
    EXPECT_NE(started.parent, getpid());
    EXPECT_TRUE(OpenedProcesses::EndAndWaitUntilGone(started.process));
    EXPECT_EQ(OpenedProcesses::OwnZombies(), std::vector<pid_t>{});
    EXPECT_EQ(CocoaStandIn::RunOpenCommand({"-a", (folder / "missing").string()}), 127);
    fs::remove_all(folder);
}

} // namespace
