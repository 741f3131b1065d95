// Listening to a hosted plug-in's parameters: change tracking and undo steps, learning controls,
// mapped controls that follow their parameters, and work queued for a slot that disconnects.

#include "SlotTestSupport.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

namespace SlotTest
{
namespace
{

// Both FillModel and ConfigureSlot get this count, so the rig's controls run from control0 to
// control3 and the fifth entry of a mapping table has no control to drive.
constexpr int kControls = 4;

// A connected slot with a plug-in in it, ready for a test to move hosted parameters and read what
// reaches the model. The members the action uses are declared before it, so they are destroyed
// after it. The plugin pointer owns nothing: it is good only while the property's value or the
// action still refers to the plug-in.
struct CListeningRig
{
    // Passing false for onModelThread makes the fake invoker say that calls come from some other
    // thread, although the test itself runs on one thread. Events then wait until the test ticks
    // the timers.
    explicit CListeningRig(int params = 10, bool onModelThread = true)
    {
        FillModel(model, kControls);
        ConfigureSlot(action.GetAttributes(), kControls);
        model.invoker.SetInvokerThread(onModelThread);
        Table().SetValue(CParamsMappingTable(0));
        // The table is set before connecting and the plug-in after it, so the action learns of the
        // plug-in through its listener on the property, the way a load by the user arrives.
        EXPECT_TRUE(action.Connect(model));
        plugin = new CSlotPlugin(new CParamsProcessor(params), nullptr);
        Find<DataModel::ICaptureCustomProperty>("dsp.input_property3")->SetValue(*MakeSlotValue(plugin));
    }
    // The id must name an object of the model that offers interface T, since the result is used
    // without a check.
    template <class T> T* Find(const std::string& id)
    {
        return static_cast<T*>(model.FindObject(id.c_str())->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    }
    DataModel::ICaptureCustomProperty& Table() { return *Find<DataModel::ICaptureCustomProperty>("dsp.input_property64"); }
    // The place of an entry is the number of the control, and its content is the slot and the
    // parameter. With {{3, 2}}, control0 follows parameter 2 of the plug-in in slot 3.
    void SetTable(std::vector<CParamsMappingTable::PluginParamIndex> entries)
    {
        CParamsMappingTable table(static_cast<int>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i)
            table.entries[static_cast<int>(i)] = entries[i];
        Table().SetValue(table);
    }
    // Gives the table back as pairs of slot and parameter, in control order. A property whose
    // value is not a mapping table gives an empty list, because the loop tests the pointer before
    // each pass.
    std::vector<std::pair<int, int>> Entries()
    {
        std::vector<std::pair<int, int>> result;
        const auto* table = static_cast<const CParamsMappingTable*>(
            Table().GetValue().GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
        for (int i = 0; table != nullptr && i < table->entries.GetCount(); ++i)
            result.emplace_back(table->entries[i].pluginPropIndex, table->entries[i].paramIndex);
        return result;
    }
    DataModel::ICaptureParam& Hosted(int index) { return plugin->GetFake().GetParams().GetAt(index); }
    DataModel::ICaptureParam& Control(int index) { return *Find<DataModel::ICaptureParam>("control" + std::to_string(index)); }
    std::string Message() { return Find<DataModel::ICaptureString>("slot.message")->GetValue(); }
    // One drag of a hosted knob in the plug-in's editor.
    void Drag(int index, std::initializer_list<double> values)
    {
        Hosted(index).StartCapture();
        for (double value : values)
            Hosted(index).SetValue(value);
        Hosted(index).StopCapture();
    }

    CFakeModel model;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
    CSlotPlugin* plugin = nullptr;
};

} // namespace

// The single entry leaves control1 as the first free one. Touching parameter 5 should add the row
// {3, 5} in second place and start control1 at ten times the hosted value, 4.0 becoming 40.0.
TEST(HostedParameterListening, LearningMapsTheTouchedParameterToTheFirstFreeControl)
{
    CListeningRig rig;
    rig.SetTable({{3, 3}});
    rig.action.SetLearnMode(true);
    ASSERT_EQ(rig.action.GetLearnerCount(), 10);
    // There is a learner for each of the ten parameters, but the one of parameter 3 is switched
    // off, as the table already maps it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.action.GetLearner(i)->IsEnabled(), i != 3) << i;

    rig.Hosted(5).SetValue(4.0);
    EXPECT_EQ(rig.Entries(), (std::vector<std::pair<int, int>>{{3, 3}, {3, 5}}));
    EXPECT_FALSE(rig.action.GetLearner(5)->IsEnabled());
    EXPECT_EQ(rig.Control(1).GetValue(), 40.0) << "the control starts where the parameter is";
    EXPECT_EQ(rig.Message(), "P5 mapped to control1");
    EXPECT_EQ(rig.Find<DataModel::ICaptureString>("control1.name")->GetValue(), std::string("P5"));
    EXPECT_EQ(rig.Find<DataModel::ICaptureParam>("control1.enabled")->GetValue(), 1.0);
    // A depth of zero means that whatever capture the mapping opened was closed again; one left
    // open would swallow later edits into the same undo step.
    EXPECT_EQ(rig.capture.depth, 0);

    rig.Hosted(5).SetValue(5.0);
    EXPECT_EQ(rig.Control(1).GetValue(), 50.0) << "the new control follows its parameter at once";
    EXPECT_EQ(rig.Entries().size(), 2u) << "a learnt parameter is not learnt again";

    rig.action.SetLearnMode(false);
    EXPECT_EQ(rig.action.GetLearnerCount(), 0);
    // With learn mode off, a touch must leave the table at its two rows, even though two controls
    // are still free.
    rig.Hosted(6).SetValue(1.0);
    EXPECT_EQ(rig.Entries().size(), 2u);
}

TEST(HostedParameterListening, LearningWithEveryControlTakenTellsTheUserAndChangesNothing)
{
    CListeningRig rig;
    // All four places are filled, and rows of slots 0, 1 and 2 take up a control just as those of
    // slot 3 do. Only the third row belongs to this slot, which is why learner 0 is off and
    // learner 4 is on.
    rig.SetTable({{0, 1}, {1, 1}, {3, 0}, {2, 7}});
    rig.action.SetLearnMode(true);
    rig.Hosted(4).SetValue(2.0);
    EXPECT_EQ(rig.Message(), CLoadAudioPluginAction::kMappingFailedMessage);
    EXPECT_EQ(rig.Entries(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {3, 0}, {2, 7}}));
    EXPECT_TRUE(rig.action.GetLearner(4)->IsEnabled()) << "the next touch tries again";
    EXPECT_FALSE(rig.action.GetLearner(0)->IsEnabled());
}

TEST(HostedParameterListening, EntriesThatCannotBeFollowedMakeNoMappedControl)
{
    CListeningRig rig;
    // Another slot, a negative index, an index past the plug-in's list, a control past the list.
    rig.SetTable({{2, 1}, {3, -4}, {3, 10}, {3, 1}, {3, 2}});
    EXPECT_EQ(rig.action.GetMappedParameterCount(), 1);
    EXPECT_EQ(rig.Find<DataModel::ICaptureString>("control3.name")->GetValue(), std::string("P1"));
    EXPECT_EQ(rig.Find<DataModel::ICaptureString>("control1.name")->GetValue(), std::string("Unassigned"));
    rig.action.SetLearnMode(true);
    // Learning goes by the table alone: parameter 2 counts as mapped even past the controls.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.action.GetLearner(i)->IsEnabled(), i != 1 && i != 2) << i;

    // A value that holds no table at all must undo the mapping as an empty table would: the
    // control loses its name and is disabled.
    rig.Table().SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_EQ(rig.action.GetMappedParameterCount(), 0);
    EXPECT_EQ(rig.Find<DataModel::ICaptureString>("control3.name")->GetValue(), std::string("Unassigned"));
    EXPECT_EQ(rig.Find<DataModel::ICaptureParam>("control3.enabled")->GetValue(), 0.0);
}

TEST(HostedParameterListening, AMappedControlFollowsItsParameterWithoutWritingBack)
{
    CListeningRig rig;
    rig.SetTable({{3, 2}});
    DataModel::ICaptureParam& control = rig.Control(0);
    std::vector<std::string> seen;
    TessellarTest::CCounter starts, ends;
    control.GetCaptureStartedEvent().AddListener(&starts);
    control.GetCaptureEndedEvent().AddListener(&ends);

    // Two values in one drag give one start and one end on the control, so its own listeners see a
    // single gesture. The last value counts: 7.5 on the parameter is 75.0 on the control.
    rig.Drag(2, {2.5, 7.5});
    EXPECT_EQ(control.GetValue(), 75.0) << "through the two position mappers";
    EXPECT_EQ(starts.count, 1);
    EXPECT_EQ(ends.count, 1);
    EXPECT_FALSE(control.IsCapturing());

    // The user moves the control; the product writes the hosted parameter, which must not bounce.
    control.StartCapture();
    control.SetValue(20.0);
    rig.Hosted(2).SetValue(2.0);
    EXPECT_EQ(control.GetValue(), 20.0);
    control.StopCapture();
    // The counters are destroyed before the rig, so they have to be detached here or the control
    // would keep pointers to dead listeners.
    control.GetCaptureStartedEvent().DetachListener(&starts);
    control.GetCaptureEndedEvent().DetachListener(&ends);
}

TEST(HostedParameterListening, OneDragGivesOneUndoStepAndOverlappingDragsStillOne)
{
    CListeningRig rig;
    rig.Drag(1, {1.0, 2.0, 3.0});
    // Of the two runs only the one at the release happens inside a capture, and that one makes the
    // undo step. The number of values in the drag does not matter.
    EXPECT_EQ(rig.stateChanged.runs, 2) << "at the first change and at the release";
    EXPECT_EQ(rig.stateChanged.runsInCapture, 1);

    // The two drags overlap, so the step has to wait for the last release. Stopping parameter 1
    // leaves parameter 2 open, and runsInCapture stays at 1 until that one stops too.
    rig.Hosted(1).StartCapture();
    rig.Hosted(2).StartCapture();
    rig.Hosted(1).SetValue(4.0);
    rig.Hosted(2).SetValue(4.0);
    rig.Hosted(1).StopCapture();
    EXPECT_EQ(rig.stateChanged.runsInCapture, 1) << "an edit is still open";
    rig.Hosted(2).StopCapture();
    EXPECT_EQ(rig.stateChanged.runs, 4);
    EXPECT_EQ(rig.stateChanged.runsInCapture, 2);

    // With tracking off, the next drag adds one run outside a capture, from 4 to 5. The drag after
    // it adds none, as no undo step was taken in between.
    rig.Find<DataModel::ICaptureParam>("slot.track_undo")->SetValue(0.0);
    rig.Drag(1, {5.0});
    EXPECT_EQ(rig.stateChanged.runs, 5) << "without undo tracking only the first change is told";
    rig.Drag(1, {6.0});
    EXPECT_EQ(rig.stateChanged.runs, 5);
    EXPECT_EQ(rig.stateChanged.runsInCapture, 2);
}

TEST(HostedParameterListening, EventsFromAnotherThreadWaitForTheModelThreadsDrain)
{
    CListeningRig rig(10, false);
    rig.SetTable({{3, 2}});
    rig.Drag(2, {5.0});
    EXPECT_EQ(rig.stateChanged.runs, 0);
    EXPECT_EQ(rig.Control(0).GetValue(), 0.0);
    EXPECT_EQ(rig.model.invoker.GetQueued(), 0u) << "nothing is queued from the notifying thread";
    // The tick stands for the model thread's timer. One drain delivers the whole drag, giving the
    // same two runs and one undo step as a drag on the model thread.
    rig.model.timers.TickAll();
    EXPECT_EQ(rig.stateChanged.runs, 2);
    EXPECT_EQ(rig.stateChanged.runsInCapture, 1);
    EXPECT_EQ(rig.Control(0).GetValue(), 50.0);
    EXPECT_FALSE(rig.Control(0).IsCapturing()) << "start and end were delivered in order";
}

TEST(HostedParameterListening, WorkLeftForAnActionThatDisconnectsOrGoesNeverRuns)
{
    // The counter and the model are declared outside the block, so both outlive the action and the
    // queue can still be run after it is gone. The amounts 1 and 10 tell the two pieces of work
    // apart: a result of 11 would mean that both ran.
    int runs = 0;
    CFakeModel model;
    FillModel(model, 0);
    {
        CLoadAudioPluginAction action(nullptr, nullptr, nullptr);
        ConfigureSlot(action.GetAttributes(), 0);
        ASSERT_TRUE(action.Connect(model));
        action.PostToModelThread([&runs] { ++runs; });
        action.Disconnect();
        // Connecting the same action again must not bring back the work posted before the
        // disconnect.
        ASSERT_TRUE(action.Connect(model));
        action.PostToModelThread([&runs] { runs += 10; });
        // Deleted with work still queued.
    }
    // Both pieces are still in the queue, so the zero below shows that they do nothing when run,
    // not that they were taken out.
    EXPECT_EQ(model.invoker.GetQueued(), 2u);
    model.invoker.RunAll();
    EXPECT_EQ(runs, 0);
}

TEST(HostedParameterListening, ReleasingThePluginStopsLearningAndTheDrain)
{
    CListeningRig rig(4, false);
    rig.action.SetLearnMode(true);
    rig.Hosted(0).SetValue(1.0); // left for the drain
    // Emptying the property lets the plug-in go, so from here on the rig's plugin pointer, and
    // with it Hosted and Drag, must not be used.
    rig.Find<DataModel::ICaptureCustomProperty>("dsp.input_property3")
        ->SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_FALSE(rig.action.IsLearning());
    EXPECT_EQ(rig.action.GetLearnerCount(), 0);
    rig.model.timers.TickAll();
    // Had the waiting event survived, the tick would have mapped parameter 0 and added a row to
    // the table.
    EXPECT_TRUE(rig.Entries().empty()) << "the event of the plug-in that went was dropped";
    EXPECT_EQ(rig.stateChanged.runs, 0);
}

} // namespace SlotTest
