/*
 * Checks which thread may free replaced input items and that consuming them on the audio thread
 * makes no heap calls. A factory is bound to a release thread; stores from other threads then only
 * queue the replaced items, and walks on the release thread free them. The first two cases step
 * through this with a synchronous worker, while the last runs two writers, a reader, an audio
 * thread and a housekeeping thread together. Its shutdown is ordered by atomics: the writers
 * finish, the audio thread makes its last pass and drops its references, and only then does
 * housekeeping make its last walk.
 */
#include "datamodel/MTRefCountCaptureObjectFactory.h"

#include "FactoryKinds.h"
#include "FactoryTestSupport.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Velto;
using Velto::Tests::CAllocationScope;
using Velto::Tests::CCurveKind;
using Velto::Tests::CStringKind;

namespace
{

using CStringInputs = Tests::TInputList<CStringKind>;
using CCurveInputs = Tests::TInputList<CCurveKind>;

// Runs tasks synchronously on a thread of its own that lives as long as the worker.
class CWorker
{
public:
    // The thread waits for a task or the stop flag and runs each task while holding the mutex, so
    // a task must not call Run on its own worker.
    CWorker()
        : m_thread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  while (true)
                  {
                      m_wake.wait(lock, [this] { return m_task != nullptr || m_stop; });
                      // Waking without a task means stop. A task that was already set still runs
                      // before the thread ends.
                      if (m_task == nullptr)
                          return;
                      m_task();
                      // The empty task is the signal that Run waits for, so it is cleared only
                      // after the task has returned.
                      m_task = nullptr;
                      m_done.notify_all();
                  }
              })
    {
    }
    ~CWorker()
    {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Returns after the task has finished, so tasks may capture the caller's locals by reference.
    // There is one task slot, so only one thread may call this at a time.
    void Run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_task = std::move(task);
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_task == nullptr; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()> m_task;
    bool m_stop = false;
    // Declared last so that the mutex, the conditions and the flag exist before the thread starts
    // using them.
    std::thread m_thread;
};

TEST(MTRefCountCaptureObjectFactoryThreadsTest, OnlyTheReleaseThreadFreesPendingItems)
{
    CStringKind::CInfo info;
    Tests::TPointerVector<CStringKind::IInfo> infos({&info});
    System::CCriticalSection lock;
    CStringInputs inputs(infos, &lock);
    auto& input = inputs.GetFactory(0);

    CWorker housekeeping;
    // The factory takes the calling thread as its release thread, so the call has to be made on
    // the worker itself.
    housekeeping.Run([&] { input.SetReleaseThread(); });

    // The first store replaces the default and the second replaces "1", which leaves two items
    // pending.
    input.SetValue("1");
    input.SetValue("2");
    EXPECT_EQ(input.GetPendingCount(), 2) << "a store on another thread frees nothing";
    // Called from a thread other than the release thread, the walk leaves the queue as it is.
    input.ReleaseUnusedItems();
    EXPECT_EQ(input.GetPendingCount(), 2);

    housekeeping.Run([&] { input.ReleaseUnusedItems(); });
    EXPECT_EQ(input.GetPendingCount(), 0);
    EXPECT_STREQ(input.GetCurrentItem()->Get(), "2");
}

TEST(MTRefCountCaptureObjectFactoryThreadsTest, ConsumptionNeitherAllocatesNorFreesAfterWarmUp)
{
    CStringKind::CInfo stringInfo;
    CCurveKind::CInfo curveInfo;
    // Both string inputs share one description, so they start from the same default.
    Tests::TPointerVector<CStringKind::IInfo> stringInfos({&stringInfo, &stringInfo});
    Tests::TPointerVector<CCurveKind::IInfo> curveInfos({&curveInfo});
    System::CCriticalSection lock;
    CStringInputs strings(stringInfos, &lock);
    CCurveInputs curves(curveInfos, &lock);
    Tests::TInputConsumer<CStringInputs> stringConsumer(strings);
    Tests::TInputConsumer<CCurveInputs> curveConsumer(curves);
    CWorker housekeeping;
    // With the worker as release thread, replaced items stay queued when this thread stores. The
    // queue keeps its own reference, so the filter letting go of an item in a pass is never the
    // last release.
    housekeeping.Run(
        [&]
        {
            for (int i = 0; i < 2; ++i)
                strings.GetFactory(i).SetReleaseThread();
            curves.GetFactory(0).SetReleaseThread();
        });

    // Warm-up: the first pass takes the defaults.
    stringConsumer.Pass(lock);
    curveConsumer.Pass(lock);

    int consumed = 0;
    double sum = 0.0;
    CAllocationScope scope;
    for (int block = 1; block <= 50; ++block)
    {
        // This thread plays both the writer and the audio side, so counting is paused while it
        // stores values and has the worker free old curves.
        scope.Pause(); // the writer's stores are not the audio side's
        const auto text = CStringKind::Make(block);
        strings.GetFactory(block % 2).SetValue(text.c_str());
        curves.GetFactory(0).SetValue(Tests::CSampledCurve(block));
        if (block % 10 == 0)
            housekeeping.Run([&] { curves.GetFactory(0).ReleaseUnusedItems(); });
        scope.Resume();

        // Each block stores one string, alternating between the two inputs, and one curve. Both
        // are taken in the same block, which makes 2 * 50 = 100.
        consumed += stringConsumer.Pass(lock) + curveConsumer.Pass(lock);
        sum += CStringKind::Read(stringConsumer.GetItem(block % 2)->Get());
        sum += curveConsumer.GetItem(0)->Get().GetValue(1.0);
    }
    EXPECT_EQ(scope.GetAllocations(), 0);
    EXPECT_EQ(scope.GetFrees(), 0);
    EXPECT_EQ(consumed, 100);
    EXPECT_GT(sum, 0.0);
}

// Two writers (the user interface storing copies, the state restore adopting values) store into
// the same inputs while the audio thread consumes them, a housekeeping thread releases unused
// items and a reader copies the values. The audio thread must see only whole values and never
// allocate or free after its first passes.
TEST(MTRefCountCaptureObjectFactoryThreadsTest, WritersAudioAndReleaseThreadsShareTheInputs)
{
    constexpr int kStores = 3000;
    constexpr int kWarmUpPasses = 4;

    CStringKind::CInfo stringInfo;
    CCurveKind::CInfo curveInfo;
    // The reader and the audio thread may meet the default curve before any store, so it has to
    // pass the same check as the stored ones: its ends differ by 1.
    curveInfo.SetDefaultFunction(Tests::CSampledCurve(0.0));
    Tests::TPointerVector<CStringKind::IInfo> stringInfos({&stringInfo, &stringInfo});
    Tests::TPointerVector<CCurveKind::IInfo> curveInfos({&curveInfo});
    System::CCriticalSection lock;
    CStringInputs strings(stringInfos, &lock);
    CCurveInputs curves(curveInfos, &lock);

    std::atomic<int> notifications{0};
    // One command listens to all three inputs and is called from both writers, hence the atomic
    // count.
    struct CNotified
    {
        std::atomic<int>* count;
        void Hit() { count->fetch_add(1, std::memory_order_relaxed); }
        Core::TCommand<CNotified> command{this, &CNotified::Hit};
    } notified{&notifications};
    for (int i = 0; i < 2; ++i)
        strings.GetFactory(i).GetValueChangedEvent().AddListener(&notified.command);
    curves.GetFactory(0).GetValueChangedEvent().AddListener(&notified.command);

    // The audio thread and the reader use this to learn that no more stores will come.
    std::atomic<int> writersLeft{2};
    std::atomic<bool> releaseReady{false};
    std::atomic<bool> audioDone{false};
    std::atomic<bool> consumerReleased{false};

    std::thread housekeeping(
        [&]
        {
            for (int i = 0; i < 2; ++i)
                strings.GetFactory(i).SetReleaseThread();
            curves.GetFactory(0).SetReleaseThread();
            releaseReady.store(true, std::memory_order_release);
            while (!audioDone.load(std::memory_order_acquire))
            {
                for (int i = 0; i < 2; ++i)
                    strings.GetFactory(i).ReleaseUnusedItems();
                curves.GetFactory(0).ReleaseUnusedItems();
                std::this_thread::yield();
            }
            // The audio thread still holds its current items when it reports that it is done. A
            // last walk made before it lets go could leave some of them pending.
            while (!consumerReleased.load(std::memory_order_acquire))
                std::this_thread::yield();
            for (int i = 0; i < 2; ++i)
                strings.GetFactory(i).ReleaseUnusedItems();
            curves.GetFactory(0).ReleaseUnusedItems();
        });
    // The writers must not start before the release thread is set, or an early store could free a
    // replaced item on a writer's thread.
    while (!releaseReady.load(std::memory_order_acquire))
        std::this_thread::yield();

    std::thread userInterface(
        [&]
        {
            for (int i = 1; i <= kStores; ++i)
            {
                if (i % 50 == 0)
                    curves.GetFactory(0).StartCapture();
                const auto text = CStringKind::Make(i);
                // Even rounds store into input 0, where the state restore also writes, and odd
                // rounds into input 1, which has this writer alone.
                strings.GetFactory(i % 2).SetValue(text.c_str());
                curves.GetFactory(0).SetValue(Tests::CSampledCurve(i % 64));
                if (i % 50 == 25)
                    curves.GetFactory(0).StopCapture();
            }
            // Round 3000 is a multiple of 50 and starts a capture that the loop does not stop
            // again.
            curves.GetFactory(0).StopCapture();
            writersLeft.fetch_sub(1, std::memory_order_acq_rel);
        });
    std::thread stateRestore(
        [&]
        {
            for (int i = 1; i <= kStores; ++i)
            {
                strings.GetFactory(0).AdoptValue(CStringKind::Adopted(-i));
                // The factory takes over the new curve through the reference, so nothing is
                // deleted here.
                curves.GetFactory(0).AdoptValue(*new Tests::CSampledCurve(-(i % 64)));
            }
            writersLeft.fetch_sub(1, std::memory_order_acq_rel);
        });

    std::atomic<int> badCopies{0};
    std::thread reader(
        [&]
        {
            while (writersLeft.load(std::memory_order_acquire) > 0)
            {
                std::unique_ptr<char[]> text(strings.GetAt(0).CreateValue());
                std::unique_ptr<Math::IFunction> curve(curves.GetAt(0).CreateValue());
                if (text == nullptr || curve == nullptr ||
                    std::fabs(curve->GetValue(1.0) - curve->GetValue(0.0) - 1.0) > 1e-9)
                    badCopies.fetch_add(1, std::memory_order_relaxed);
                (void)curves.GetAt(0).IsCapturing();
            }
        });

    // Only the audio thread writes these four, and the main thread reads them after joining it, so
    // they need no atomics.
    int badReads = 0;
    int passes = 0;
    int allocations = 0;
    int frees = 0;
    std::thread audio(
        [&]
        {
            Tests::TInputConsumer<CStringInputs> stringConsumer(strings);
            Tests::TInputConsumer<CCurveInputs> curveConsumer(curves);
            std::unique_ptr<CAllocationScope> scope;
            bool last = false;
            while (!last)
            {
                // Runs past the warm-up however fast the writers finish, so that the checks
                // below never depend on how the threads were scheduled.
                last = writersLeft.load(std::memory_order_acquire) == 0 && passes > kWarmUpPasses;
                // A busy lock repeats the round without raising passes, so the count can be 4
                // several times; the null test keeps the first scope.
                if (passes == kWarmUpPasses && scope == nullptr)
                    scope = std::make_unique<CAllocationScope>();
                const int a = stringConsumer.Pass(lock);
                const int b = curveConsumer.Pass(lock);
                if (a < 0 || b < 0)
                {
                    // The last round must be one in which both passes got the lock after the
                    // writers had finished. Otherwise the filter could end without the final
                    // values.
                    last = false; // the lock was busy: this block keeps its inputs
                    std::this_thread::yield();
                    continue;
                }
                ++passes;
                for (int i = 0; i < 2; ++i)
                {
                    const double v = CStringKind::Read(stringConsumer.GetItem(i)->Get());
                    // The writers store whole numbers from 1 to 3000 and from -1 to -3000, so a
                    // fraction or a larger number would point to a damaged text.
                    if (v != std::floor(v) || v < -kStores || v > kStores)
                        ++badReads;
                }
                const Math::IFunction& curve = curveConsumer.GetItem(0)->Get();
                if (std::fabs(curve.GetValue(1.0) - curve.GetValue(0.0) - 1.0) > 1e-9)
                    ++badReads;
            }
            if (scope != nullptr)
            {
                // The counts are taken before the scope object is freed and before the consumers
                // let go of their items, so neither step is counted.
                allocations = scope->GetAllocations();
                frees = scope->GetFrees();
                scope.reset();
            }
            // Housekeeping leaves its loop on the first flag but makes its last walk only after
            // the second, which is raised once both consumers have dropped their references.
            audioDone.store(true, std::memory_order_release);
            stringConsumer.ReleaseAll();
            curveConsumer.ReleaseAll();
            consumerReleased.store(true, std::memory_order_release);
        });

    userInterface.join();
    stateRestore.join();
    reader.join();
    audio.join();
    housekeeping.join();

    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(badCopies.load(), 0);
    EXPECT_GT(passes, kWarmUpPasses);
    EXPECT_EQ(allocations, 0) << "the audio side allocated after warm-up";
    EXPECT_EQ(frees, 0) << "the audio side freed after warm-up";
    EXPECT_GT(notifications.load(), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(strings.GetFactory(i).GetPendingCount(), 0) << "the release thread's last walk frees all";
    EXPECT_EQ(curves.GetFactory(0).GetPendingCount(), 0);
    // The filter has let go, so the factory's own reference is the only one left.
    EXPECT_EQ(curves.GetFactory(0).GetCurrentItem()->GetRefCount(), 1);

    // The listener is destroyed before the lists, so its command has to be taken off all three
    // events first.
    for (int i = 0; i < 2; ++i)
        strings.GetFactory(i).GetValueChangedEvent().DetachListener(&notified.command);
    curves.GetFactory(0).GetValueChangedEvent().DetachListener(&notified.command);
}

} // namespace
