#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureString.h"
#include "gui/UserInput.h"
#include "platform/cocoa/CocoaTesting.h"
#include "platform/cocoa/OpenCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>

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
        WaitUntilIdle();
        CocoaStandIn::SetOpenCommandRecorderForTesting({});
    }

    static bool WaitUntilIdle()
    {
        for (int i = 0; i < 1000 && CocoaStandIn::IsOpenCommandRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !CocoaStandIn::IsOpenCommandRunning();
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

// The hosting log's lines while it lives; the opener's thread may write to it too.
class CLogCapture final : public Core::IMessageLog
{
public:
    CLogCapture() : m_previous(Audio::Plugin::SetHostingMessageLog(this)) {}
    ~CLogCapture() override { Audio::Plugin::SetHostingMessageLog(m_previous); }
    void Log(int, const char* text, std::uint32_t) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text != nullptr ? text : "");
    }
    // How many lines hold the text.
    int Count(const std::string& part)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line)
                                              { return line.find(part) != std::string::npos; }));
    }

private:
    Core::IMessageLog* m_previous;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The URL reaches the opener as one argument of its own (no shell ever reads it), on another
// thread, and the caller does not wait for the opener to finish. Only the user's own input opens
// anything, and one opener at a time; each refusal is logged once, but each of the user's picks
// that finds the opener busy is told.
TEST(OpenUrlThreads, OpensOffTheCallingThreadOneAtATimeAndOnlyForTheUser)
{
    CLogCapture log;
    COpenerProbe probe;
    const std::string hostile = "https://example.org/a b\";rm -rf ~;\"";
    DataModel::Objects::CCaptureString url;
    url.SetValue(hostile.c_str());
    COpenUrlFunctionWrapperCommand command;
    command.Connect(url);

    // A timer, a model change, the skin's own event.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(command.Open());
    {
        GUI::CUserInputScope click;
        EXPECT_TRUE(command.Open()); // returns while the opener is still held
    }
    ASSERT_TRUE(probe.WaitForCalls(1));
    url.SetValue("mailto:someone@example.org");
    // Two more clicks while it is.
    {
        GUI::CUserInputScope click;
        EXPECT_FALSE(command.Open());
    }
    {
        GUI::CUserInputScope click;
        command.Execute();
    }
    probe.Release();
    ASSERT_TRUE(COpenerProbe::WaitUntilIdle());
    {
        GUI::CUserInputScope click;
        command.Execute();
    }
    ASSERT_TRUE(probe.WaitForCalls(2));

    const auto calls = probe.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{hostile});
    EXPECT_EQ(calls[1], std::vector<std::string>{"mailto:someone@example.org"});
    for (const std::thread::id id : probe.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(log.Count("OpenUrl: \"" + hostile + "\" is not opened: only the user's own click or key"), 1);
    EXPECT_EQ(log.Count("OpenUrl: \"mailto:someone@example.org\" is not opened: the desktop's opener is still "
                        "busy with another item."),
              2);
}

TEST(OpenUrlThreads, RefusedAddressesNeverReachTheOpener)
{
    CLogCapture log;
    COpenerProbe probe;
    DataModel::Objects::CCaptureString url;
    url.SetValue("javascript:alert(1)");
    COpenUrlFunctionWrapperCommand command;
    command.Connect(url);
    GUI::CUserInputScope click;
    EXPECT_FALSE(command.Open());
    command.Disconnect();
    url.SetValue("https://example.org");
    EXPECT_FALSE(command.Open());
    probe.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(probe.Calls().empty());
}

} // namespace
