// The "open" command started without waiting for it: the caller returns while the opener runs on a
// thread of its own, only one runs at a time, and its exit status reaches the caller's callback.

#include "platform/cocoa/CocoaTesting.h"
#include "platform/cocoa/OpenCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

} // namespace
