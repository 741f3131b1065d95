/*
 * Tests how an effect process's meters and its list of AOS infos answer the host. A small process
 * class with three meters feeds levels and clip flags from its own vectors and counts how often it
 * is asked, so a test can tell a fresh reading from a stored one. The tests move the clock on by
 * hand, because a second reading on the same tick is answered from what is stored. Meter indices
 * count from one, info indices from zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/MacEvents.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/process/AOSInfo.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/util/DAEError.h"

namespace
{

void AdvanceMeterTicks(UInt32 ticks)
{
    // The clock counts microseconds and a tick is a sixtieth of a second. The division drops the
    // fraction, so one microsecond is added to get past the tick boundary: 2 ticks give 33333 + 1,
    // while 33333 alone falls just short of 2/60 s. The cast widens before the multiplication,
    // which would overflow 32 bits from 4295 ticks on.
    CarbonStandIn::AdvanceClock(static_cast<UInt64>(ticks) * 1000000 / 60 + 1);
}

CMeter* NewMeter(UInt8 kind, UInt8 attribute)
{
    auto* meter = new CMeter();
    meter->kind = kind;
    meter->attribute = attribute;
    return meter;
}

// An effect process with three meters whose levels and clips the test sets.
class CMeteredProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    void CreateMeters() override
    {
        // The order of adding fixes the indices the tests use: 1 and 3 are of kind 'a', 2 is the
        // only 'b'.
        AddMeter(NewMeter('a', 10));
        AddMeter(NewMeter('b', 20));
        AddMeter(NewMeter('a', 30));
    }
    void UpdateMeterValues(SInt32* values, UInt8* clips) override
    {
        ++updates;
        // The loop knows nothing of the room behind the pointers, so a test that assigns new
        // vectors must keep both at three entries, one for each meter added above.
        for (std::size_t i = 0; i < levels.size(); ++i)
        {
            values[i] = levels[i];
            clips[i] = clipFlags[i];
        }
    }
    std::vector<SInt32> levels = {0, 0, 0};
    std::vector<UInt8> clipFlags = {0, 0, 0};
    int updates = 0;
};

class EffectProcessMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_process.Initialize();
        // Time has to pass so that the first reading in a test asks the source for values.
        AdvanceMeterTicks(3);
    }
    void TearDown() override { m_process.Shutdown(); }

    SInt32 HostRead(SInt32 meter)
    {
        SInt32 value = -1;
        EXPECT_EQ(m_process.GetMeterValue(meter, &value), 0);
        return value;
    }

    // Declared before the process, so the host is constructed first and destroyed last.
    ProToolsStandIn::CProToolsHost m_host;
    CMeteredProcess m_process;
};

TEST_F(EffectProcessMeterTest, KindsAttributesAndRefusedIndices)
{
    SInt32 count = 0;
    EXPECT_EQ(m_process.GetNumMeters(&count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m_process.CountMetersOfKind('a', &count), 0);
    EXPECT_EQ(count, 2);
    SInt32 index = 0;
    // The second argument picks the nth meter of that kind: the second 'a' is meter 3, and asking
    // for a third gives 0, which is no meter's index.
    m_process.FindMeterOfKind('a', 2, &index);
    EXPECT_EQ(index, 3);
    m_process.FindMeterOfKind('a', 3, &index);
    EXPECT_EQ(index, 0);
    char attribute = 0;
    EXPECT_EQ(m_process.GetMeterAttribute(2, &attribute), 0);
    EXPECT_EQ(attribute, 20);
    for (SInt32 bad : {0, -1, 4, 1 << 30})
    {
        SInt32 value = 77;
        EXPECT_EQ(m_process.GetMeterValue(bad, &value), kDAEErrControlIndex) << bad;
        EXPECT_EQ(value, 77);
        EXPECT_EQ(m_process.GetMeterAttribute(bad, &attribute), kDAEErrControlIndex) << bad;
    }
}

TEST_F(EffectProcessMeterTest, EachReaderSeesThePeakSinceTheOthersRefresh)
{
    m_process.levels = {100, 5, 6};
    EXPECT_EQ(HostRead(1), 100);
    EXPECT_EQ(m_process.updates, 1);
    // The same tick: the stored value, without asking the source.
    m_process.levels = {1, 1, 1};
    EXPECT_EQ(HostRead(1), 100);
    EXPECT_EQ(m_process.updates, 1);

    // The whole-set reader refreshes while the buffer holds 40: it sees 100, the meter keeps 40.
    AdvanceMeterTicks(2);
    m_process.levels = {40, 5, 6};
    SInt32 values[3] = {};
    UInt8 clips[3] = {};
    EXPECT_EQ(m_process.ReadAllMeters(values, clips), 0);
    EXPECT_EQ(values[0], 100);
    EXPECT_EQ(m_process.GetMeterSet().GetMeter(1)->value, 40);
}

TEST_F(EffectProcessMeterTest, ClipsLatchUntilCleared)
{
    UInt8 clipped = 9;
    EXPECT_EQ(m_process.GetClipped(&clipped), 0);
    EXPECT_EQ(clipped, 0);
    AdvanceMeterTicks(2);
    m_process.clipFlags = {0, 1, 0};
    EXPECT_EQ(m_process.GetClipped(&clipped), 0);
    EXPECT_EQ(clipped, 1);
    m_process.clipFlags = {0, 0, 0};
    AdvanceMeterTicks(2);
    EXPECT_EQ(m_process.GetClipped(&clipped), 0);
    EXPECT_EQ(clipped, 1) << "the latch holds";
    const UInt32 refreshed = m_process.GetMeterSet().GetLastRefresh();
    EXPECT_EQ(m_process.ClearClipped(), 0);
    EXPECT_EQ(m_process.GetMeterSet().GetMeter(2)->clip, 0);
    EXPECT_EQ(m_process.GetMeterSet().GetLastRefresh(), refreshed) << "a reset keeps the refresh time";
    EXPECT_EQ(m_process.GetClipped(&clipped), 0);
    EXPECT_EQ(clipped, 0);
}

TEST(MeterSetTest, ARealTimeSourceRefreshesOnlyAfterRendering)
{
    ProToolsStandIn::CProToolsHost host;
    CTestProcessType type(FourChars("Test"), CMeterSet::kRealTimeKind);
    CMeteredProcess process;
    process.SetProcessType(&type);
    process.Initialize();
    AdvanceMeterTicks(3);
    process.levels = {50, 0, 0};
    SInt32 value = 0;
    EXPECT_EQ(process.GetMeterValue(1, &value), 0);
    EXPECT_EQ(value, 50);
    // The reading that fetched 50 leaves the rendered flag at 0. From here elapsed time alone,
    // even 100 ticks, brings no new values; after SetHasRendered(1) the 70 arrives without the
    // clock moving again.
    EXPECT_EQ(process.HasRendered(), 0);
    process.levels = {70, 0, 0};
    AdvanceMeterTicks(100);
    EXPECT_EQ(process.GetMeterValue(1, &value), 0);
    EXPECT_EQ(value, 50) << "nothing rendered since";
    process.SetHasRendered(1);
    EXPECT_EQ(process.GetMeterValue(1, &value), 0);
    EXPECT_EQ(value, 70);
    process.Shutdown();
}

TEST(AOSInfoListTest, ChannelsFlagsAndCopies)
{
    CAOSInfoList list;
    list.Add(new CAOSInfo(1, 3, "Aux", 1));
    list.Add(new CAOSInfo(0, 5, "Mono", 0));
    // The first info covers channels 3 and 4, the second channel 5. In the table below, index is
    // the info's place in the list and position the channel's offset inside it: channel 4 is index
    // 0, position 1. Both become -1 when no info has the channel.
    EXPECT_EQ(list.GetTotalChannelCount(), 3);
    struct SCase
    {
        SInt32 channel;
        bool found;
        SInt32 index;
        SInt32 position;
    } cases[] = {{2, false, -1, -1}, {3, true, 0, 0}, {4, true, 0, 1}, {5, true, 1, 0}, {6, false, -1, -1}};
    for (const auto& c : cases)
    {
        SInt32 index = 9;
        SInt32 position = 9;
        EXPECT_EQ(list.FindChannel(c.channel, &index, &position), c.found) << c.channel;
        EXPECT_EQ(list.ContainsChannel(c.channel), c.found) << c.channel;
        EXPECT_EQ(index, c.index) << c.channel;
        EXPECT_EQ(position, c.position) << c.channel;
    }
    // The flag reads back as 1 although 7 was set, and channel 3 of the same info keeps its own 0.
    // Channel 9 belongs to no info and answers 1.
    list.SetChannelFlagOfChannel(4, 7);
    EXPECT_EQ(list.GetChannelFlagOfChannel(4), 1);
    EXPECT_EQ(list.GetChannelFlagOfChannel(3), 0);
    EXPECT_EQ(list.GetChannelFlagOfChannel(9), 1);

    EXPECT_THROW(list.Add(nullptr), CDAEError);
    for (SInt32 bad : {-1, 2})
    {
        try
        {
            list.GetInfoAt(bad);
            ADD_FAILURE() << bad;
        }
        catch (const CDAEError& error)
        {
            EXPECT_EQ(error.GetCode(), kDAEErrInfoIndex);
        }
    }
}

TEST(AOSInfoListTest, TheHostReadsTheBusesThroughTheProcess)
{
    ProToolsStandIn::CProToolsHost host;
    CMeteredProcess process;
    process.AddAOSInfo(new CAOSInfo(1, 3, std::string(300, 'n').c_str(), -1));
    process.AddAOSInfo(new CAOSInfo(0, 5, "Hidden", 0));
    SInt32 count = 0;
    EXPECT_EQ(process.GetNumAOSInfos(&count), 0);
    EXPECT_EQ(count, 2);

    SFicPlugInStemInfo info;
    // The fill pattern has no zero byte, so fields left alone show up as 0x5A5A5A5A and a name
    // without its terminator would not compare equal.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(process.GetAOSInfo(0, &info), 0);
    EXPECT_EQ(info.fKind, 1);
    EXPECT_EQ(info.fFirstChannel, 3);
    EXPECT_EQ(info.fStemFormat, 1);
    // Of the 300 characters given, 255 arrive, followed by a terminator.
    EXPECT_EQ(std::string(info.fName), std::string(255, 'n'));

    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(process.GetAOSInfo(1, &info), 0);
    EXPECT_EQ(info.fKind, 0);
    EXPECT_EQ(info.fFirstChannel, 0x5A5A5A5A) << "a bus of kind 0 reports nothing else";

    for (SInt32 bad : {-1, 2})
    {
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(process.GetAOSInfo(bad, &info), kDAEErrInfoIndex);
        EXPECT_EQ(info.fKind, 0x5A5A5A5A);
    }
    EXPECT_THROW(CAOSInfo(11, 0, "x", 1), CDAEError);
}

} // namespace
