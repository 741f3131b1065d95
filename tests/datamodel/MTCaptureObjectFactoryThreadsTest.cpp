/*
 * Runs an audio and a GUI thread against two output lists, one text and one curve, that share one
 * lock. The audio thread rewrites its source buffers inside publisher passes and hands them to the
 * factories. The value-changed events raise flags, and the GUI thread answers each by taking and
 * checking its own copy. Heap calls on the audio side are counted after a short warm-up, and the
 * plain counters are read only after both threads are joined.
 */
#include "datamodel/MTCaptureObjectFactory.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/StringInfo.h"

#include "FactoryTestSupport.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

using namespace Velto;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CAllocationScope;

namespace
{

using CStringOutputs =
    Audio::Plugin::TConstMTCaptureObjectFactories<const char*, IConstStringInfo, CStringInfo>;
using CCurveOutputs =
    Audio::Plugin::TConstMTCaptureObjectFactories<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

// Turns a value-changed event into a flag that another thread polls, so the notifying thread does
// no copying. The command holds this object's address, so a flag must stay in place while it
// listens.
class CFlag
{
public:
    void Raise() { raised.store(true, std::memory_order_release); }
    std::atomic<bool> raised{false};
    Core::TCommand<CFlag> command{this, &CFlag::Raise};
};

// The audio thread publishes a text and a 256-point curve per block while a GUI thread copies
// them when told and plays gestures on them. Copies are whole values; publishing allocates and
// frees nothing after the first blocks.
TEST(MTCaptureObjectFactoryThreadsTest, AudioPublishesWhileTheGuiCopies)
{
    constexpr int kBlocks = 4000;
    constexpr int kWarmUpBlocks = 4;

    CStringInfo stringInfo;
    CCurveInfo curveInfo;
    Tests::TPointerVector<IConstStringInfo> stringInfos({&stringInfo});
    Tests::TPointerVector<IConstCurveInfo> curveInfos({&curveInfo});
    // The first six characters stay fixed and each pass writes the block number after them, so the
    // GUI thread can check a copy by its prefix.
    char text[32] = "block 0";
    Tests::CSampledCurve curve;
    Tests::CTextVector texts({text});
    Tests::TPointerVector<Math::IFunction> curves({&curve});
    System::CCriticalSection lock;
    CStringOutputs stringOutputs(stringInfos, texts, &lock);
    CCurveOutputs curveOutputs(curveInfos, curves, &lock);
    CFlag stringFlag, curveFlag;
    stringOutputs.GetAt(0).GetValueChangedEvent().AddListener(&stringFlag.command);
    curveOutputs.GetAt(0).GetValueChangedEvent().AddListener(&curveFlag.command);

    std::atomic<bool> audioDone{false};
    std::atomic<int> badCopies{0};
    std::atomic<int> copies{0};
    std::thread gui(
        [&]
        {
            int round = 0;
            bool last = false;
            while (!last)
            {
                // Read before the flags: once it says done, this round still serves every change
                // flagged before the audio thread finished. Read after them, it could end the loop
                // with a raised flag unserved.
                last = audioDone.load(std::memory_order_acquire);
                // Clearing the flag before copying keeps a change that arrives during the copy,
                // because it raises the flag again for the next round.
                if (stringFlag.raised.exchange(false, std::memory_order_acq_rel))
                {
                    std::unique_ptr<char[]> copy(stringOutputs.GetAt(0).CreateValue());
                    if (copy == nullptr || std::strncmp(copy.get(), "block ", 6) != 0)
                        badCopies.fetch_add(1, std::memory_order_relaxed);
                    copies.fetch_add(1, std::memory_order_relaxed);
                }
                if (curveFlag.raised.exchange(false, std::memory_order_acq_rel))
                {
                    std::unique_ptr<Math::IFunction> copy(curveOutputs.GetAt(0).CreateValue());
                    // The ends of a whole curve differ by 1 whatever level it was filled with;
                    // ends taken from two different fills would not.
                    if (copy == nullptr || std::fabs(copy->GetValue(1.0) - copy->GetValue(0.0) - 1.0) > 1e-9)
                        badCopies.fetch_add(1, std::memory_order_relaxed);
                    copies.fetch_add(1, std::memory_order_relaxed);
                }
                if (++round % 16 == 0)
                {
                    curveOutputs.GetAt(0).IsCapturing();
                    curveOutputs.GetFactory(0).StartCapture();
                    curveOutputs.GetFactory(0).StopCapture();
                }
                std::this_thread::yield();
            }
        });

    int published = 0;
    int skipped = 0;
    // Starts at -1 so that the zero expected below can only come from a finished count.
    int heapCalls = -1;
    std::thread audio(
        [&]
        {
            Tests::TOutputPublisher<CStringOutputs> stringPublisher(stringOutputs);
            Tests::TOutputPublisher<CCurveOutputs> curvePublisher(curveOutputs);
            std::unique_ptr<CAllocationScope> scope;
            for (int block = 1; block <= kBlocks; ++block)
            {
                // Blocks 4 to 4000 are counted. kBlocks must not drop below kWarmUpBlocks, or
                // there is no scope to read after the loop.
                if (block == kWarmUpBlocks)
                    scope = std::make_unique<CAllocationScope>();
                // The filter refreshes its objects only under the output lock, inside the pass; a
                // busy lock skips the pass and its changes wait for a later block.
                const int a =
                    stringPublisher.Pass(lock, true,
                                         [&](CStringOutputs& list)
                                         {
                                             *std::to_chars(text + 6, text + sizeof(text) - 1, block).ptr =
                                                 '\0';
                                             list.GetFactory(0).SetValueReference(text);
                                         });
                const int b = curvePublisher.Pass(lock, true,
                                                  [&](CCurveOutputs& list)
                                                  {
                                                      curve.Fill(block % 100);
                                                      list.GetFactory(0).SetValueReference(curve);
                                                  });
                // A pass answers a negative number when the lock was busy. With a = 1 and b = -1
                // the block adds one to each counter, so all blocks together give 2 * 4000 = 8000.
                published += (a > 0 ? a : 0) + (b > 0 ? b : 0);
                skipped += (a < 0 ? 1 : 0) + (b < 0 ? 1 : 0);
            }
            heapCalls = scope->GetAllocations() + scope->GetFrees();
            scope.reset();
            audioDone.store(true, std::memory_order_release);
        });
    audio.join();
    gui.join();

    EXPECT_EQ(heapCalls, 0) << "the audio side allocated or freed while publishing";
    EXPECT_EQ(badCopies.load(), 0);
    EXPECT_GT(published, 0);
    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(published + skipped, 2 * kBlocks) << "every pass that held the lock published its output";
    // The flags are destroyed before the lists, so their commands must leave the events first.
    stringOutputs.GetAt(0).GetValueChangedEvent().DetachListener(&stringFlag.command);
    curveOutputs.GetAt(0).GetValueChangedEvent().DetachListener(&curveFlag.command);
}

} // namespace
