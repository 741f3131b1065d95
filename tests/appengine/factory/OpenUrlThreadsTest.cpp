#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "datamodel/CaptureString.h"
#include "platform/cocoa/CocoaTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Velto;
using namespace Velto::AppEngine;

namespace
{

// Stands in for the system opener: records what it was asked to start and holds it until the test
// lets it finish, as a slow browser start would. The opener threads are detached and may still be
// leaving the recorder when a test ends, so the state they touch is shared with them.
class COpenerProbe
{
public:
    COpenerProbe()
    {
        CocoaStandIn::SetOpenCommandRecorderForTesting(
            [state = m_state](const std::vector<std::string>& arguments)
            {
                std::unique_lock<std::mutex> lock(state->lock);
                state->calls.push_back(arguments);
                state->threads.push_back(std::this_thread::get_id());
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
                return 0;
            });
    }
    ~COpenerProbe()
    {
        Release();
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
    std::vector<std::vector<std::string>> Calls()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->calls;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->threads;
    }

private:
    struct SState
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::vector<std::string>> calls;
        std::vector<std::thread::id> threads;
        bool released = false;
    };
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};

// The URL reaches the opener as one argument of its own (no shell ever reads it), on another
// thread, and the caller does not wait for the opener to finish.
TEST(OpenUrlThreads, OpensOffTheCallingThreadWithTheUrlAsOneArgument)
{
    COpenerProbe probe;
    DataModel::Objects::CCaptureString url;
    url.SetValue("https://example.org/a b\";rm -rf ~;\"");
    COpenUrlFunctionWrapperCommand command;
    command.Connect(url);

    EXPECT_TRUE(command.Open()); // returns while the opener is still held
    ASSERT_TRUE(probe.WaitForCalls(1));
    url.SetValue("mailto:someone@example.org");
    command.Execute();
    ASSERT_TRUE(probe.WaitForCalls(2));
    probe.Release();

    const auto calls = probe.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"https://example.org/a b\";rm -rf ~;\""});
    EXPECT_EQ(calls[1], std::vector<std::string>{"mailto:someone@example.org"});
    for (const std::thread::id id : probe.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(OpenUrlThreads, RefusedAddressesNeverReachTheOpener)
{
    COpenerProbe probe;
    DataModel::Objects::CCaptureString url;
    url.SetValue("javascript:alert(1)");
    COpenUrlFunctionWrapperCommand command;
    command.Connect(url);
    EXPECT_FALSE(command.Open());
    command.Disconnect();
    url.SetValue("https://example.org");
    EXPECT_FALSE(command.Open());
    probe.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(probe.Calls().empty());
}

} // namespace
