/*
 * Compares what the chain's filter classes publish about themselves with literal values: parameter
 * names and ranges, value texts, custom properties with the default MIDI routing, channel
 * configurations with their buses, and product data. Each test builds its own filters and only
 * reads their descriptions, so no audio is processed and the tests can run in any order. Expected
 * data sits in small row structs that a loop walks, with a trace naming the row or case where
 * several share the same checks. Indexes and channel offsets are written out as numbers, so
 * inserting a parameter or configuration in the middle of a table shifts the rows after it and
 * fails here.
 */
#include "ChainTestSupport.h"

#include "audio/dsp/BusInfo.h"
#include "audio/pluginhost/AutoAudioIOMapper.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "product/TessellarVariants.h"

#include <gtest/gtest.h>

#include <string>

namespace PluginsFilters::Tests
{
namespace
{

using namespace TessellarParams;
using DataModel::Objects::IConstParamInfo;

// Formats a value with the parameter's own converter. The converter hands back an array through
// the pointer reference and the caller has to free it with delete[], hence the copy into a string
// first. A pointer left null gives an empty string, and delete[] on null does nothing.
std::string Text(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText().ValueToText(value, text);
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

// One expected input parameter. The index is stored because the table samples the list instead of
// covering it in sequence.
struct ParamRow
{
    int index;
    const char* name;
    int type;
    double min;
    double max;
    double defaultValue;
    const char* unit;
};

TEST(TessellarDescriptions, InputParametersMatchTheTable)
{
    const CTessellarWithSideChain filter;
    const auto& infos = filter.GetInputParamInfos();
    // Asserted, not just expected, because the rows below index into the list.
    ASSERT_EQ(infos.GetCount(), kParamCount);
    // For each numbered run the first and last entries are listed, which pins its start and its
    // length: Power 1 to 8 take 7 to 14, and Control 01 to 40 take 39 to 78. Type 0 goes with the
    // 0 to 1 switches, 1 with the column and row counts, 2 with the percentages and gains.
    const ParamRow rows[] = {
        {0, "Columns", 1, 1, 8, 3, ""},           {1, "Rows", 1, 1, 8, 2, ""},
        {2, "Mix", 2, 0, 100, 100, "%"},          {3, "In Gain", 2, -40, 40, 0, "dB"},
        {4, "Out Gain", 2, -40, 40, 0, "dB"},     {5, "Level Meters", 0, 0, 1, 1, ""},
        {6, "Summing", 0, 0, 1, 0, ""},           {7, "Power 1", 0, 0, 1, 0, ""},
        {14, "Power 8", 0, 0, 1, 0, ""},          {15, "Pre Gain 1", 2, -40, 40, 0, "dB"},
        {22, "Pre Gain 8", 2, -40, 40, 0, "dB"},  {23, "Post Gain 1", 2, -40, 40, 0, "dB"},
        {30, "Post Gain 8", 2, -40, 40, 0, "dB"}, {31, "Flip Phase 1", 0, 0, 1, 0, ""},
        {38, "Flip Phase 8", 0, 0, 1, 0, ""},     {39, "Control 01", 2, 0, 100, 0, "%"},
        {48, "Control 10", 2, 0, 100, 0, "%"},    {78, "Control 40", 2, 0, 100, 0, "%"},
        {79, "Solo 1", 0, 0, 1, 0, ""},           {86, "Solo 8", 0, 0, 1, 0, ""},
    };
    for (const ParamRow& row : rows)
    {
        SCOPED_TRACE(row.index);
        const IConstParamInfo& info = infos.GetAt(row.index);
        EXPECT_STREQ(info.GetName(), row.name);
        EXPECT_EQ(info.GetType(), row.type);
        // Exact comparison of doubles works here because the limits and defaults are whole
        // numbers.
        EXPECT_EQ(info.GetMin(), row.min);
        EXPECT_EQ(info.GetMax(), row.max);
        EXPECT_EQ(info.GetDefault(), row.defaultValue);
        EXPECT_STREQ(info.GetUnit(), row.unit);
        EXPECT_STREQ(info.GetComment(), "");
    }
}

TEST(TessellarDescriptions, ValueTexts)
{
    const CTessellarSynth filter;
    const auto& infos = filter.GetInputParamInfos();
    // Decimals depend on the parameter: two with a sign for a gain, one for a control (12.34 gives
    // 12.3), none for Mix. The unit is not part of the text.
    EXPECT_EQ(Text(infos.GetAt(kInGain), 3.5), "+3.50");
    EXPECT_EQ(Text(infos.GetAt(kMix), 50.0), "50");
    EXPECT_EQ(Text(infos.GetAt(kSumming), 1.0), "Sum");
    EXPECT_EQ(Text(infos.GetAt(kSumming), 0.0), "Average");
    EXPECT_EQ(Text(infos.GetAt(kFirstPower), 1.0), "On");
    EXPECT_EQ(Text(infos.GetAt(kFirstControl), 12.34), "12.3");
    EXPECT_EQ(Text(infos.GetAt(kColumns), 3.0), "3");
}

// The meters come as level and hold pairs, inputs first, then outputs, then one closing entry
// without a name. The count is therefore 2 * (maxIn + maxOut) + 1: 8 inputs and 16 outputs give 2
// * 24 + 1 = 49.
TEST(TessellarDescriptions, MeterOutputsPerVariant)
{
    const struct
    {
        int maxIn;
        int maxOut;
        int count;
    } cases[] = {{8, 16, 49}, {9, 8, 35}, {16, 16, 65}};
    for (const auto& c : cases)
    {
        const CTessellar filter(c.maxIn, c.maxOut);
        const auto& infos = filter.GetOutputParamInfos();
        ASSERT_EQ(infos.GetCount(), c.count);
        EXPECT_EQ(filter.GetOutputParamValues().GetCount(), c.count);
        EXPECT_STREQ(infos.GetAt(0).GetName(), "In Level 1");
        EXPECT_STREQ(infos.GetAt(1).GetName(), "In Hold 1");
        // With 8 inputs the last input hold is at 15, the first output level at 16 and the last
        // output hold at 47, just before the closing entry at 48.
        EXPECT_STREQ(infos.GetAt(2 * c.maxIn - 1).GetName(), ("In Hold " + std::to_string(c.maxIn)).c_str());
        EXPECT_STREQ(infos.GetAt(2 * c.maxIn).GetName(), "Out Level 1");
        EXPECT_STREQ(infos.GetAt(c.count - 2).GetName(), ("Out Hold " + std::to_string(c.maxOut)).c_str());
        const IConstParamInfo& meter = infos.GetAt(2 * c.maxIn + 1);
        EXPECT_EQ(meter.GetMin(), -60.0);
        EXPECT_EQ(meter.GetMax(), 0.0);
        EXPECT_EQ(meter.GetDefault(), -60.0);
        EXPECT_STREQ(meter.GetUnit(), "dB");
        EXPECT_EQ(Text(meter, -6.0), "-6.00");
        // The closing entry is no meter: it has a maximum of 0 and starts at 0, not at the meters'
        // floor of -60, so the loop below stops one short of it.
        const IConstParamInfo& last = infos.GetAt(c.count - 1);
        EXPECT_STREQ(last.GetName(), "");
        EXPECT_EQ(last.GetMax(), 0.0);
        for (int i = 0; i < c.count - 1; ++i)
            EXPECT_EQ(filter.GetOutputParamValues().GetValue(i), -60.0);
        EXPECT_EQ(filter.GetOutputParamValues().GetValue(c.count - 1), 0.0);
    }
}

TEST(TessellarDescriptions, CustomPropertiesAndDefaultRouting)
{
    const CTessellarWithSideChain filter;
    const auto& infos = filter.GetInputCustomPropertyInfos();
    ASSERT_EQ(infos.GetCount(), kCustomPropertyCount);
    for (int i = 0; i < kSlotCount; ++i)
    {
        auto* factory = infos.GetAt(i).GetMetadataFactory();
        ASSERT_NE(factory, nullptr);
        // The object comes back as a void pointer, so it must be cast to the very type whose id
        // was asked for. The caller owns it and deletes it.
        void* object =
            factory->GetObject("AudioInitConfig", Runtime::TTypeInfo<DSP::IAudioInitConfig>::TypeId);
        ASSERT_NE(object, nullptr);
        delete static_cast<DSP::IAudioInitConfig*>(object);
    }
    EXPECT_EQ(infos.GetAt(kMappingTableProperty).GetMetadataFactory(), nullptr);
    const auto* table = static_cast<const PluginHost::CMIDIRoutingTable*>(
        infos.GetAt(kRoutingTableProperty)
            .GetDefaultValue()
            .GetInterface(Runtime::TTypeInfo<PluginHost::CMIDIRoutingTable>::TypeId));
    // The cast from an untyped pointer checks nothing, so a null answer for the type id has to
    // stop the test before the table is read.
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->connections.size(), 64u);
    // Connection n must feed slot n, so the order of the list is checked too. All 64 start at MIDI
    // port 0, which means that by default no slot's own MIDI output is routed anywhere.
    int slot = 0;
    for (const auto& c : table->connections)
    {
        EXPECT_EQ(c.sourceType, PluginHost::CMIDIRoutingTable::kMIDIPort);
        EXPECT_EQ(c.sourceIndex, 0);
        EXPECT_EQ(c.destinationType, PluginHost::CMIDIRoutingTable::kPluginSlot);
        EXPECT_EQ(c.destinationIndex, slot++);
        EXPECT_EQ(c.channel, 0);
    }
}

// ---- Variants -----------------------------------------------------------------------------------

struct VariantCase
{
    const char* name;
    // A plain function pointer, so that variants of different classes fit in one table.
    DSP::IFilter* (*make)();
    int configurations;
    int maxIn;
    int maxOut;
};

// Gives the variants' constructors one common signature. The caller owns the new filter.
template <class T> DSP::IFilter* Make()
{
    return new T();
}

TEST(TessellarVariants, ConfigurationCountsAndLargestChannels)
{
    const VariantCase cases[] = {
        {"synth", &Make<CTessellarSynth>, 17, 8, 16},
        {"side chain", &Make<CTessellarWithSideChain>, 17, 9, 8},
        {"AU synth", &Make<CTessellarAUSynth>, 19, 8, 16},
        {"standalone", &Make<CTessellarStandalone>, 26, 16, 16},
    };
    for (const VariantCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DSP::IFilter> filter(c.make());
        const DSP::IProcessInfo& info = filter->GetProcessInfo();
        // The channel counts of the process info itself are the largest found in any
        // configuration: the side chain variant has 9 inputs because of its 9 in, 8 out row.
        EXPECT_EQ(info.GetConfigurations().GetCount(), c.configurations);
        EXPECT_EQ(info.GetDefaultConfigurationIndex(), 1);
        EXPECT_STREQ(info.GetName(), "Main");
        EXPECT_EQ(info.GetInputs().GetCount(), c.maxIn);
        EXPECT_EQ(info.GetOutputs().GetCount(), c.maxOut);
        EXPECT_EQ(filter->GetOutputParamInfos().GetCount(), 2 * (c.maxIn + c.maxOut) + 1);
        // Same object on every call, and for a clone of the same class.
        EXPECT_EQ(&filter->GetProcessInfo(), &info);
        std::unique_ptr<DSP::IFilter> clone(filter->Clone());
        // typeid of the dereferenced pointers compares the dynamic types, so a clone that came
        // back as a base class would fail.
        EXPECT_EQ(typeid(*clone), typeid(*filter));
        EXPECT_EQ(&clone->GetProcessInfo(), &info);
    }
}

// One expected bus of one configuration. The first channel counts from 0 through all the channels
// of that direction, across its buses.
struct BusCase
{
    int row;
    bool output;
    int bus;
    const char* name;
    int first;
    int count;
};

// A failed ASSERT in here leaves only this helper; the calling test carries on after it.
void CheckBuses(const DSP::IProcessInfo& info, const BusCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const BusCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << c.row << " bus " << c.bus);
        const auto& config = info.GetConfigurations().GetAt(c.row);
        const auto& buses = c.output ? config.GetOutputBuses() : config.GetInputBuses();
        ASSERT_LT(c.bus, buses.GetCount());
        EXPECT_STREQ(buses.GetAt(c.bus).GetName(), c.name);
        EXPECT_EQ(buses.GetAt(c.bus).GetFirstChannel(), c.first);
        EXPECT_EQ(buses.GetAt(c.bus).GetChannelCount(), c.count);
    }
}

TEST(TessellarVariants, InstrumentTable)
{
    const CTessellarAUSynth filter;
    const DSP::IProcessInfo& info = filter.GetProcessInfo();
    // Inputs and outputs of each configuration, in table order.
    const int rows[][2] = {{1, 8},  {2, 16}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {7, 16},
                           {8, 16}, {1, 2},  {1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},
                           {6, 6},  {7, 7},  {8, 8},  {2, 9},  {2, 12}};
    // The main bus is as wide as the input, and the auxiliary buses share the outputs left. Row 7
    // has 8 inputs and 16 outputs: 8 channels remain, four pairs, so 5 buses.
    const int busCounts[] = {8, 8, 8, 7, 7, 6, 6, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 8};
    for (int r = 0; r < 19; ++r)
    {
        SCOPED_TRACE(r);
        const auto& config = info.GetConfigurations().GetAt(r);
        EXPECT_EQ(config.GetInputs().GetCount(), rows[r][0]);
        EXPECT_EQ(config.GetOutputs().GetCount(), rows[r][1]);
        EXPECT_STREQ(config.GetName(), "");
        ASSERT_EQ(config.GetInputBuses().GetCount(), 1);
        EXPECT_STREQ(config.GetInputBuses().GetAt(0).GetName(), "Input");
        EXPECT_EQ(config.GetOutputBuses().GetCount(), busCounts[r]);
    }
    // Bus 0 is the main one, so the number in an auxiliary name equals its bus index. Where the
    // channels do not fill seven pairs, pairs come first and single channels follow: in row 18, 12
    // outputs less 2 for the main bus leave 10, split into three pairs (channels 2 to 7) and four
    // singles from channel 8.
    const BusCase buses[] = {
        {2, true, 0, "Main", 0, 3},      {2, true, 7, "TL Aux 7", 15, 1}, {4, true, 6, "TL Aux 6", 15, 1},
        {7, true, 4, "TL Aux 4", 14, 2}, {8, true, 0, "Output", 0, 2},    {17, true, 7, "TL Aux 7", 8, 1},
        {18, true, 3, "TL Aux 3", 6, 2}, {18, true, 4, "TL Aux 4", 8, 1}, {0, true, 1, "TL Aux 1", 1, 1},
    };
    CheckBuses(info, buses, std::size(buses));
    // The instrument has the first 17 rows of the same table.
    const CTessellarSynth synth;
    EXPECT_EQ(synth.GetProcessInfo().GetConfigurations().GetAt(2).GetOutputBuses().GetAt(7).GetFirstChannel(),
              15);
}

TEST(TessellarVariants, SideChainTable)
{
    const CTessellarWithSideChain filter;
    const DSP::IProcessInfo& info = filter.GetProcessInfo();
    // The first eight rows carry a side chain. It is as wide as the output up to 4 channels (8
    // inputs for 4 outputs) and a single channel beyond that (6 inputs for 5 outputs).
    const int rows[][2] = {{2, 1}, {4, 2}, {6, 3}, {8, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {1, 2},
                           {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    for (int r = 0; r < 17; ++r)
    {
        SCOPED_TRACE(r);
        const auto& config = info.GetConfigurations().GetAt(r);
        EXPECT_EQ(config.GetInputs().GetCount(), rows[r][0]);
        EXPECT_EQ(config.GetOutputs().GetCount(), rows[r][1]);
        // Rows 0 to 7 split their inputs into a main bus and a side chain that starts right after
        // it; the later rows have one input bus.
        EXPECT_EQ(config.GetInputBuses().GetCount(), r < 8 ? 2 : 1);
        ASSERT_EQ(config.GetOutputBuses().GetCount(), 1);
        EXPECT_STREQ(config.GetOutputBuses().GetAt(0).GetName(), "Output");
    }
    const BusCase buses[] = {
        {4, false, 0, "", 0, 5},           {4, false, 1, "Side Chain", 5, 1},
        {1, false, 1, "Side Chain", 2, 2}, {3, false, 1, "Side Chain", 4, 4},
        {10, false, 0, "Input", 0, 2},
    };
    CheckBuses(info, buses, std::size(buses));
}

// The standalone variant lists the kinds of configuration one after another, and several rows
// share a name, so a row is identified by its index. Rows 9 and up repeat the instrument's channel
// counts, and rows 17 and up those of the side chain variant. The side chain channels get no bus
// of their own here: each sampled row has one input and one output bus.
TEST(TessellarVariants, StandaloneTable)
{
    const CTessellarStandalone filter;
    const auto& configs = filter.GetProcessInfo().GetConfigurations();
    const struct
    {
        int row;
        const char* name;
        int in;
        int out;
    } rows[] = {{0, "Mono", 1, 1},        {1, "Stereo", 2, 2},      {2, "Surround", 3, 3},
                {7, "Surround", 8, 8},    {8, "M2S", 1, 2},         {9, "Multi Out", 1, 8},
                {10, "Multi Out", 2, 16}, {16, "Multi Out", 8, 16}, {17, "SC Mono", 2, 1},
                {18, "SC Stereo", 4, 2},  {19, "SC Srnd", 6, 3},    {24, "SC Srnd", 9, 8},
                {25, "Full I/O", 16, 16}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.row);
        const auto& config = configs.GetAt(row.row);
        EXPECT_STREQ(config.GetName(), row.name);
        EXPECT_EQ(config.GetInputs().GetCount(), row.in);
        EXPECT_EQ(config.GetOutputs().GetCount(), row.out);
        EXPECT_EQ(config.GetInputBuses().GetCount(), 1);
        EXPECT_EQ(config.GetOutputBuses().GetCount(), 1);
    }
}

TEST(TessellarVariants, OwnProcessInfoAndProductInfo)
{
    const CTessellar filter(8, 8);
    const auto& info = filter.GetProcessInfo();
    // Built directly with 8 by 8 channels, the base class brings its own list of nine. The
    // assertion guards the reads of its last row, 1 in and 2 out.
    ASSERT_EQ(info.GetConfigurations().GetCount(), 9);
    EXPECT_EQ(info.GetDefaultConfigurationIndex(), 1);
    EXPECT_EQ(info.GetConfigurations().GetAt(8).GetInputs().GetCount(), 1);
    EXPECT_EQ(info.GetConfigurations().GetAt(8).GetOutputs().GetCount(), 2);
    const auto* product = filter.GetProductInfo();
    ASSERT_NE(product, nullptr);
    EXPECT_STREQ(product->GetName(), "Tarnwick's Tessellar");
    EXPECT_STREQ(product->GetVersion(), "1.7");
    EXPECT_EQ(product->GetCategory(), DSP::kCategoryUnclassified);
}

} // namespace
} // namespace PluginsFilters::Tests
