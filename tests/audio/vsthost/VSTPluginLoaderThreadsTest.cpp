// Effects are created one at a time process-wide, and MIDI that an effect sends from another thread
// meets the audio thread only through the processor's hand-over.

#include "VSTHostTestSupport.h"

#include "audio/midi/BufferMIDITarget.h"
#include "audio/vsthost/VSTHostCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using namespace VSTHostTest;

// At any one step the threads ask for different effects of the same shell. If the id of one load
// reached the entry point of another, the effect created would report the wrong unique id.
TEST(VSTPluginLoaderThreads, ConcurrentLoadsEachCreateTheEffectAskedFor)
{
    const std::string shell = FixturePath("VST2FixtureShell.so");
    constexpr int kThreads = 4;
    constexpr int kLoads = 30;
    std::atomic<int> wrong{0};
    std::atomic<int> loadedCount{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kLoads; ++i)
                {
                    // Thread 2 at step 2, for example, takes index (2 + 2) % 3 = 1.
                    const std::int32_t id = kFixtureShellIDs[(t + i) % 3];
                    // Thread 0 lists instead of loading at steps 0, 5, 10, 15, 20 and 25, which
                    // leaves 114 of the 120 steps as loads.
                    if (t == 0 && i % 5 == 0)
                    {
                        // A listing between the loads reads id 0 and lists the whole shell.
                        if (Velto::Audio::VSTHost::ListVSTPluginsInBundle(shell.c_str()).GetCount() != 3)
                            ++wrong;
                        continue;
                    }
                    SLoaded loaded = Load(shell, id);
                    if (!loaded || loaded.adapter->GetUniqueID() != id)
                        ++wrong;
                    else
                        ++loadedCount;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(loadedCount.load(), 0);
    EXPECT_EQ(Velto::Audio::VSTHost::GetCurrentShellPluginID(), 0);
}

TEST(VSTPluginLoaderThreads, EffectMIDIFromAnotherThreadReachesTheBlocks)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));
    AEffect* effect = loaded.Effect();

    constexpr int kSends = 400;
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread editor(
        [&]
        {
            for (int i = 0; i < kSends; ++i)
            {
                if (SendFromEditor(effect, i) == 1)
                    ++accepted;
                // Gives the processing loop a chance to run between sends, so that they spread
                // over many blocks.
                std::this_thread::yield();
            }
            done = true;
        });

    // Has room for every send and some to spare, since this one target collects the output of all
    // blocks.
    Velto::Audio::MIDI::CBufferMIDITarget target(kSends + 16);
    CBlock block(2, 2, 64);
    block.data.midiOutput = &target;
    while (!done.load())
        loaded.Processor().Process(block.data);
    editor.join();
    // The loop may end with events sent after its last block had begun. This extra block, run once
    // the sender has finished, collects them before the counts are compared.
    loaded.Processor().Process(block.data);
    EXPECT_EQ(target.GetCount(), accepted.load());
    EXPECT_EQ(accepted.load(), kSends);
}

} // namespace
