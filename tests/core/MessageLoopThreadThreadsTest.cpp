/*
 * Checks the message loop that is shared through counted holders, and the command that carries a
 * method call over to the loop's thread. The first holder brings a running loop into being, later
 * holders get the same one, and the count returns to zero with the last. Listeners record the
 * thread they ran on, so a test can tell the loop's thread from its own.
 */
#include "core/MessageLoopThread.h"

#include "core/AsyncCommand.h"

#include "TimingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

using TessellarTest::CCountingCommand;
using Velto::System::CMessageLoopThread;
using Velto::System::TSharedMessageLoop;

TEST(CMessageLoopThread, SharedLoopLivesFromFirstToLastHolder)
{
    EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0);
    CMessageLoopThread* first = nullptr;
    {
        TSharedMessageLoop a;
        first = a.GetInstance();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->IsRunning()) << "the holder hands out a started loop";
        CCountingCommand work;
        EXPECT_TRUE(a->InvokeSync(&work, false));
        {
            TSharedMessageLoop b;
            EXPECT_EQ(b.GetInstance(), first);
        }
        EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 1);
    }
    EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0);
}

TEST(CMessageLoopThread, HoldersOnSeveralThreadsShareOneCount)
{
    TSharedMessageLoop keeper;
    CMessageLoopThread* shared = keeper.GetInstance();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    // The keeper holds the count at one or more throughout, so the 200 short-lived holders must
    // all see the same loop, and only the keeper's use may be left after the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
            {
                TSharedMessageLoop holder;
                if (holder.GetInstance() != shared)
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 1);
}

class CListener
{
public:
    void OnEvent()
    {
        thread = pthread_self();
        runs.Execute();
    }
    pthread_t thread{};
    CCountingCommand runs;
};

TEST(TAsyncCommand, MovesTheCallToTheInvokerThread)
{
    TSharedMessageLoop loop;
    CListener listener;
    Velto::System::TAsyncCommand<CListener> async(&listener, &CListener::OnEvent, loop.GetInstance());
    async.Execute();
    ASSERT_TRUE(listener.runs.WaitForCount(1));
    // WaitForCount can return while OnEvent is still finishing on the loop thread. The synchronous
    // call returns only after the loop has moved on, so the listener and the async command can
    // then be destroyed.
    CCountingCommand drain;
    loop->InvokeSync(&drain, false);
    EXPECT_FALSE(pthread_equal(listener.thread, pthread_self()));
}

} // namespace
