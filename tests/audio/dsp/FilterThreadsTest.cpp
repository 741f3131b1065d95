// The state that crosses threads: readings and gains read by the output refresh while a block
// runs, parameters applied from the main thread, and input items shared between the audio side
// and the thread that collects retired items.

#include "DSPTestSupport.h"

#include "audio/dsp/Gain.h"
#include "audio/dsp/OutputDataSync.h"
#include "audio/dsp/PeakMeter.h"
#include "datamodel/RefCountItem.h"
#include "datamodel/StringInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;

// Rounds of work on the processing side in three of the tests below. In the shared-item test, 300
// = 4 * 64 + 44, so items 0 to 43 are stored five times and the others four times.
constexpr int kBlocks = 300;

TEST(DSPThreads, MeterReadingsWhileProcessing)
{
    Filters::CPeakMeterParams params;
    params.channelCount = 2;
    Filters::CPeakMeter meter(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    meter.Init(44100.0, setup);
    std::atomic<bool> done{false};
    std::thread refresh(
        [&]
        {
            // The readings go into a sum that is checked at the end, so the reads have a use. The
            // check also fails on a NaN, since comparing with NaN gives false.
            double sum = 0.0;
            while (!done.load())
            {
                meter.UpdateOutputParams();
                sum += meter.GetOutputParamValues().GetValue(0) + meter.GetTailSize();
            }
            EXPECT_LE(sum, 1e300);
        });
    // Parameters arrive from a third thread, so SetProperties can overlap both Process on the
    // test's own thread and the refresh loop.
    std::thread parameters(
        [&]
        {
            CFilterProperties properties;
            properties.SetDefaults(meter);
            for (int i = 0; i < 200; ++i)
            {
                properties.GetParamValues().SetValue(Filters::CPeakMeter::kRelease, 100.0 + i);
                properties.GetParamValues().SetValue(Filters::CPeakMeter::kClipReset, i % 2);
                meter.SetProperties(properties);
            }
        });
    // The constant level 1.5 lies above 1.0, which the final check on the maximum relies on. The
    // output list has no channels.
    CBuffers in(2, 64, 1.5f);
    CBuffers out(0, 64);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 64;
    for (int block = 0; block < kBlocks; ++block)
        meter.Process(data);
    // The refresh thread is stopped last, so it keeps reading for as long as parameters and blocks
    // still arrive.
    parameters.join();
    done.store(true);
    refresh.join();
    EXPECT_GT(meter.GetMaximum(0), 1.0);
}

TEST(DSPThreads, GainCurveRefreshWhileProcessing)
{
    Filters::CGainParams params;
    Filters::CGain gain(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    gain.Init(48000.0, setup);
    std::atomic<bool> done{false};
    std::thread refresh(
        [&]
        {
            while (!done.load())
            {
                gain.UpdateOutputObjects();
                gain.GetOutputCurvesDirty().GetAt(0).ClearDirty();
            }
        });
    CFilterPropertiesVariations variations;
    variations.ResetToDefaults(gain, 1);
    variations.Commit();
    CBuffers in(2, 32, 1.0f);
    CBuffers out(2, 32);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 32;
    data.variations = &variations;
    for (int block = 0; block < kBlocks; ++block)
    {
        // The target cycles from -6 to +5 dB: block 11 gives 5 and block 12 falls back to -6. The
        // gain therefore differs from block to block and the refresh keeps finding a changed
        // curve.
        variations.GetEnd().GetParamValues().SetValue(0, block % 12 - 6.0);
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
        variations.Prepare(32);
        gain.Process(data);
        variations.Commit();
    }
    done.store(true);
    refresh.join();
}

class CStringFilter : public DSPTest::CTestFilter
{
public:
    // One string input with a default gives the variations a string slot 0, which the test fills
    // with shared items.
    CStringFilter() : CTestFilter(1, 1)
    {
        m_inputStringInfos.GetVector().SetSize(1, true);
        m_inputStringInfos.GetVector()[0].SetDefaultValue("default");
    }
};

// The audio side shares items through its properties while a collector thread holds references to
// the same items and drops them: the counts must never lose an update.
TEST(DSPThreads, SharedItemsCountedAcrossThreads)
{
    using CItem = Velto::Core::MTRefCountItem<const char*, Velto::Core::CCharString>;
    CStringFilter filter;
    CFilterPropertiesVariations variations;
    variations.ResetToDefaults(filter, 1);
    variations.Commit();
    constexpr int kItems = 64;
    std::vector<CItem*> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(new CItem("text"));
    std::atomic<bool> done{false};
    std::thread collector(
        [&]
        {
            while (!done.load())
                for (CItem* item : items)
                {
                    item->AddRef();
                    item->Release();
                }
        });
    // Storing a new item replaces the one from an earlier round, so references are taken and
    // dropped here while the collector does the same on the same counters.
    for (int round = 0; round < kBlocks; ++round)
    {
        variations.GetEnd().GetStringValues().SetValue(0, items[static_cast<std::size_t>(round % kItems)]);
        variations.GetEnd().GetDirtyFlags(kStringKind).GetAt(0).SetDirty();
        variations.Prepare(16);
        variations.Commit();
    }
    done.store(true);
    collector.join();
    // The variations may still hold the item of the last round, 299 % 64 = 43. Their references
    // must go before the counts are compared.
    variations.ReleaseValues();
    for (CItem* item : items)
    {
        // One reference is left, the one from creation. A lost AddRef or Release on either thread
        // would show as another number.
        EXPECT_EQ(item->GetRefCount(), 1);
        item->Release();
    }
}

// At 48000 Hz and 50 updates per second an update is due after 960 samples, which is 15 blocks of
// 64. Only the block loop adds and resets; the watchdog just asks, so its answers depend on timing
// and are not checked for a particular count.
TEST(DSPThreads, OutputPacingFromTwoThreads)
{
    COutputDataSync sync;
    sync.SetRefreshRate(50.0);
    sync.SetSampleRate(48000.0);
    std::atomic<bool> done{false};
    std::thread watchdog(
        [&]
        {
            int due = 0;
            while (!done.load())
                due += sync.IsUpdateDue() ? 1 : 0;
            EXPECT_GE(due, 0);
        });
    for (int block = 0; block < 10000; ++block)
    {
        sync.AddSamples(64);
        if (sync.IsUpdateDue())
            sync.Reset();
    }
    done.store(true);
    watchdog.join();
    EXPECT_LT(sync.GetElapsed(), 960);
}

} // namespace
