/*
 * Checks how missing channel counts are filled in, which of a process's configurations are listed
 * for a host, how controller positions map to parameter values and back, and when output updates
 * fall due by sample count. The listing and bus tests build configurations with a local helper and
 * wrap them in a CProcessInfo, while the controller tests share a fixture that gives each test a
 * fresh parameter and setting. Most tests are tables or independent checks, but the pacing test is
 * one sequence in which later expectations depend on earlier calls.
 */
#include "audio/dsp/ChannelNegotiation.h"
#include "audio/dsp/AudioInit.h"
#include "audio/dsp/OutputDataSync.h"
#include "audio/midi/MIDICCSetting.h"
#include "datamodel/ParamInfo.h"
#include "math/MappingTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace Velto::Audio::DSP;

TEST(ChannelNegotiation, NormalizeChannelCountsTable)
{
    struct
    {
        // A zero count takes the other side's value, and two zeros become stereo; counts that are
        // both nonzero stay as they are, even when they differ.
        int inputs, outputs, expectedInputs, expectedOutputs;
    } const cases[] = {{0, 0, 2, 2}, {0, 3, 3, 3}, {4, 0, 4, 4}, {1, 2, 1, 2}};
    for (const auto& c : cases)
    {
        // The call writes through its arguments, so it works on copies and the failure message can
        // still show the original pair.
        int inputs = c.inputs;
        int outputs = c.outputs;
        NormalizeChannelCounts(inputs, outputs);
        EXPECT_EQ(inputs, c.expectedInputs) << c.inputs << "," << c.outputs;
        EXPECT_EQ(outputs, c.expectedOutputs) << c.inputs << "," << c.outputs;
    }
    int inputs = 0, outputs = 0;
    GetMainChannelCounts(CIOConfiguration(0, 6), inputs, outputs);
    EXPECT_EQ(inputs, 6);
    EXPECT_EQ(outputs, 6);
}

// A configuration from channel counts and bus channel counts; without buses it has none at all.
CIOConfiguration Config(int inputs, int outputs, std::vector<int> inputBuses, std::vector<int> outputBuses)
{
    CIOConfiguration config(inputs, outputs, "c");
    auto setBuses = [](CIOConfiguration::Buses& list, const std::vector<int>& counts)
    {
        list.GetVector().SetSize(static_cast<int>(counts.size()), true);
        // Buses are laid end to end: counts {2, 2} start at channels 0 and 2. The sum is not
        // checked against the configuration's total, so callers must keep them consistent.
        int first = 0;
        for (std::size_t i = 0; i < counts.size(); ++i)
        {
            list.GetVector()[static_cast<int>(i)] = CBusInfo("b", first, counts[i]);
            first += counts[i];
        }
    };
    setBuses(config.GetInputBusList(), inputBuses);
    setBuses(config.GetOutputBusList(), outputBuses);
    return config;
}

struct HostCase
{
    const char* name;
    std::vector<CIOConfiguration> configurations;
    // Indices into configurations, in the order the result must have.
    std::vector<int> expected;
};

TEST(ChannelNegotiation, ListHostConfigurationsTable)
{
    // In the first row, entry 2 has main counts 2/2 plus a second input bus, so it displaces entry
    // 0, and entry 3 with 10 inputs is dropped. Entry 1 has one main input and so sorts before
    // entry 2, giving {1, 2}.
    const HostCase cases[] = {
        {"side chain replaces, too many channels refused",
         {Config(2, 2, {}, {}), Config(1, 2, {}, {}), Config(4, 2, {2, 2}, {}), Config(10, 2, {}, {})},
         {1, 2}},
        {"empty list offers the main configuration", {}, {0}},
        {"an empty bus is not valid", {Config(2, 2, {2}, {0})}, {}},
        {"nine channels per bus, not per list", {Config(9, 9, {9}, {9}), Config(9, 9, {}, {})}, {0}},
        {"more output buses replace", {Config(2, 2, {2}, {2}), Config(2, 4, {2}, {2, 2})}, {1}},
        {"a side chain is not replaced by output buses",
         {Config(3, 2, {2, 1}, {2}), Config(2, 4, {2}, {2, 2})},
         {0}},
        {"ordered by main inputs then outputs",
         {Config(2, 6, {}, {}), Config(2, 2, {}, {}), Config(1, 8, {}, {})},
         {2, 1, 0}},
    };
    for (const HostCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CProcessInfo info(static_cast<int>(c.configurations.size()), c.configurations.data(), -1);
        const Velto::Core::Array<int> result = ListHostConfigurations(info);
        EXPECT_EQ(std::vector<int>(result.begin(), result.end()), c.expected);
    }
}

TEST(ChannelNegotiation, BusCounts)
{
    // The two maxima come from different entries: the first has two input buses, the second two
    // output buses.
    const CIOConfiguration list[] = {Config(4, 2, {2, 2}, {}), Config(2, 4, {2}, {2, 2})};
    const CProcessInfo info(2, list, -1);
    int inputBuses = 0, outputBuses = 0;
    GetMaxBusCounts(info, inputBuses, outputBuses);
    EXPECT_EQ(inputBuses, 2);
    EXPECT_EQ(outputBuses, 2);

    const CIOConfiguration sideOnly[] = {Config(3, 0, {2, 1}, {})};
    const CProcessInfo sideInfo(1, sideOnly, -1);
    GetMaxBusCounts(sideInfo, inputBuses, outputBuses);
    EXPECT_EQ(outputBuses, 1) << "input buses without an output bus give one";
    EXPECT_TRUE(SupportsMultipleInputBuses(sideInfo));
    EXPECT_TRUE(HasMultipleInputBuses(sideOnly[0]));

    CProcessInfo mainOnly(2, 2);
    EXPECT_FALSE(SupportsMultipleInputBuses(mainOnly));
    mainOnly.GetInputBusList().GetVector().SetSize(2, true);
    EXPECT_TRUE(SupportsMultipleInputBuses(mainOnly)) << "the main configuration decides for an empty list";
}

class ControllerCurves : public ::testing::Test
{
protected:
    Velto::DataModel::Objects::CParamInfo param{2, 0.0, 100.0, 0.0, "p", ""};
    Velto::Audio::Plugin::CMIDICCSetting setting;
};

TEST_F(ControllerCurves, LinearMappingThroughTheSettingRange)
{
    setting.SetMin(20.0);
    setting.SetMax(60.0);
    EXPECT_DOUBLE_EQ(NormalizedPositionToValue(param, setting, 0.5), 40.0);
    // The setting range 20 to 60 gives 20 + 1.5 * 40 = 80. Only the inverse clamps: value 100
    // would be position 2 and returns 1, and value 0 would be -0.5 and returns 0.
    EXPECT_DOUBLE_EQ(NormalizedPositionToValue(param, setting, 1.5), 80.0) << "not clamped";
    EXPECT_DOUBLE_EQ(ValueToNormalizedPosition(param, setting, 40.0), 0.5);
    EXPECT_DOUBLE_EQ(ValueToNormalizedPosition(param, setting, 100.0), 1.0);
    EXPECT_DOUBLE_EQ(ValueToNormalizedPosition(param, setting, 0.0), 0.0);
}

TEST_F(ControllerCurves, EmptyRangeDoesNotDivide)
{
    setting.SetMin(50.0);
    setting.SetMax(50.0);
    // With a zero-width setting range, the expected 0.2 equals (70 - 50) divided by the
    // parameter's own span of 100.
    EXPECT_DOUBLE_EQ(ValueToNormalizedPosition(param, setting, 70.0), 0.2);
}

TEST_F(ControllerCurves, CurvesAreInverses)
{
    setting.SetMin(0.0);
    setting.SetMax(100.0);
    setting.SetCurve(2);
    const Velto::Math::IFunction* forward = nullptr;
    const Velto::Math::IFunction* inverse = nullptr;
    Velto::Math::GetMappingFunctionPair(2, forward, inverse);
    // The curve shapes the position first and the range scales it afterwards, hence the factor
    // 100.
    EXPECT_NEAR(NormalizedPositionToValue(param, setting, 0.3), 100.0 * forward->GetValue(0.3), 1e-9);
    const double value = NormalizedPositionToValue(param, setting, 0.3);
    EXPECT_NEAR(ValueToNormalizedPosition(param, setting, value), 0.3, 1e-9);
}

TEST(COutputDataSync, Pacing)
{
    COutputDataSync sync;
    EXPECT_TRUE(sync.IsUpdateDue()) << "no period: always due";
    sync.SetRefreshRate(50.0);
    sync.SetSampleRate(48000.0);
    EXPECT_EQ(sync.GetPeriod(), 960);
    // Setting the rates does not start a wait: an update is due before any samples are counted.
    // After Reset, 512 samples fall short of 960 and 1024 reach it.
    EXPECT_TRUE(sync.IsUpdateDue());
    sync.Reset();
    sync.AddSamples(512);
    EXPECT_FALSE(sync.IsUpdateDue());
    sync.AddSamples(512);
    EXPECT_TRUE(sync.IsUpdateDue());
    sync.SetSampleRate(44100.0);
    // Changing either rate recomputes the period, here 44100 / 50; a zero refresh rate gives
    // period 0.
    EXPECT_EQ(sync.GetPeriod(), 882);
    sync.SetRefreshRate(0.0);
    EXPECT_EQ(sync.GetPeriod(), 0);
    // Two additions of the largest int would overflow a plain sum, so the count must stop at that
    // maximum.
    sync.AddSamples(2147483647);
    sync.AddSamples(2147483647);
    EXPECT_EQ(sync.GetElapsed(), 2147483647) << "saturates";
}

TEST(AudioInitInfo, EqualityAndDefaults)
{
    AudioInitInfo a;
    // The default of -1 stays distinct from zero connected inputs.
    EXPECT_EQ(a.connectedInputsCount, -1);
    EXPECT_EQ(a.inputBussesCount, 0);
    AudioInitInfo b = a;
    EXPECT_EQ(a, b);
    // Changing one field alone must break equality, so the comparison has to include it.
    b.outputBussesCount = 2;
    EXPECT_NE(a, b);
}

} // namespace
