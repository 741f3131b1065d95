/*
 * Checks how a request for channels and buses is matched to one of a processor's input/output
 * configurations, and how a request is adjusted beforehand to suit a processor. The search tests
 * build lists of configurations, among them a large instrument table, and compare the index found
 * with the row expected, -1 standing for no row that fits. Further tests pin down what the query
 * helpers answer for an empty list, for missing bus lists and for indexes out of range. The last
 * part runs the mapper on single requests and checks that its factory hands out mappers with the
 * right minimums. Expected indexes are positions in the table, so changing the order of its rows
 * changes the results.
 */
#include "audio/pluginhost/IOConfigurationQueries.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/pluginhost/AutoAudioIOMapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::PluginHost
{
namespace
{

using DSP::AudioInitInfo;
using DSP::CBusInfo;
using DSP::CIOConfiguration;
using DSP::CProcessInfo;

// A configuration with one "Input" bus and the given output buses (name, channels).
CIOConfiguration WithOutputBuses(int inputs, std::vector<std::pair<std::string, int>> buses)
{
    std::vector<CBusInfo> outputBuses;
    // Running total that is both the first channel of the next bus and, after the loop, the output
    // count. Buses of 3, 2 and 2 channels start at 0, 3 and 5 and give 7 outputs, so they neither
    // overlap nor leave gaps.
    int outputs = 0;
    for (const auto& [name, channels] : buses)
    {
        outputBuses.emplace_back(name.c_str(), outputs, channels);
        outputs += channels;
    }
    const CBusInfo input("Input", 0, inputs);
    return CIOConfiguration(inputs, outputs, "", nullptr, nullptr, 1, static_cast<int>(outputBuses.size()),
                            &input, outputBuses.data());
}

// Puts the main bus at index 0 and numbers the auxiliaries from 1, so "TL Aux n" is the output bus
// with index n.
std::vector<std::pair<std::string, int>> MainAndAuxiliaries(int main, std::vector<int> auxiliaries)
{
    std::vector<std::pair<std::string, int>> buses = {{"Main", main}};
    for (std::size_t i = 0; i < auxiliaries.size(); ++i)
        buses.emplace_back("TL Aux " + std::to_string(i + 1), auxiliaries[i]);
    return buses;
}

// The instrument variant's configurations, rows 0 to rows - 1 (17 for the Pro Tools bundle, 19 for
// the Audio Unit one), current index 1.
std::unique_ptr<CProcessInfo> InstrumentConfigurations(int rows)
{
    std::vector<CIOConfiguration> list;
    list.push_back(WithOutputBuses(1, MainAndAuxiliaries(1, std::vector<int>(7, 1))));
    // Rows 1 to 7 have as many inputs as main outputs, and each has 16 outputs in total, the
    // auxiliaries taking what the main bus leaves.
    for (int main = 2; main <= 8; ++main)
    {
        // Stereo pairs first, then one mono bus if the rest is odd. Main 3 leaves 13 channels: six
        // pairs and one mono, with the main bus 8 buses. Main 8 leaves 8: four pairs, so only 5
        // buses.
        std::vector<int> auxiliaries((16 - main) / 2, 2);
        if ((16 - main) % 2 != 0)
            auxiliaries.push_back(1);
        list.push_back(WithOutputBuses(main, MainAndAuxiliaries(main, auxiliaries)));
    }
    // Row 8 is the only one from one input to two outputs.
    list.push_back(WithOutputBuses(1, {{"Output", 2}}));
    // Rows 9 to 16, where n channels in and out are found at index 8 + n.
    for (int n = 1; n <= 8; ++n)
        list.push_back(WithOutputBuses(n, {{"Output", n}}));
    // Rows 17 and 18 have two inputs, with 2 + 7 = 9 and 2 + 6 + 4 = 12 outputs. They come last so
    // that cutting the table to 17 rows drops just these two.
    list.push_back(WithOutputBuses(2, MainAndAuxiliaries(2, std::vector<int>(7, 1))));
    list.push_back(WithOutputBuses(2, MainAndAuxiliaries(2, {2, 2, 2, 1, 1, 1, 1})));
    list.resize(static_cast<std::size_t>(rows));
    return std::make_unique<CProcessInfo>(rows, list.data(), 1);
}

TEST(IOConfigurationQueries, InstrumentTableIsBuiltAsListed)
{
    const auto info = InstrumentConfigurations(17);
    ASSERT_EQ(GetIOConfigurationsCount(*info), 17);
    EXPECT_EQ(info->GetInputs().GetCount(), 8);
    EXPECT_EQ(info->GetOutputs().GetCount(), 16);
    const DSP::IIOConfiguration& row2 = GetIOConfigurationAt(*info, 2);
    ASSERT_EQ(GetOutputBussesCount(row2), 8);
    const DSP::IBusInfo* aux7 = GetOutputBus(row2, 7);
    ASSERT_NE(aux7, nullptr);
    EXPECT_STREQ(aux7->GetName(), "TL Aux 7");
    // Row 2 has a main bus of 3 channels and six pairs before this one: 3 + 12 = 15, the last of
    // the 16 outputs.
    EXPECT_EQ(aux7->GetFirstChannel(), 15);
    EXPECT_EQ(aux7->GetChannelCount(), 1);
    EXPECT_EQ(&GetCurrentIOConfiguration(*info), &GetIOConfigurationAt(*info, 1));
    EXPECT_EQ(GetMaxOutputBussesCount(*info), 8);
    EXPECT_EQ(GetMaxInputBussesCount(*info), 1);
    // The process information itself has no bus list: its bus 0 is all 16 outputs.
    EXPECT_EQ(GetMaxOutputBusChannels(*info, 0), 16);
    // Row 1 ends in a pair and row 2 in a mono bus at this index, so the wider of the two counts.
    EXPECT_EQ(GetMaxOutputBusChannels(*info, 7), 2);
    EXPECT_EQ(GetMaxInputBusChannels(*info, 0), 8);
}

// One request and the row it should find. A channel count of -1 asks for the largest, a bus count
// of 0 states no preference, and an expected -1 means that no row is large enough.
struct CSearchCase
{
    const char* name;
    int inputs, outputs, inputBusses, outputBusses;
    int expected;
};

class InstrumentSearch : public ::testing::TestWithParam<CSearchCase>
{
};

TEST_P(InstrumentSearch, FindsTheClosestConfiguration)
{
    const CSearchCase& c = GetParam();
    const auto info = InstrumentConfigurations(19);
    EXPECT_EQ(FindBestIOConfiguration(*info, c.inputs, c.outputs, c.inputBusses, c.outputBusses), c.expected);
}

// Where no row is exact, a row with channels to spare is taken, never one with too few. Two in and
// three out finds row 11 (3 and 3, one input spare) rather than row 17 (2 and 9, six outputs
// spare). Two in and ten out finds row 18 (12 outputs) rather than row 1 (16). A bus count that no
// row meets does not rule out a match: two input buses still lead to row 10, which has one. The
// names become part of the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    TableA, InstrumentSearch,
    ::testing::Values(
        CSearchCase{"StereoExact", 2, 2, 0, 0, 10}, CSearchCase{"StereoToSixteen", 2, 16, 0, 0, 1},
        CSearchCase{"MonoToStereo", 1, 2, 0, 0, 8}, CSearchCase{"MonoToEight", 1, 8, 0, 0, 0},
        CSearchCase{"Mono", 1, 1, 0, 0, 9}, CSearchCase{"EightToSixteen", 8, 16, 0, 0, 7},
        CSearchCase{"Largest", -1, -1, 0, 0, 7}, CSearchCase{"TwoToThreeSurplus", 2, 3, 0, 0, 11},
        CSearchCase{"StereoNineOutputs", 2, 9, 0, 0, 17}, CSearchCase{"StereoTenSurplus", 2, 10, 0, 0, 18},
        CSearchCase{"EightBuses", 2, 16, 1, 8, 1},
        CSearchCase{"InputBusMismatchStillClosest", 2, 2, 2, 0, 10},
        CSearchCase{"TooManyInputs", 9, 2, 0, 0, -1}, CSearchCase{"TooManyOutputs", 1, 17, 0, 0, -1}),
    [](const ::testing::TestParamInfo<CSearchCase>& info) { return std::string(info.param.name); });

// Each list is searched for one input and two outputs. In the first, 2/2 would do, but the exact
// 1/2 after it wins. In the last, 2/2 and 1/3 each have one channel to spare, and the first of the
// two exact rows is returned.
TEST(IOConfigurationQueries, ExactMatchEndsTheSearchAndTiesKeepTheFirst)
{
    const struct
    {
        std::vector<CIOConfiguration> list;
        int expected;
    } cases[] = {
        {{CIOConfiguration(1, 1), CIOConfiguration(2, 2), CIOConfiguration(1, 2)}, 2},
        {{CIOConfiguration(1, 1), CIOConfiguration(2, 2)}, 1},
        {{CIOConfiguration(1, 1)}, -1},
        {{CIOConfiguration(2, 2), CIOConfiguration(1, 3), CIOConfiguration(1, 2), CIOConfiguration(1, 2)}, 2},
    };
    for (const auto& c : cases)
    {
        const CProcessInfo info(static_cast<int>(c.list.size()), c.list.data(), 0);
        EXPECT_EQ(FindBestIOConfiguration(info, 1, 2, 0, 0), c.expected);
    }
}

TEST(IOConfigurationQueries, TooFewBusesNeverWinOverEnough)
{
    // Both have two channels each way; the first has four output buses, the second one.
    const CBusInfo four[] = {CBusInfo("A", 0, 1), CBusInfo("B", 1, 1), CBusInfo("C", 2, 0),
                             CBusInfo("D", 2, 0)};
    // With two buses asked for, this row is one away and the other two away, so distance alone
    // would pick the wrong one. The empty buses C and D raise the bus count without changing the
    // channel totals.
    const CBusInfo one[] = {CBusInfo("Output", 0, 2)};
    const CIOConfiguration list[] = {CIOConfiguration(2, 2, "", nullptr, nullptr, 0, 4, nullptr, four),
                                     CIOConfiguration(2, 2, "", nullptr, nullptr, 0, 1, nullptr, one)};
    const CProcessInfo info(2, list, 0);
    // Two buses asked for: the second is nearer by count, but has fewer than asked.
    EXPECT_EQ(FindBestIOConfiguration(info, 2, 2, 0, 2), 0);
    // One asked for: the second is exact.
    EXPECT_EQ(FindBestIOConfiguration(info, 2, 2, 0, 1), 1);
    // No preference: the first of the equally close ones.
    EXPECT_EQ(FindBestIOConfiguration(info, 2, 2, 0, 0), 0);
}

TEST(IOConfigurationQueries, AnEmptyListMeansTheProcessInformationItself)
{
    const CProcessInfo info(3, 2);
    // The counts 3 and 2 would hold the request, but the search looks at listed configurations
    // only.
    EXPECT_EQ(FindBestIOConfiguration(info, 2, 2, 0, 0), -1);
    EXPECT_EQ(GetIOConfigurationsCount(info), 1);
    EXPECT_EQ(&GetIOConfigurationAt(info, 0), static_cast<const DSP::IIOConfiguration*>(&info));
    for (int index : {-1, 0, 1, 5})
        EXPECT_EQ(&GetIOConfigurationOrSelf(info, index), static_cast<const DSP::IIOConfiguration*>(&info));
    // Index 0 here is the process information itself, which is not in the list, so it becomes -1,
    // the index that also stands for no chosen configuration. Other indexes pass through
    // unchecked.
    EXPECT_EQ(GetIOConfigurationListIndex(info, 0), -1);
    EXPECT_EQ(GetIOConfigurationListIndex(info, 3), 3);
    EXPECT_EQ(&GetCurrentIOConfiguration(info), static_cast<const DSP::IIOConfiguration*>(&info));
}

TEST(IOConfigurationQueries, BusCountsAndChannels)
{
    const CIOConfiguration noBuses(CIOConfiguration(3, 0));
    // The copy constructor from the interface keeps the (default) buses; build bus-less ones by hand.
    CIOConfiguration bare;
    bare.GetInputList().GetVector().SetSize(3, true);
    EXPECT_EQ(GetInputBussesCount(bare), 1);
    EXPECT_EQ(GetOutputBussesCount(bare), 0);
    EXPECT_EQ(GetInputBusChannels(bare, 0), 3);
    EXPECT_EQ(GetInputBusChannels(bare, 1), 0);
    // A side with channels but no bus list counts as one bus holding all of them, yet there is no
    // bus object for it. Code that loops over the bus count must therefore expect null.
    EXPECT_EQ(GetInputBus(bare, 0), nullptr);
    EXPECT_EQ(GetOutputBusChannels(bare, 0), 0);
    EXPECT_EQ(GetInputBus(bare, -1), nullptr);
    EXPECT_EQ(GetInputBusChannels(bare, -1), 0);

    EXPECT_EQ(GetInputBussesCount(noBuses), 1);
    ASSERT_NE(GetInputBus(noBuses, 0), nullptr);
    EXPECT_EQ(GetInputBusChannels(noBuses, 0), 3);

    // Bus lists only: a configuration without one counts 0 in the maximum.
    const CIOConfiguration list[] = {bare};
    const CProcessInfo info(1, list, 0);
    EXPECT_EQ(GetMaxInputBussesCount(info), 0);
    EXPECT_EQ(GetInputBussesCount(GetIOConfigurationAt(info, 0)), 1);
}

TEST(IOConfigurationQueries, ApplyLowersTheCountsToTheChosenConfiguration)
{
    const auto info = InstrumentConfigurations(17);
    DSP::CProcessSetup setup;
    setup.inputChannelCount = 2;
    setup.outputChannelCount = 3;
    // No row has 2 inputs and 3 outputs, so row 11 (3 and 3) is chosen. The counts are capped by
    // the row, not raised to it, which is why the inputs stay at 2.
    ApplyBestIOConfiguration(*info, setup);
    EXPECT_EQ(setup.ioConfigurationIndex, 11);
    EXPECT_EQ(setup.inputChannelCount, 2);
    EXPECT_EQ(setup.outputChannelCount, 3);

    // Nothing fits: the process information's own counts cap the request.
    setup.inputChannelCount = 12;
    setup.outputChannelCount = 20;
    ApplyBestIOConfiguration(*info, setup);
    EXPECT_EQ(setup.ioConfigurationIndex, -1);
    EXPECT_EQ(setup.inputChannelCount, 8);
    EXPECT_EQ(setup.outputChannelCount, 16);
}

// ---------------------------------------------------------------------------------------------

AudioInitInfo Request(int inputs, int outputs, int inputBusses = 0, int outputBusses = 0)
{
    // Sample rate and block size are the same in every request, so two of them differ only in
    // their channel and bus counts.
    AudioInitInfo info;
    info.sampleRate = 48000.0;
    info.maxBlockSize = 512;
    info.connectedInputsCount = inputs;
    info.connectedOutputsCount = outputs;
    info.inputBussesCount = inputBusses;
    info.outputBussesCount = outputBusses;
    return info;
}

struct CAdjustCase
{
    const char* name;
    int minimumInputs, minimumOutputs;
    int processorInputs, processorOutputs;
    AudioInitInfo request;
    AudioInitInfo expected;
};

class AutoAudioIOMapperAdjust : public ::testing::TestWithParam<CAdjustCase>
{
};

TEST_P(AutoAudioIOMapperAdjust, FitsTheRequestToTheProcessor)
{
    const CAdjustCase& c = GetParam();
    const DSP::CAutoAudioIOMapper mapper(c.minimumInputs, c.minimumOutputs);
    const CProcessInfo processor(c.processorInputs, c.processorOutputs);
    // Copied before the call, to show afterwards that Adjust returns its result and leaves its
    // argument alone.
    const AudioInitInfo request = c.request;
    EXPECT_EQ(mapper.Adjust(processor, c.request), c.expected);
    EXPECT_EQ(c.request, request);
}

// Inputs beyond the outputs are kept only if the processor has them: 4 in and 2 out stays as it is
// on a 4/2 processor, with two input buses unless the request names its own count, but is cut to 2
// and 2 on a 2/2 one. One input for two outputs is raised to two, even on a mono processor, and
// the bus counts asked for there give way to one each. Unset inputs (-1) become 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoAudioIOMapperAdjust,
    ::testing::Values(
        CAdjustCase{"Stereo", 0, 0, 2, 2, Request(2, 2), Request(2, 2)},
        CAdjustCase{"MonoToStereo", 0, 0, 8, 16, Request(1, 2), Request(2, 2, 1, 1)},
        CAdjustCase{"MonoToStereoMonoProcessor", 0, 0, 1, 1, Request(1, 2, 4, 4), Request(2, 2, 1, 1)},
        CAdjustCase{"InputSurplusTrimmed", 0, 0, 2, 2, Request(4, 2), Request(2, 2, 1, 1)},
        CAdjustCase{"InputSurplusSideChain", 0, 0, 4, 2, Request(4, 2), Request(4, 2, 2, 0)},
        CAdjustCase{"InputBussesKept", 0, 0, 4, 2, Request(4, 2, 3, 0), Request(4, 2, 3, 0)},
        CAdjustCase{"OutputSurplusAuxiliaries", 0, 0, 8, 16, Request(2, 16), Request(2, 16, 0, 8)},
        CAdjustCase{"OutputSurplusTrimmed", 0, 0, 2, 2, Request(2, 16), Request(2, 2, 1, 1)},
        CAdjustCase{"GeneratorOutputs", 0, 0, 0, 2, Request(0, 2), Request(0, 2, 0, 2)},
        CAdjustCase{"UnsetInputsRaised", 0, 0, 0, 2, Request(-1, 2), Request(0, 2, 0, 2)},
        CAdjustCase{"Minimums", 1, 2, 2, 2, Request(0, 0), Request(1, 1, 1, 1)}),
    [](const ::testing::TestParamInfo<CAdjustCase>& info) { return std::string(info.param.name); });

TEST(AutoAudioIOMappingFactory, ServesMappersUnderItsNameAndTypeOnly)
{
    const char* id = Runtime::TTypeInfo<DSP::IAudioInitConfig>::TypeId;
    DSP::CAutoAudioIOMappingFactory plain;
    EXPECT_EQ(plain.GetObject("AudioInitConfig", "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}"), nullptr);
    EXPECT_EQ(plain.GetObject("AudioInit", id), nullptr);
    EXPECT_EQ(plain.GetObject(nullptr, id), nullptr);
    EXPECT_EQ(plain.GetObject("AudioInitConfig", nullptr), nullptr);
    // The object comes back as an untyped pointer, so it must be cast to exactly the interface
    // whose type id was asked for, and the caller owns it. Only then can a dynamic_cast look for
    // the concrete mapper.
    std::unique_ptr<DSP::IAudioInitConfig> made(
        static_cast<DSP::IAudioInitConfig*>(plain.GetObject("AudioInitConfig", id)));
    ASSERT_NE(made, nullptr);
    const auto* mapper = dynamic_cast<const DSP::CAutoAudioIOMapper*>(made.get());
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->GetMinimumInputs(), 0);
    EXPECT_EQ(mapper->GetMinimumOutputs(), 0);

    const DSP::CAutoAudioIOMapper model(1, 2);
    DSP::CAutoAudioIOMappingFactory factory(&model);
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(factory.Clone());
    // The clone must carry the model's minimums just as the factory does. Both pointers are cast
    // to the common base because the list needs a single element type.
    for (Runtime::INamedObjectsFactory* source : {static_cast<Runtime::INamedObjectsFactory*>(&factory),
                                                  static_cast<Runtime::INamedObjectsFactory*>(clone.get())})
    {
        // Each object is deleted at the end of its round, so it has to be a new mapper and not the
        // model, which lives on the stack.
        std::unique_ptr<DSP::IAudioInitConfig> object(
            static_cast<DSP::IAudioInitConfig*>(source->GetObject("AudioInitConfig", id)));
        const auto* copy = dynamic_cast<const DSP::CAutoAudioIOMapper*>(object.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetMinimumInputs(), 1);
        EXPECT_EQ(copy->GetMinimumOutputs(), 2);
    }
}

} // namespace
} // namespace Velto::Audio::PluginHost
