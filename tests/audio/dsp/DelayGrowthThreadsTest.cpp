// A delay line grown by another thread while the audio thread runs it: the rings change hands only
// at a block boundary, and the audio thread never waits for the other.

#include "DSPTestSupport.h"

#include "audio/dsp/MultiChannelDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;

TEST(CMultiChannelDelayThreads, RingsGrownWhileBlocksRunAreTakenAtABoundary)
{
    CMultiChannelDelay delay(2);
    delay.Init(64, 2);
    constexpr int kTarget = 8192;
    std::atomic<bool> done{false};
    std::thread upkeep(
        [&]
        {
            // Ever larger rings, as a plug-in announcing ever longer latencies would ask for.
            for (int size = 128; size <= kTarget && !done.load(); size *= 2)
                while (!delay.Prepare(size) || delay.HasPrepared())
                {
                    if (done.load())
                        return;
                    std::this_thread::yield();
                }
            delay.FreeRetired();
        });
    CBuffers in(2, 32, 0.25f);
    CBuffers out(2, 32);
    CProcessData block;
    block.inputs = &in.Streams();
    block.outputs = &out.Streams();
    block.sampleCount = 32;
    // A few hundred thousand blocks at most: long enough for the other thread to get through.
    for (int b = 0; b < 400000 && delay.GetChannelCapacity(1) < kTarget; ++b)
    {
        delay.TakePrepared();
        delay.SetDelay(kTarget - 32);
        delay.Process(block);
    }
    done.store(true);
    upkeep.join();
    EXPECT_EQ(delay.GetChannelCapacity(0), kTarget);
    EXPECT_EQ(delay.GetChannelDelay(1), kTarget - 32);
}

} // namespace
