#include "AUHostTestSupport.h"

#include "datamodel/ParamPositionMapper.h"
#include "platform/corefoundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using namespace AUHostTest;
using namespace Velto::Audio;
using Velto::DataModel::ICaptureParam;

// Runs what the parameter listeners have waiting on the main run loop (this thread's).
void DeliverEvents()
{
    CFRunLoopGetCurrent();
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.0, false);
}

std::string Text(const ICaptureParam& param, double value)
{
    char* text = nullptr;
    param.GetInfo().GetValueToText().ValueToText(value, text);
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? text : "<null>";
}

TEST(AUHostParamsAdapter, DescriptionsComeFromTheUnitsParameterInformation)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    const auto& params = opened.Processor().GetParams();
    ASSERT_EQ(params.GetCount(), 6);
    struct Case
    {
        const char* name;
        const char* unit;
        std::int32_t type;
        double min, max, def;
    };
    const Case cases[] = {
        {"Gain", "Gain", 2, 0.0, 2.0, 1.0},
        {"Mode", "", 1, 1.0, 3.0, 1.0},
        {"Mute", "", 0, 0.0, 1.0, 0.0},
        {"Cutoff", "Hz", 2, 20.0, 20000.0, -1.0},
        {"Controller", "MIDI", 1, 0.0, 127.0, -1.0},
        {"Distance", "furlongs", 2, -1.0, -1.0, -1.0},
    };
    for (int i = 0; i < params.GetCount(); ++i)
    {
        const Case& c = cases[i];
        const auto& info = params.GetAt(i).GetInfo();
        EXPECT_STREQ(info.GetName(), c.name) << i;
        EXPECT_STREQ(info.GetUnit(), c.unit) << c.name;
        EXPECT_EQ(info.GetType(), c.type) << c.name;
        EXPECT_STREQ(info.GetComment(), "");
        if (c.max >= 0.0)
        {
            EXPECT_EQ(info.GetMin(), c.min) << c.name;
            EXPECT_EQ(info.GetMax(), c.max) << c.name;
        }
        if (c.def >= 0.0)
        {
            EXPECT_EQ(info.GetDefault(), c.def) << c.name;
        }
    }
    // Cutoff is shown logarithmically: its geometric middle sits in the middle of the travel.
    const auto& cutoff = params.GetAt(3).GetInfo().GetPositionMapper();
    EXPECT_NEAR(cutoff.ValueToPosition(std::sqrt(20.0 * 20000.0)), 0.5, 1e-9);
    EXPECT_NEAR(params.GetAt(0).GetInfo().GetPositionMapper().ValueToPosition(0.5), 0.25, 1e-9);
}

// A NaN keeps the unit's value; everything else reaches it inside the parameter's range.
TEST(AUHostParamsAdapter, ValuesReachTheUnitInsideItsRange)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    ICaptureParam& gain = opened.Processor().GetParams().GetAt(0); // 0..2
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        double expected;
    };
    const Case cases[] = {{1.5, 1.5}, {std::nan(""), 1.5}, {inf, 2.0}, {-inf, 0.0}, {9.0, 2.0}, {-1.0, 0.0}};
    for (const Case& c : cases)
    {
        gain.SetValue(c.value);
        EXPECT_EQ(gain.GetValue(), c.expected) << c.value;
    }
}

TEST(AUHostParamsAdapter, ValuesTurnIntoTextThroughNamesTheUnitOrNumbers)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    const auto& params = opened.Processor().GetParams();
    EXPECT_EQ(Text(params.GetAt(1), 2.0), "Medium");
    EXPECT_EQ(Text(params.GetAt(1), 3.9), "Hard");
    EXPECT_EQ(Text(params.GetAt(1), 4.0), "4"); // no name, no text of the unit: a whole number
    for (const char* name : {"Soft", "Medium", "Hard"})
        EXPECT_NE(Text(params.GetAt(1), NAN), name); // never an index
    EXPECT_EQ(Text(params.GetAt(0), 1.5), "1.50 x");

    double value = 0.0;
    EXPECT_TRUE(params.GetAt(0).GetInfo().GetValueToText().TextToValue("1.25 x", value));
    EXPECT_EQ(value, 1.25);
    EXPECT_TRUE(params.GetAt(1).GetInfo().GetValueToText().TextToValue("2", value));
    EXPECT_EQ(value, 2.0);
    EXPECT_FALSE(params.GetAt(1).GetInfo().GetValueToText().TextToValue("loud", value));

    // A clone converts the same way, and starts without the parameter's name.
    std::unique_ptr<Velto::DataModel::Objects::IParamValueToText> clone(
        params.GetAt(1).GetInfo().GetValueToText().Clone());
    char* text = nullptr;
    clone->ValueToText(1.0, text);
    std::unique_ptr<char[]> owned(text);
    EXPECT_STREQ(text, "Soft");
    const auto* described = dynamic_cast<const Velto::DataModel::Objects::IConstParamInfo*>(clone.get());
    ASSERT_NE(described, nullptr);
    EXPECT_STRNE(params.GetAt(1).GetInfo().GetName(), "");
    EXPECT_TRUE(described->GetName() == nullptr || *described->GetName() == '\0') << described->GetName();
}

TEST(AUHostParamsAdapter, ChangesFromAnySourceReachTheListenersOnTheMainRunLoop)
{
    DeliverEvents();
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    auto& gain = opened.Processor().GetParams().GetAt(0);
    CCounter changed;
    CCounter started;
    CCounter ended;
    gain.GetValueChangedEvent().AddListener(changed);
    gain.GetCaptureStartedEvent().AddListener(started);
    gain.GetCaptureEndedEvent().AddListener(ended);

    // Our own change: the unit takes it, listeners hear of it from the run loop.
    const int sets = opened.Unit().GetSetParameterCount();
    gain.SetValue(0.5);
    EXPECT_EQ(gain.GetValue(), 0.5);
    EXPECT_EQ(changed.count, 0);
    DeliverEvents();
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(opened.Unit().GetSetParameterCount(), sets + 1);

    // The present value, or no number: no call, no event.
    gain.SetValue(0.5);
    gain.SetValue(NAN);
    DeliverEvents();
    EXPECT_EQ(opened.Unit().GetSetParameterCount(), sets + 1);
    EXPECT_EQ(changed.count, 1);

    // Gestures: a repeated start sends one event; the state follows the events.
    gain.StartCapture();
    gain.StartCapture();
    EXPECT_TRUE(gain.IsCapturing());
    DeliverEvents();
    EXPECT_EQ(started.count, 1);
    gain.StopCapture();
    gain.StopCapture();
    DeliverEvents();
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(gain.IsCapturing());

    // The unit's own view changes the value within a gesture.
    opened.Unit().ChangeParameterFromUnit(0, 1.75f, true);
    DeliverEvents();
    EXPECT_EQ(started.count, 2);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(ended.count, 2);
    EXPECT_EQ(gain.GetValue(), 1.75);

    // Through the processor, by index (the chain's controls, inside its blocks): the unit takes it
    // at once, listeners hear of it once the upkeep announced it; outside the list nothing happens.
    opened.Processor().SetParameterValue(0, 0.25);
    opened.Processor().SetParameterValue(6, 0.25);
    opened.Processor().SetParameterValue(-1, 0.25);
    EXPECT_EQ(gain.GetValue(), 0.25);
    DeliverEvents();
    EXPECT_EQ(changed.count, 2);
    EXPECT_FALSE(opened.Processor().Upkeep());
    DeliverEvents();
    EXPECT_EQ(changed.count, 3);
    EXPECT_FALSE(opened.Processor().Upkeep());
    DeliverEvents();
    EXPECT_EQ(changed.count, 3) << "announced once";

    gain.GetValueChangedEvent().DetachListener(&changed);
    gain.GetCaptureStartedEvent().DetachListener(&started);
    gain.GetCaptureEndedEvent().DetachListener(&ended);
}

TEST(AUHostParamsAdapter, AClosedUnitLeavesNoListenerBehind)
{
    DeliverEvents();
    CCounter changed;
    AudioUnit unit = nullptr;
    {
        SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
        ASSERT_TRUE(opened);
        opened.Processor().GetParams().GetAt(0).GetValueChangedEvent().AddListener(changed);
        opened.Processor().GetParams().GetAt(0).SetValue(1.5);
        unit = opened.adapter->GetUnit();
    }
    // The event posted before the unit went is dropped with the listener.
    DeliverEvents();
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(AudioUnitStandIn::GetUnitObject(unit), nullptr);

    // A unit without parameters gives an empty list; an unattached parameter is inert.
    SOpened echo = Open(AudioUnitStandIn::kFakeMIDIEcho);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo.Processor().GetParams().GetCount(), 0);
    Velto::Audio::AUHost::CAUHostParamAdapter loose;
    loose.SetValue(3.0);
    loose.StartCapture();
    EXPECT_EQ(loose.GetValue(), 0.0);
    EXPECT_FALSE(loose.IsCapturing());
    char* text = nullptr;
    loose.GetInfo().GetValueToText().ValueToText(1.0, text);
    EXPECT_EQ(text, nullptr);
}

} // namespace
