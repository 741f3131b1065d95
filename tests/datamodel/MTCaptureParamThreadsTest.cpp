/*
 * Checks one parameter under concurrent use: a writer thread changes its value and toggles capture
 * while the main thread reads it and adds and removes a listener. A second case lets four threads
 * start a capture at once and expects a single notification. Listeners run on the thread that
 * causes the change, so they record into atomics that the main thread checks after the joins.
 */
#include "datamodel/MTCaptureParam.h"

#include "core/Command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Velto::DataModel::Objects;

namespace
{

// Reads the parameter back from inside its own notification, which needs GetValue to be callable
// while the event's lock is held. The watched parameter must outlive the watcher.
class CWatcher
{
public:
    explicit CWatcher(const CMTCaptureParam& param) : m_param(param) {}
    void OnChanged()
    {
        // Runs on the writing thread, under the event's lock.
        const double value = m_param.GetValue();
        if (value < 0.0 || value > 1.0)
            outOfRange.fetch_add(1, std::memory_order_relaxed);
        runs.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int> runs{0};
    std::atomic<int> outOfRange{0};
    Velto::Core::TCommand<CWatcher> command{this, &CWatcher::OnChanged};

private:
    const CMTCaptureParam& m_param;
};

TEST(MTCaptureParamThreadsTest, WrittenOnOneThreadReadAndWatchedOnAnother)
{
    CMTCaptureParam param;
    param.GetParamInfo().SetMax(1.0);
    CWatcher steady(param);
    // Attached before the writer starts, so this watcher sees all 20000 changes and its run count
    // can be checked exactly.
    param.GetValueChangedEvent().AddListener(&steady.command);

    constexpr int kWrites = 20000;
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            for (int i = 1; i <= kWrites; ++i)
            {
                if (i % 100 == 0)
                    param.StartCapture();
                // With the maximum at 1.0, the 2.0 of odd rounds is stored as 1.0, so the value
                // alternates between 1.0 and 0.25. The last round is even and leaves 0.25.
                param.SetValue((i % 2 == 0) ? 0.25 : 2.0); // every write changes the value
                if (i % 100 == 50)
                    param.StopCapture();
            }
            // Round 20000 starts a capture that no later round stops, so it is ended here.
            param.StopCapture();
            writing.store(false, std::memory_order_release);
        });

    int reads = 0;
    int badReads = 0;
    int listenerCycles = 0;
    CWatcher transient(param);
    while (writing.load(std::memory_order_acquire))
    {
        const double value = param.GetValue();
        // Only the initial 0.0 and the two stored values are possible; anything else would be a
        // torn or unclamped read.
        if (value != 0.0 && value != 0.25 && value != 1.0)
            ++badReads;
        (void)param.IsCapturing();
        ++reads;
        if (reads % 64 == 0)
        {
            // Changes the listener list while the writer is notifying. How many changes this
            // watcher sees depends on scheduling, so only the range of its values is checked.
            param.GetValueChangedEvent().AddListener(&transient.command);
            param.GetValueChangedEvent().DetachListener(&transient.command);
            ++listenerCycles;
        }
    }
    writer.join();
    param.GetValueChangedEvent().DetachListener(&steady.command);

    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(steady.runs.load(), kWrites);
    EXPECT_EQ(steady.outOfRange.load(), 0);
    EXPECT_EQ(transient.outOfRange.load(), 0);
    EXPECT_EQ(param.GetValue(), 0.25);
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_GT(reads, 0);
    (void)listenerCycles;
}

// Nobody stops the capture, so whichever thread comes first makes the only transition and the
// other three calls must stay silent.
TEST(MTCaptureParamThreadsTest, GesturesFromTwoThreadsNotifyOncePerTransition)
{
    CMTCaptureParam param;
    std::atomic<int> started{0};
    struct CStart
    {
        std::atomic<int>* count;
        void Hit() { count->fetch_add(1); }
    } start{&started};
    Velto::Core::TCommand<CStart> command(&start, &CStart::Hit);
    param.GetCaptureStartedEvent().AddListener(&command);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { param.StartCapture(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(started.load(), 1);
    EXPECT_TRUE(param.IsCapturing());
    param.GetCaptureStartedEvent().DetachListener(&command);
}

} // namespace
