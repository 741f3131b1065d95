// Hosted parameters notifying on an audio thread while the model thread attaches and detaches the
// slot's listeners: the audio thread never allocates or blocks, and everything reaches the model
// thread through its drain.

#include "SlotTestSupport.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace SlotTest
{

// One thread plays the audio side and drags a single parameter, while the test's own thread drains
// events, flips learn mode and sets the mapping again and again. After the threads join, one more
// drag with a known value shows that the wiring still works. The plug-in is released last, and its
// log tells on which thread that happened.
TEST(HostedParameterListeningThreads, AnAudioThreadNotifiesWithoutAllocatingWhileTheModelThreadRewires)
{
    constexpr int kControls = 2;
    CFakeModel model;
    FillModel(model, kControls);
    CRecordingCapture capture;
    CStateChanged stateChanged(capture);
    Audio::PluginHost::Test::CDestructionLog destroyed;
    auto* mapping = static_cast<DataModel::ICaptureCustomProperty*>(
        model.FindObject("dsp.input_property64")->GetInterface(Runtime::TTypeInfo<DataModel::ICaptureCustomProperty>::TypeId));
    auto* slot = static_cast<DataModel::ICaptureCustomProperty*>(
        model.FindObject("dsp.input_property3")->GetInterface(Runtime::TTypeInfo<DataModel::ICaptureCustomProperty>::TypeId));
    CParamsMappingTable table(1);
    table.entries[0] = CParamsMappingTable::PluginParamIndex(3, 0);
    mapping->SetValue(table);

    // The multi-threaded parameter type is used because both threads work with it at once. The
    // reference below stays good until the property is emptied at the end, since the plug-in keeps
    // its processor.
    auto* processor = new TParamsProcessor<DataModel::Objects::CMTCaptureParam>(4);
    DataModel::ICaptureParam& hosted = processor->GetParams().GetAt(0);
    slot->SetValue(*MakeSlotValue(new CSlotPlugin(processor, nullptr, &destroyed)));
    {
        CLoadAudioPluginAction action(&capture, &stateChanged, nullptr);
        ConfigureSlot(action.GetAttributes(), kControls);
        ASSERT_TRUE(action.Connect(model));

        std::atomic<bool> done{false};
        // Starting at -1 keeps a count that was never stored from passing as zero.
        std::atomic<int> total{-1};
        std::thread audio(
            [&]
            {
                // The first block grows what it needs; the rest must be free of allocation and waiting.
                hosted.StartCapture();
                hosted.SetValue(0.5);
                hosted.StopCapture();
                // Counting starts here, after the first block, and covers all 2000 blocks up to
                // the read of the total.
                Velto::Tests::CAllocationScope scope;
                for (int block = 1; block <= 2000; ++block)
                {
                    hosted.StartCapture();
                    // Values run from 0.0 to 9.9 and two neighbours always differ, so each block
                    // brings a real change: block 99 gives 9.9 and block 100 gives 0.0.
                    hosted.SetValue((block % 100) / 10.0);
                    hosted.StopCapture();
                }
                total.store(scope.GetTotal());
                done.store(true);
            });
        bool learn = false;
        // The loop does not sleep, so listeners come and go as often as possible while the other
        // thread notifies.
        while (!done.load())
        {
            model.timers.TickAll();
            learn = !learn;
            action.SetLearnMode(learn);
            mapping->SetValue(table);
        }
        audio.join();
        EXPECT_EQ(total.load(), 0) << "allocations, frees and blocking locks on the audio thread";
        action.SetLearnMode(false);
        // This tick clears what the audio thread left behind, so that the drag below is the only
        // one the next tick delivers.
        model.timers.TickAll();
        hosted.StartCapture();
        hosted.SetValue(2.0);
        hosted.StopCapture();
        model.timers.TickAll();
        auto* control = static_cast<DataModel::ICaptureParam*>(
            model.FindObject("control0")->GetInterface(Runtime::TTypeInfo<DataModel::ICaptureParam>::TypeId));
        EXPECT_DOUBLE_EQ(control->GetValue(), 20.0) << "the mapped control caught up on the model thread";
        EXPECT_GT(stateChanged.runsInCapture, 0);
        EXPECT_EQ(capture.depth, 0);
        // The action has to drop its reference first; then emptying the property releases the last
        // one, here on the test's thread.
        action.Disconnect();
    }
    slot->SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_EQ(destroyed.count.load(), 1);
    EXPECT_EQ(destroyed.thread.load(), std::this_thread::get_id()) << "released off the audio thread";
}

} // namespace SlotTest
