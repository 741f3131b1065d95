/*
 * Checks how channel and bus descriptions are built, copied and derived, first for a single
 * configuration and then for a process description that holds a list of them. Each test builds an
 * object through one constructor form and reads it back through its getters; bus lists mostly go
 * through a shared helper that compares name, first channel and channel count. The later tests
 * also edit the stored lists directly, then call the methods that derive the main channels or
 * buses from the configurations. No state is shared between tests.
 */
#include "audio/dsp/ProcessInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;

struct BusExpectation
{
    const char* name;
    int first;
    int count;
};

// The size assertion guards the indexing in the loop. A fatal failure here only leaves this
// helper, so the calling test goes on with its next line.
void ExpectBuses(const Velto::Containers::IVector<IBusInfo>& buses,
                 const std::vector<BusExpectation>& expected)
{
    ASSERT_EQ(buses.GetCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < buses.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(buses.GetAt(i).GetName(), expected[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(buses.GetAt(i).GetFirstChannel(), expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(buses.GetAt(i).GetChannelCount(), expected[static_cast<std::size_t>(i)].count);
    }
}

TEST(CIOConfiguration, ChannelsFormAddsDefaultBuses)
{
    const CIOConfiguration stereo(2, 2, "Stereo");
    EXPECT_STREQ(stereo.GetName(), "Stereo");
    // Fatal on a mismatch, because the next line reads index 1.
    ASSERT_EQ(stereo.GetInputs().GetCount(), 2);
    EXPECT_STREQ(stereo.GetInputs().GetAt(1).GetName(), "In");
    EXPECT_STREQ(stereo.GetOutputs().GetAt(0).GetName(), "Out");
    ExpectBuses(stereo.GetInputBuses(), {{"Input", 0, 2}});
    ExpectBuses(stereo.GetOutputBuses(), {{"Output", 0, 2}});

    // With no input channels there is no input bus at all, rather than a default bus of zero
    // channels.
    const CIOConfiguration instrument(0, 2);
    ExpectBuses(instrument.GetInputBuses(), {});
    ExpectBuses(instrument.GetOutputBuses(), {{"Output", 0, 2}});

    const CInputInfo inputs[] = {CInputInfo("Left", "front"), CInputInfo("Right")};
    // Each side falls back on its own: the inputs take the given descriptions, while the null
    // outputs get the default name.
    const CIOConfiguration named(2, 1, "Named", inputs, nullptr);
    EXPECT_STREQ(named.GetInputs().GetAt(0).GetName(), "Left");
    EXPECT_STREQ(named.GetInputs().GetAt(0).GetComment(), "front");
    EXPECT_STREQ(named.GetOutputs().GetAt(0).GetName(), "Out");
}

TEST(CIOConfiguration, BusesFormLaysOutGivenBuses)
{
    // The first channels held by the descriptions are overwritten by the layout.
    const CBusInfo inputs[] = {CBusInfo("Main", 7, 2), CBusInfo("Side", 0, 1)};
    // Here the leading numbers count buses, and the channels follow from them: "Main" takes 0 and
    // 1, "Side" starts at 0 + 2 = 2, which makes 3 input channels.
    const CIOConfiguration config(2, 0, inputs, nullptr, "Side chain");
    ExpectBuses(config.GetInputBuses(), {{"Main", 0, 2}, {"Side", 2, 1}});
    ASSERT_EQ(config.GetInputs().GetCount(), 3);
    EXPECT_STREQ(config.GetInputs().GetAt(2).GetName(), "In");
    EXPECT_EQ(config.GetOutputs().GetCount(), 0);
    ExpectBuses(config.GetOutputBuses(), {});

    // Null descriptions still yield the requested number of buses, but blank ones without
    // channels, so the channel total is 0.
    const CIOConfiguration empty(2, 1, nullptr, nullptr, "Empty buses");
    ExpectBuses(empty.GetInputBuses(), {{"", 0, 0}, {"", 0, 0}});
    ExpectBuses(empty.GetOutputBuses(), {{"", 0, 0}});
    EXPECT_EQ(empty.GetInputs().GetCount(), 0);
}

TEST(CIOConfiguration, ChannelsAndBusesKeepTheChannelCounts)
{
    const CBusInfo outputs[] = {CBusInfo("Main", 0, 2), CBusInfo("Aux", 0, 2)};
    // The buses cover only 2 + 2 = 4 of the 6 outputs, and the count stays 6. The input side,
    // given no buses, gets the default one over its 2 channels.
    const CIOConfiguration config(2, 6, "Aux out", nullptr, nullptr, 0, 2, nullptr, outputs);
    EXPECT_EQ(config.GetOutputs().GetCount(), 6);
    ExpectBuses(config.GetOutputBuses(), {{"Main", 0, 2}, {"Aux", 2, 2}});
    ExpectBuses(config.GetInputBuses(), {{"Input", 0, 2}});
}

TEST(CIOConfiguration, CopiesKeepBusPositionsAsStored)
{
    CIOConfiguration source(2, 2, "Odd");
    // First channel 5 lies outside the 2 channels, so a copy that laid the buses out again would
    // show 0 instead.
    source.GetInputBusList().GetVector()[0].SetFirstChannel(5);
    // The static type picks the overload: through this reference the copy is made from the
    // interface, while passing the object itself uses the copy constructor.
    const IIOConfiguration& view = source;
    const CIOConfiguration fromInterface(view);
    EXPECT_EQ(fromInterface.GetInputBuses().GetAt(0).GetFirstChannel(), 5);
    EXPECT_STREQ(fromInterface.GetName(), "Odd");
    const CIOConfiguration copy(source);
    EXPECT_EQ(copy.GetInputBuses().GetAt(0).GetFirstChannel(), 5);
    CIOConfiguration assigned;
    assigned = view;
    EXPECT_EQ(assigned.GetOutputBuses().GetAt(0).GetChannelCount(), 2);
}

TEST(CProcessInfo, Forms)
{
    const CProcessInfo none;
    EXPECT_STREQ(none.GetName(), "");
    EXPECT_EQ(none.GetInputs().GetCount(), 0);
    EXPECT_EQ(none.GetDefaultConfigurationIndex(), -1);

    const CProcessInfo stereo(2, 2);
    EXPECT_STREQ(stereo.GetName(), "Main");
    EXPECT_EQ(stereo.GetConfigurations().GetCount(), 0);

    const CIOConfiguration list[] = {CIOConfiguration(2, 2), CIOConfiguration(1, 4), CIOConfiguration(0, 8)};
    const CProcessInfo fromList(3, list, 1);
    EXPECT_STREQ(fromList.GetName(), "Main");
    // Each side takes its largest count on its own: inputs max(2, 1, 0) = 2 and outputs max(2, 4,
    // 8) = 8, from different configurations and regardless of the default index 1.
    EXPECT_EQ(fromList.GetInputs().GetCount(), 2);
    EXPECT_EQ(fromList.GetOutputs().GetCount(), 8);
    // Building from a list fills in the main channels only; the main buses stay empty until they
    // are set separately.
    EXPECT_EQ(fromList.GetInputBuses().GetCount(), 0);
    EXPECT_EQ(fromList.GetOutputBuses().GetCount(), 0);
    EXPECT_EQ(fromList.GetConfigurations().GetCount(), 3);
    EXPECT_EQ(fromList.GetConfigurations().GetAt(1).GetOutputs().GetCount(), 4);
    EXPECT_EQ(fromList.GetDefaultConfigurationIndex(), 1);

    // The main description wins over the list: outputs stay 2 although the second configuration
    // taken has 4.
    const CProcessInfo withMain(stereo, 2, list, 0);
    EXPECT_EQ(withMain.GetOutputs().GetCount(), 2);
    EXPECT_EQ(withMain.GetConfigurations().GetCount(), 2);

    const IProcessInfo& view = fromList;
    const CProcessInfo copy(view);
    EXPECT_EQ(copy.GetOutputs().GetCount(), 8);
    EXPECT_EQ(copy.GetConfigurations().GetAt(2).GetOutputs().GetCount(), 8);
    EXPECT_EQ(copy.GetDefaultConfigurationIndex(), 1);
}

// Input side: (bus count, channel count) of each configuration, and the index whose buses the main
// configuration takes (-1: unchanged).
struct BusChoiceCase
{
    const char* name;
    std::vector<std::pair<int, int>> inputs;
    int chosen;
};

TEST(CProcessInfo, SetMainBusesFromConfigurationsTable)
{
    const BusChoiceCase cases[] = {
        {"most buses, then most channels", {{1, 2}, {2, 3}, {2, 4}}, 2},
        {"ties keep the earlier", {{2, 3}, {2, 3}}, 0},
        {"nothing to choose", {{0, 0}, {0, 0}}, -1},
        {"buses win over channels", {{1, 8}, {2, 2}}, 1},
    };
    for (const BusChoiceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CIOConfiguration> list;
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
        {
            const auto [buses, channels] = c.inputs[i];
            CIOConfiguration config(channels, 2, "c");
            auto& busList = config.GetInputBusList().GetVector();
            // Replaces the default bus that the constructor adds when there are channels, so the
            // count is the one in the table.
            busList.SetSize(buses, true);
            // The name is the configuration's index, which shows whose buses were taken even in a
            // tie. Each bus has one channel, so {2, 3} and {2, 4} differ only in the
            // configuration's channel count, not in their buses.
            for (int b = 0; b < buses; ++b)
                busList[b] = CBusInfo(std::to_string(i).c_str(), b, 1);
            list.push_back(config);
        }
        CProcessInfo info(static_cast<int>(list.size()), list.data(), -1);
        // A list constructor leaves no main buses, so one is planted that no configuration
        // contains; it must survive when there is nothing to choose.
        info.GetInputBusList().GetVector().SetSize(1, true);
        info.GetInputBusList().GetVector()[0] = CBusInfo("Untouched", 0, 9);
        info.SetMainBusesFromConfigurations();
        // Has to leave the iteration here, since a chosen index of -1 cannot index the list below.
        if (c.chosen < 0)
        {
            ExpectBuses(info.GetInputBuses(), {{"Untouched", 0, 9}});
            continue;
        }
        const auto& expected = list[static_cast<std::size_t>(c.chosen)].GetInputBuses();
        ASSERT_EQ(info.GetInputBuses().GetCount(), expected.GetCount());
        EXPECT_STREQ(info.GetInputBuses().GetAt(0).GetName(), expected.GetAt(0).GetName());
        EXPECT_EQ(info.GetInputBuses().GetAt(0).GetChannelCount(), expected.GetAt(0).GetChannelCount());
        // Every configuration has 2 outputs and thus one default output bus, so this side is a
        // tie.
        EXPECT_EQ(info.GetOutputBuses().GetCount(), 1) << "outputs take the first configuration's bus";
    }
}

TEST(CProcessInfo, SetMainChannelsFromConfigurations)
{
    CProcessInfo info(1, 1);
    info.GetConfigurationList().GetVector().SetSize(2, true);
    info.GetConfigurationList().GetVector()[0] = CIOConfiguration(4, 1);
    info.GetConfigurationList().GetVector()[1] = CIOConfiguration(2, 6);
    info.SetMainChannelsFromConfigurations();
    // Inputs come from the first configuration, max(4, 2) = 4, and outputs from the second, max(1,
    // 6) = 6.
    EXPECT_EQ(info.GetInputs().GetCount(), 4);
    EXPECT_EQ(info.GetOutputs().GetCount(), 6);
    // Unlike the main buses, which are kept when there is nothing to choose, the channels drop to
    // 0 once the list is empty.
    info.GetConfigurationList().GetVector().SetSize(0, true);
    info.SetMainChannelsFromConfigurations();
    EXPECT_EQ(info.GetInputs().GetCount(), 0);
}

} // namespace
