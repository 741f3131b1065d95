/*
 * Tests calls that cross threads: a worker calls in while the test's own thread is the target.
 * Work for the target runs only when that thread turns its loop, so each test decides when this
 * happens: by pumping during the call, by not pumping until it has timed out, or by running the
 * pending messages after the worker has ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "WidgetTestSupport.h"
#include "gui/mac/OSXThreadInvoker.h"

using namespace TessellarTest;
using Velto::GUI::COSXThreadInvoker;

namespace
{

// Its results are atomic because one thread writes them and another may read them. The deletion
// count lives outside the object, so it can still be read once the command is gone.
class CThreadCheck : public Velto::Core::ICommand
{
public:
    explicit CThreadCheck(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~CThreadCheck() override { ++m_deletions; }
    void Execute() override { ranOnMain = NSThread::isMainThread(); ++runs; }
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> runs{0};

private:
    std::atomic<int>& m_deletions;
};

// Runs the main thread's loop until the flag is set.
void PumpUntil(const std::atomic<bool>& done)
{
    while (!done.load())
    {
        // Returns after one handled source or about a millisecond, so the flag is checked again
        // soon. There is no other way out: a flag that is never set keeps this looping.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.001, true);
    }
}

} // namespace

TEST(ThreadInvokerThreads, SyncFromAnotherThreadRunsOnTheTargetThreadAndWaits)
{
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    std::atomic<int> deletions{0};
    CThreadCheck command(deletions);
    std::atomic<bool> done{false};
    std::atomic<bool> answered{false};
    std::thread worker(
        [&]
        {
            answered = invoker.InvokeSync(&command, false);
            EXPECT_EQ(command.runs.load(), 1) << "ran before the call returned";
            // Set last, so the main thread keeps pumping until InvokeSync has returned.
            done = true;
        });
    // Pumping has to come before the join: a main thread blocked in join could not run the command
    // the worker is waiting for.
    PumpUntil(done);
    worker.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(command.ranOnMain.load());
}

TEST(ThreadInvokerThreads, ASyncCallTheTargetNeverServesTimesOutAndNeverRuns)
{
    COSXThreadInvoker invoker;
    invoker.SetThread(NSThread::currentThread());
    invoker.SetSyncTimeout(std::chrono::milliseconds(20));
    std::atomic<int> deletions{0};
    // On the heap because the call below passes true and hands it over; the test must not delete
    // it.
    auto* command = new CThreadCheck(deletions);
    // Starts as true, so the false expected below can only come from the call.
    std::atomic<bool> answered{true};
    std::thread worker([&] { answered = invoker.InvokeSync(command, true); });
    worker.join(); // the main thread does not run its loop meanwhile: no deadlock, a refusal
    EXPECT_FALSE(answered.load());
    EXPECT_EQ(deletions.load(), 1) << "the owned command went with the withdrawn invocation";
    NSApp->standInRunPending(); // the late message finds nothing to run
    EXPECT_EQ(invoker.GetPendingCount(), 0u);
}

TEST(ThreadInvokerThreads, InvalidationFromAnotherThreadIsCarriedToTheGUIThread)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    window.SetSize(C2DSize(100, 122));
    window.Create(nullptr);
    CTestWidget root(log, "root", Velto::Graphics::CColor(10, 20, 30));
    root.SetSize(C2DSize(100, 100));
    root.Create(window);
    // Flushes the first drawing, so that a dirty rectangle found later could only stem from the
    // invalidation.
    window.GetHandle()->displayIfNeeded();
    root.SetAutoRefresh(true);
    const int draws = root.graphics.draws;

    std::thread worker([&] { root.InvalidateRect(C2DRectangle(C2DPoint(1, 1), C2DSize(5, 5))); });
    worker.join();
    EXPECT_TRUE(window.GetHandle()->standInDirtyRects().empty()) << "the view was not touched off its thread";
    NSApp->standInRunPending();
    EXPECT_EQ(root.graphics.draws, draws + 1);
    EXPECT_FALSE(root.IsRefreshPending());
    // The root is declared after the window and would be destroyed before it, so the window is
    // taken down explicitly while both still exist.
    window.Destroy();
}
