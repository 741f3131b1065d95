// The "open" command started without waiting for it: the caller returns while the opener runs on a
// thread of its own, only one runs at a time, and its exit status reaches the caller's callback.
// The opener is no child of the caller's process: one that never ends keeps the process from
// ending no more than one that ended leaves a zombie in it.

#include "support/OpenedProcesses.h"
#include "platform/cocoa/CocoaTesting.h"
#include "platform/cocoa/OpenCommand.h"

#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Args = std::vector<std::string>;
using CocoaStandIn::EOpenStart;
using CocoaStandIn::StartOpenCommand;

// Stands in for a slow opener: records each call and holds it until the test lets it go.
class CHeldOpener
{
public:
    CHeldOpener()
    {
        CocoaStandIn::SetOpenCommandRecorderForTesting(
            [state = m_state](const Args& arguments)
            {
                std::unique_lock<std::mutex> lock(state->lock);
                state->calls.push_back(arguments);
                state->threads.push_back(std::this_thread::get_id());
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
                return 0;
            });
    }
    ~CHeldOpener()
    {
        Release();
        WaitUntilIdle();
        CocoaStandIn::SetOpenCommandRecorderForTesting({});
    }

    bool WaitForCalls(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_state->lock);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return m_state->calls.size() >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    std::vector<Args> Calls()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->calls;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->threads;
    }
    static bool WaitUntilIdle()
    {
        for (int i = 0; i < 1000 && CocoaStandIn::IsOpenCommandRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !CocoaStandIn::IsOpenCommandRunning();
    }

private:
    struct SState
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<Args> calls;
        std::vector<std::thread::id> threads;
        bool released = false;
    };
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};

// The exit statuses a started command reported.
struct CStatuses
{
    std::function<void(int)> Callback()
    {
        return [this](int status)
        {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(status);
        };
    }
    std::vector<int> Get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return statuses;
    }
    std::mutex lock;
    std::vector<int> statuses;
};

TEST(StartedOpenCommand, RunsOneAtATimeOffTheCallingThread)
{
    CStatuses statuses;
    CHeldOpener opener;
    EXPECT_EQ(StartOpenCommand({"/a"}, statuses.Callback()), EOpenStart::kStarted); // the opener is held
    ASSERT_TRUE(opener.WaitForCalls(1));
    EXPECT_TRUE(CocoaStandIn::IsOpenCommandRunning());
    EXPECT_EQ(StartOpenCommand({"/b"}, statuses.Callback()), EOpenStart::kBusy);

    opener.Release();
    ASSERT_TRUE(CHeldOpener::WaitUntilIdle());
    EXPECT_EQ(statuses.Get(), std::vector<int>{0});
    EXPECT_EQ(StartOpenCommand({"-R", "/c/d"}, statuses.Callback()), EOpenStart::kStarted);
    ASSERT_TRUE(opener.WaitForCalls(2));
    ASSERT_TRUE(CHeldOpener::WaitUntilIdle());

    EXPECT_EQ(opener.Calls(), (std::vector<Args>{{"/a"}, {"-R", "/c/d"}}));
    for (const std::thread::id id : opener.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(statuses.Get(), (std::vector<int>{0, 0}));
}

TEST(StartedOpenCommand, ArgumentsItRefusesStartNothingAndAFailureReachesTheCaller)
{
    CStatuses statuses;
    CocoaStandIn::SetOpenProgramForTesting("/nonexistent/open-program");
    EXPECT_EQ(StartOpenCommand({"-x", "/p"}, statuses.Callback()), EOpenStart::kNotAccepted);
    EXPECT_EQ(StartOpenCommand({""}, statuses.Callback()), EOpenStart::kNotAccepted);
    EXPECT_FALSE(CocoaStandIn::IsOpenCommandRunning());
    EXPECT_EQ(StartOpenCommand({"/x"}, statuses.Callback()), EOpenStart::kStarted);
    ASSERT_TRUE(CHeldOpener::WaitUntilIdle());
    CocoaStandIn::SetOpenProgramForTesting(nullptr);
    ASSERT_EQ(statuses.Get().size(), 1u);
    EXPECT_NE(statuses.Get()[0], 0);
}

// A real opener that ends: its status reaches the caller, and what waited for it was not the
// caller's process, which keeps no zombie of it.
TEST(StartedOpenCommand, ARealOpenerIsWaitedForByAProcessOfItsOwn)
{
    const OpenedProcesses::fs::path folder =
        OpenedProcesses::fs::temp_directory_path() / ("open-command-real-" + std::to_string(getpid()));
    OpenedProcesses::fs::create_directories(folder);
    CocoaStandIn::SetOpenProgramForTesting(OpenedProcesses::WriteStandInProgram(folder, 5).c_str());
    CStatuses statuses;
    EXPECT_EQ(StartOpenCommand({"/x"}, statuses.Callback()), EOpenStart::kStarted);
    const OpenedProcesses::SStarted started = OpenedProcesses::WaitUntilStarted(folder);
    ASSERT_TRUE(CHeldOpener::WaitUntilIdle());
    CocoaStandIn::SetOpenProgramForTesting(nullptr);
    ASSERT_GT(started.process, 0);
    EXPECT_NE(started.parent, getpid());
    EXPECT_EQ(statuses.Get(), std::vector<int>{5});
    EXPECT_EQ(OpenedProcesses::OwnZombies(), std::vector<pid_t>{});
    OpenedProcesses::fs::remove_all(folder);
}

// An opener that stays in the foreground (as some desktops' do while the application they started
// runs) keeps a later pick waiting only for a while: past it, the pick lets it go and starts, and
// the first runs on by itself, no child of this process.
TEST(StartedOpenCommand, AnOpenerThatStaysIsLetGoByALaterPick)
{
    const OpenedProcesses::fs::path root =
        OpenedProcesses::fs::temp_directory_path() / ("open-command-stays-" + std::to_string(getpid()));
    const OpenedProcesses::fs::path first = root / "first";
    const OpenedProcesses::fs::path second = root / "second";
    OpenedProcesses::fs::create_directories(first);
    OpenedProcesses::fs::create_directories(second);
    CocoaStandIn::SetForegroundOpenerTimeForTesting(std::chrono::hours(1));
    CocoaStandIn::SetOpenProgramForTesting(OpenedProcesses::WriteStandInProgram(first, -1).c_str());
    CStatuses statuses;
    ASSERT_EQ(StartOpenCommand({"/x"}, statuses.Callback()), EOpenStart::kStarted);
    const OpenedProcesses::SStarted stays = OpenedProcesses::WaitUntilStarted(first);
    ASSERT_GT(stays.process, 0);
    EXPECT_EQ(StartOpenCommand({"/y"}, statuses.Callback()), EOpenStart::kBusy) << "not yet let go";

    CocoaStandIn::SetForegroundOpenerTimeForTesting(std::chrono::milliseconds(0));
    CocoaStandIn::SetOpenProgramForTesting(OpenedProcesses::WriteStandInProgram(second, 7).c_str());
    EXPECT_EQ(StartOpenCommand({"/y"}, statuses.Callback()), EOpenStart::kStarted);
    EXPECT_GT(OpenedProcesses::WaitUntilStarted(second).process, 0);
    ASSERT_TRUE(CHeldOpener::WaitUntilIdle());
    EXPECT_EQ(statuses.Get(), std::vector<int>{7}) << "the first one's end is not waited for";
    const OpenedProcesses::SProcessState state = OpenedProcesses::ReadProcessState(stays.process);
    EXPECT_TRUE(state.state != 0 && state.state != 'Z') << state.state;
    EXPECT_NE(state.parent, getpid());

    CocoaStandIn::SetForegroundOpenerTimeForTesting(std::chrono::milliseconds(-1));
    CocoaStandIn::SetOpenProgramForTesting(nullptr);
    EXPECT_TRUE(OpenedProcesses::EndAndWaitUntilGone(stays.process));
    EXPECT_EQ(OpenedProcesses::OwnZombies(), std::vector<pid_t>{});
    OpenedProcesses::fs::remove_all(root);
}

// Where the process ending at once and its opener meet: a folder named by the test's process,
// which the death test's child (a process the test started) names by its parent.
OpenedProcesses::fs::path EndingFolder(pid_t testProcess)
{
    return OpenedProcesses::fs::temp_directory_path() / ("open-command-ending-" + std::to_string(testProcess));
}

// Starts an opener that never ends, waits until it runs and ends the process, as a host that quits
// (or unloads this code) right after a pick. A process still there after the alarm fails the test.
[[noreturn]] void StartAnEndlessOpenerAndEnd()
{
    alarm(30);
    // The test watches this process's end, not the pipe it reports through, which an opener that
    // inherited it would hold open.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    const OpenedProcesses::fs::path folder = EndingFolder(getppid());
    OpenedProcesses::fs::create_directories(folder);
    CocoaStandIn::SetOpenProgramForTesting(OpenedProcesses::WriteStandInProgram(folder, -1).c_str());
    if (StartOpenCommand({"/x"}) != EOpenStart::kStarted)
        std::_Exit(3);
    std::exit(OpenedProcesses::WaitUntilStarted(folder).process > 0 ? 0 : 4);
}

TEST(StartedOpenCommand, AnOpenerThatNeverEndsLetsTheProcessEndAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const OpenedProcesses::fs::path folder = EndingFolder(getpid());
    EXPECT_EXIT(StartAnEndlessOpenerAndEnd(), testing::ExitedWithCode(0), "");
    const OpenedProcesses::SStarted started = OpenedProcesses::WaitUntilStarted(folder);
    ASSERT_GT(started.process, 0);
    // It runs on, by itself: neither ended with the process nor left to this one.
    const OpenedProcesses::SProcessState state = OpenedProcesses::ReadProcessState(started.process);
    EXPECT_TRUE(state.state != 0 && state.state != 'Z') << state.state;
    EXPECT_NE(state.parent, getpid());
    EXPECT_TRUE(OpenedProcesses::EndAndWaitUntilGone(started.process)) << "the opener's end was not heard of";
    EXPECT_EQ(OpenedProcesses::OwnZombies(), std::vector<pid_t>{});
    OpenedProcesses::fs::remove_all(folder);
}

} // namespace
