/*
 * Checks the adapters that translate between a parameter's double value and the host's 32-bit
 * control value. The fixture fills three inputs and one output with running control numbers and
 * gives them a host that records each call as text. The tests then follow a change by its origin:
 * a plug-in edit is requested from the host at once, a host change only notifies the core's side,
 * and a core output waits until DeliverPending is called. Counters on the events show that
 * repeated or unchanged values are not reported again.
 */
#include <gtest/gtest.h>

#include "core/Command.h"
#include "protools/adapter/RTASParamAdapter.h"
#include "protools/adapter/RTASTestSupport.h"


using namespace RTASTests;
using VeltoExt::RTASPlugin::CConstRTASParamsAdapter;
using VeltoExt::RTASPlugin::CRTASParamAdapter;
using VeltoExt::RTASPlugin::CRTASParamsAdapter;

namespace RTASParamAdapterTests
{
namespace
{

// Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
// cannot be formed by negating a literal of that type.
constexpr std::int32_t kLowest = -2147483647 - 1;
constexpr std::int32_t kHighest = 2147483647;

// Counts the notifications of one event.
class CCounter
{
public:
    explicit CCounter(Velto::Core::IEventProvider& event) : m_event(event) { m_event.AddListener(m_command); }
    // The adapters belong to the fixture and outlive a counter local to a test, so the listener
    // must be detached before the command it points to is gone.
    ~CCounter() { m_event.DetachListener(&m_command); }
    void Count() { ++count; }
    int count = 0;

private:
    Velto::Core::IEventProvider& m_event;
    Velto::Core::TCommand<CCounter> m_command{this, &CCounter::Count};
};

class RTASParamAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_inputInfos.Add(MakeParam("Bypass", 0, 0.0, 1.0, 0.0));
        m_inputInfos.Add(MakeParam("Gain", 2, -24.0, 24.0, 0.0, "dB"));
        m_inputInfos.Add(MakeParam("Mode", 1, -12.0, 12.0, 0.0));
        m_inputMappings.Add(MakeMapping(0.0, 1.0));
        m_inputMappings.Add(MakeMapping(-12.0, 12.0)); // a mapping narrower than the range
        m_inputMappings.Add(MakeMapping(-12.0, 12.0));
        m_outputInfos.Add(MakeParam("Level", 2, 0.0, 1.0, 0.0));
        m_outputMappings.Add(MakeMapping(0.0, 1.0, false));
        m_inputs.Fill(&m_host, m_inputInfos, &m_inputMappings, 1);
        // The outputs number on from the inputs: 3 + 1 = 4, so no two controls share a number.
        m_outputs.Fill(&m_host, m_outputInfos, &m_outputMappings, m_inputInfos.GetCount() + 1);
    }

    // Declared before the adapters, which are given its address, so it is destroyed after them.
    CRecordingHost m_host;
    CParamInfos m_inputInfos;
    CParamInfos m_outputInfos;
    CMappings m_inputMappings;
    CMappings m_outputMappings;
    CRTASParamsAdapter m_inputs;
    CConstRTASParamsAdapter m_outputs;
};


TEST_F(RTASParamAdapterTest, FillNumbersTheHostControls)
{
    ASSERT_EQ(m_inputs.GetCount(), 3);
    ASSERT_EQ(m_outputs.GetCount(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_inputs.Adapter(i).GetControlIndex(), i + 1);
    EXPECT_EQ(m_outputs.Adapter(0).GetControlIndex(), 4);
    EXPECT_STREQ(m_inputs.GetAt(1).GetInfo().GetName(), "Gain");
    EXPECT_EQ(m_inputs.GetAt(1).GetValue(), 0.0);
    // Compares addresses: both ways of reaching the parameter lead to the same info object, not to
    // equal copies.
    EXPECT_EQ(&m_outputs.GetAt(0).GetInfo(), &m_outputs.Adapter(0).GetInfo());
}

// Gain runs from -24 to 24 but its mapping only from -12 to 12, so the ends of the mapping, not
// those of the parameter, meet the ends of the control range.
TEST_F(RTASParamAdapterTest, ControlValuesMapThroughTheMappingRange)
{
    const CRTASParamAdapter& gain = m_inputs.Adapter(1);
    EXPECT_EQ(gain.ValueToControl(-12.0), kLowest);
    EXPECT_EQ(gain.ValueToControl(12.0), kHighest);
    // Outside the mapping's minimum and maximum the position is clamped first.
    for (double below : {-12.5, -20.0, -24.0})
        EXPECT_EQ(gain.ValueToControl(below), gain.ValueToControl(-12.0)) << below;
    for (double above : {12.5, 24.0, 1e9})
        EXPECT_EQ(gain.ValueToControl(above), gain.ValueToControl(12.0)) << above;
    // The tolerance is ample: 24 units spread over about 4.29 billion control steps make one step
    // roughly 5.6e-9.
    for (double value : {-12.0, -6.0, 0.0, 3.0, 12.0})
        EXPECT_NEAR(gain.ControlToValue(gain.ValueToControl(value)), value, 1e-6) << value;
    // The way back may be off by a step or two, because the value passes through floating point
    // and is rounded to an integer control.
    for (std::int32_t control : {kLowest, -1000000, 0, 123456789, kHighest})
        EXPECT_NEAR(gain.ValueToControl(gain.ControlToValue(control)), control, 2) << control;
}

TEST_F(RTASParamAdapterTest, PlugInEditsGoToTheHostOnce)
{
    CRTASParamAdapter& gain = m_inputs.Adapter(1);
    CCounter changed(gain.GetValueChangedEvent());
    gain.SetValue(0.0); // the current value: nothing
    EXPECT_TRUE(m_host.calls.empty());
    gain.SetValue(12.0);
    EXPECT_EQ(gain.GetValue(), 12.0);
    ASSERT_EQ(m_host.calls.size(), 1u);
    // The 2 is Gain's control number, index 1 plus the first number 1. The value 12.0 is the top
    // of the mapping and so becomes the highest control.
    EXPECT_EQ(m_host.calls[0], "request 2 " + std::to_string(kHighest));
    EXPECT_EQ(changed.count, 1);

    CCounter started(gain.GetCaptureStartedEvent());
    CCounter ended(gain.GetCaptureEndedEvent());
    gain.StopCapture(); // without a start: nothing
    gain.StartCapture();
    // Starts do not nest: the second one is ignored and the first StopCapture already ends the
    // capture, which leaves one touch and one release.
    gain.StartCapture();
    EXPECT_TRUE(gain.IsCapturing());
    gain.StopCapture();
    gain.StopCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"request 2 " + std::to_string(kHighest), "touch 2", "release 2"}));
}

TEST_F(RTASParamAdapterTest, HostChangesReachTheCoreWithoutAnEcho)
{
    CRTASParamAdapter& gain = m_inputs.Adapter(1);
    CCounter changed(gain.GetValueChangedEvent());
    // Converting 0.0 to a control and back need not give exactly 0.0, yet this must not count as a
    // change.
    gain.SetFromControlValue(gain.ValueToControl(0.0)); // the value it holds
    EXPECT_EQ(changed.count, 0);
    gain.SetFromControlValue(kLowest);
    EXPECT_EQ(gain.GetValue(), -12.0);
    EXPECT_EQ(changed.count, 1);
    // A host change must not be sent back as a request, or the host would receive its own edit
    // again.
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(RTASParamAdapterTest, CoreOutputsSetTheControlDirectly)
{
    CRTASParamAdapter& level = m_outputs.Adapter(0);
    CCounter changed(level.GetValueChangedEvent());
    // The output already holds 0.0, so this leaves nothing to deliver; the single call checked
    // later comes from the values that follow.
    level.SetFromCoreValue(0.0);
    EXPECT_TRUE(m_host.calls.empty());
    level.SetFromCoreValue(0.5);
    level.SetFromCoreValue(1.0);
    // Whatever thread it came from, the host hears of it on the main thread, once, with the latest.
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(changed.count, 0);
    m_outputs.DeliverPending();
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"set 4 " + std::to_string(kHighest)}));
    // Two values were set, but the event fires once, on delivery, just like the host's call.
    EXPECT_EQ(changed.count, 1);
    // With true as the second argument the delivery asks the host by a request instead of setting
    // the control. The value 0.0 is the bottom of the 0 to 1 mapping, hence the lowest control.
    level.SetFromCoreValue(0.0, true);
    m_outputs.DeliverPending();
    EXPECT_EQ(m_host.calls.back(), "request 4 " + std::to_string(kLowest));
}

// Both the host and the mappings are null here. The range 0 to 100 then spans all controls, and -5
// is clamped to 0 and gives the lowest one.
TEST(RTASParamAdapter, WithoutMappingTheParametersRangeIsUsed)
{
    CParamInfos infos;
    infos.Add(MakeParam("Mix", 2, 0.0, 100.0, 50.0));
    CRTASParamsAdapter adapters;
    adapters.Fill(nullptr, infos, nullptr, 1);
    const CRTASParamAdapter& mix = adapters.Adapter(0);
    EXPECT_EQ(mix.ValueToControl(0.0), kLowest);
    EXPECT_EQ(mix.ValueToControl(100.0), kHighest);
    EXPECT_EQ(mix.ValueToControl(-5.0), kLowest);
    // Control 0 lies half a step above the exact middle of the range, so the value is a tiny bit
    // over 50 and is compared with a tolerance.
    EXPECT_NEAR(mix.ControlToValue(0), 50.0, 1e-6);
    adapters.Adapter(0).SetValue(10.0); // no host: only the value
    EXPECT_EQ(mix.GetValue(), 10.0);
}

} // namespace
} // namespace RTASParamAdapterTests
