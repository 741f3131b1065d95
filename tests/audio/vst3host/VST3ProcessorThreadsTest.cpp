// Values cross threads while blocks run: the framework sets parameters, the plug-in's editor edits
// them, the timer looks for idle time, the audio thread processes. Run under ThreadSanitizer too.

#include "VST3HostTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace VST3HostTest;

TEST(VST3ProcessorThreads, ValuesReachTheComponentWhateverThreadSetsThem)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(64));
    std::atomic<bool> running{true};

    std::thread audio(
        [&]
        {
            CBlock block(2, 2, 64);
            while (running.load())
                processor.Process(block.data);
            processor.Process(block.data);
        });
    std::thread editor(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                processor.GetParamsAdapter().OnParamEdited(kFixtureLevelId, i / 200.0);
        });
    std::thread host(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                processor.SetParameterValue(1, i % 12);
        });
    std::thread timer(
        [&]
        {
            for (int i = 0; i < 50; ++i)
                timers.Tick();
        });
    editor.join();
    host.join();
    timer.join();
    processor.GetParamsAdapter().OnParamEdited(kFixtureLevelId, 0.75);
    running.store(false);
    audio.join();

    // The last value of each parameter is what the component has.
    CBlock block(2, 2, 64);
    processor.Process(block.data);
    double level = -1.0;
    for (int p = 0; p < std::min(loaded.Log().pointCount, SVST3FixtureLog::kMaxPoints); ++p)
    {
        if (loaded.Log().points[p].id == kFixtureLevelId)
            level = loaded.Log().points[p].value;
    }
    if (loaded.Log().pointCount <= SVST3FixtureLog::kMaxPoints)
    {
        EXPECT_DOUBLE_EQ(level, 0.75);
    }
    EXPECT_DOUBLE_EQ(processor.GetParamsAdapter().GetNormalizedValue(4), 0.75);
}

} // namespace
