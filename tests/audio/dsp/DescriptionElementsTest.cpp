/*
 * Checks the small objects that describe buses, channels, streams and whole configurations: what a
 * default one holds, what an assignment carries over, and whether the contents survive when a
 * vector of them grows. A growing vector has to bring its elements along with their strings and
 * lists, so growth is checked next to plain assignment. Streams add a rule of their own: silence
 * may be recorded first and written into the samples later, when the data is read.
 */
#include "audio/dsp/BusInfo.h"
#include "audio/dsp/ChannelInfo.h"
#include "audio/dsp/DynamicAudioStream.h"
#include "audio/dsp/IOConfiguration.h"

#include "core/DynamicVector.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace Velto::Audio::DSP;
using Velto::Core::CStepGrowthStrategy;
using Velto::Core::TDynamicVector;
using Velto::Core::TEqualOperatorCopier;
using Velto::Core::TNCDynamicVector;

// The elements own strings and lists, so growth has to copy them as objects. Elements added by the
// growth are expected to come up in their default state.
template <class T>
using TKeepingVector = TDynamicVector<T, CStepGrowthStrategy, TEqualOperatorCopier>;

using CNotifyCounter = TessellarTest::CCounter;

TEST(CBusInfo, DefaultElementsAreEmptyBuses)
{
    TNCDynamicVector<CBusInfo> buses(3);
    for (const CBusInfo& bus : buses)
    {
        EXPECT_STREQ(bus.GetName(), "");
        EXPECT_STREQ(bus.GetComment(), "");
        EXPECT_EQ(bus.GetFirstChannel(), 0);
        EXPECT_EQ(bus.GetChannelCount(), 0);
    }
}

TEST(CBusInfo, CopyFromNotifiesOnceThenTakesTheValues)
{
    CBusInfo target;
    CNotifyCounter counter;
    target.GetEventProvider().AddListener(&counter);
    const CBusInfo source("Side chain", 2, 2, "aux");
    target = source;
    // Four values change in this assignment, yet the listener hears of it once, not once for each
    // field.
    EXPECT_EQ(counter.count, 1);
    EXPECT_STREQ(target.GetName(), "Side chain");
    EXPECT_STREQ(target.GetComment(), "aux");
    EXPECT_EQ(target.GetFirstChannel(), 2);
    EXPECT_EQ(target.GetChannelCount(), 2);
    // The counter is declared after the bus and so destroyed before it; it has to leave the
    // provider while both still exist.
    target.GetEventProvider().DetachListener(&counter);
}

TEST(CBusInfo, GrowingAVectorKeepsTheBuses)
{
    TKeepingVector<CBusInfo> buses(2);
    buses[0] = CBusInfo("Main", 0, 2);
    buses[1] = CBusInfo("Side", 2, 1);
    buses.SetSize(5, false);
    EXPECT_STREQ(buses[0].GetName(), "Main");
    EXPECT_EQ(buses[1].GetFirstChannel(), 2);
    EXPECT_EQ(buses[1].GetChannelCount(), 1);
    // Growing from 2 to 5 adds indexes 2 to 4, and the last of them must be an empty bus.
    EXPECT_STREQ(buses[4].GetName(), "");
    TKeepingVector<CBusInfo> copy(buses);
    EXPECT_STREQ(copy[1].GetName(), "Side");
}

TEST(ChannelInfo, DefaultNamesAreInAndOut)
{
    TKeepingVector<CInputInfo> inputs(2);
    TKeepingVector<COutputInfo> outputs(1);
    EXPECT_STREQ(inputs[1].GetName(), "In");
    EXPECT_STREQ(outputs[0].GetName(), "Out");
    EXPECT_STREQ(outputs[0].GetComment(), "");
    inputs[0].SetName("Left");
    inputs.SetSize(3, false);
    EXPECT_STREQ(inputs[0].GetName(), "Left");
    EXPECT_STREQ(inputs[2].GetName(), "In");
}

TEST(CDynamicAudioStream, DefaultIsEmptyWithFlagsClear)
{
    CDynamicAudioStream stream;
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetStride(), 1);
    EXPECT_FALSE(stream.IsSilent());
    EXPECT_FALSE(stream.IsClearPending());
}

TEST(CDynamicAudioStream, CopyTakesSamplesAndFlags)
{
    CDynamicAudioStream source;
    source.SetDeferredClear(true);
    source.GetSamples().SetSize(4, false);
    for (int i = 0; i < 4; ++i)
        source.GetSamples()[i] = 0.5f * static_cast<float>(i + 1);
    source.SetSilent(true); // deferred: the clear is pending

    CDynamicAudioStream target;
    // Nine samples of storage, more than the four about to be copied, so the assignment must
    // shorten the length without giving up the capacity.
    target.GetSamples().SetSize(9, false);
    target = source;
    EXPECT_EQ(target.GetLength(), 4);
    EXPECT_EQ(target.GetSamples().GetCapacity(), 9) << "the step rule keeps the larger storage";
    EXPECT_TRUE(target.IsSilent());
    EXPECT_TRUE(target.IsClearPending());
    EXPECT_FALSE(target.IsDeferredClear()) << "deferred clearing stays the target's own setting";
    // GetSamples shows the raw storage, where the fourth sample is still 0.5 * 4 = 2.0. This has
    // to be read before the GetData call below, which writes the zeros that the pending clear
    // owes.
    EXPECT_EQ(target.GetSamples()[3], 2.0f);
    EXPECT_EQ(target.GetData()[3], 0.0f) << "reading performs the pending clear";
    EXPECT_FALSE(target.IsClearPending());
}

TEST(CDynamicAudioStream, VectorsOfStreamsKeepContentWhenGrowing)
{
    TKeepingVector<CDynamicAudioStream> streams(1);
    streams[0].GetSamples().SetSize(2, false);
    streams[0].GetWritableData()[1] = 7.0f;
    streams.SetSize(3, false);
    ASSERT_EQ(streams[0].GetLength(), 2);
    EXPECT_EQ(streams[0].GetData()[1], 7.0f);
    EXPECT_EQ(streams[2].GetLength(), 0);
}

TEST(CDynamicAudioStream, SilentChangesClearTheSamples)
{
    CDynamicAudioStream stream;
    stream.GetSamples().SetSize(3, false);
    float* data = stream.GetWritableData();
    data[0] = data[1] = data[2] = 1.0f;
    stream.SetSilent(true);
    EXPECT_EQ(stream.GetData()[2], 0.0f);
    // The stream can't see a write made through a plain pointer, so handing the pointer out is
    // itself what ends the silence.
    stream.GetWritableData()[0] = 3.0f;
    EXPECT_FALSE(stream.IsSilent()) << "writing ends silence";
}

TEST(CIOConfiguration, DefaultHasNothing)
{
    const CIOConfiguration configuration;
    EXPECT_STREQ(configuration.GetName(), "");
    EXPECT_EQ(configuration.GetInputs().GetCount(), 0);
    EXPECT_EQ(configuration.GetOutputs().GetCount(), 0);
    EXPECT_EQ(configuration.GetInputBuses().GetCount(), 0);
    EXPECT_EQ(configuration.GetOutputBuses().GetCount(), 0);
}

TEST(CIOConfiguration, AssignmentCopiesNameAndEveryList)
{
    CIOConfiguration source;
    source.SetName("Stereo + side chain");
    source.GetInputList().GetVector().SetSize(3, false);
    source.GetInputList().GetVector()[2].SetName("Key");
    source.GetOutputList().GetVector().SetSize(2, false);
    source.GetInputBusList().GetVector().SetSize(2, false);
    source.GetInputBusList().GetVector()[0] = CBusInfo("Input", 0, 2);
    source.GetInputBusList().GetVector()[1] = CBusInfo("Side", 2, 1);

    TKeepingVector<CIOConfiguration> configurations(1);
    configurations[0] = source;
    // Growing after the assignment means that the checks below see a configuration that went
    // through both steps: assigned from the source, then kept by the vector.
    configurations.SetSize(2, false);
    const CIOConfiguration& copy = configurations[0];
    EXPECT_STREQ(copy.GetName(), "Stereo + side chain");
    // Asserted because the next line reads index 2 and must not run on a shorter list.
    ASSERT_EQ(copy.GetInputs().GetCount(), 3);
    EXPECT_STREQ(copy.GetInputs().GetAt(2).GetName(), "Key");
    EXPECT_EQ(copy.GetOutputs().GetCount(), 2);
    ASSERT_EQ(copy.GetInputBuses().GetCount(), 2);
    EXPECT_EQ(copy.GetInputBuses().GetAt(1).GetFirstChannel(), 2);
    EXPECT_STREQ(copy.GetInputBuses().GetAt(1).GetName(), "Side");
    EXPECT_EQ(configurations[1].GetInputs().GetCount(), 0);

    // Assigning a smaller configuration shrinks the lists.
    configurations[0] = configurations[1];
    // Element 1 was added by the growth and never filled, so assigning it has to take three inputs
    // and two buses down to none.
    EXPECT_EQ(configurations[0].GetInputs().GetCount(), 0);
    EXPECT_EQ(configurations[0].GetInputBuses().GetCount(), 0);
    EXPECT_STREQ(configurations[0].GetName(), "");
}

} // namespace
