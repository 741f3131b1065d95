/*
 * Builds the tables of input and output layouts that the four chain filters offer. The instrument
 * and side-chain tables describe named buses: WithOutputBuses and WithInputBuses add up the
 * channel counts, and LayOut gives the buses consecutive channel ranges. The standalone table
 * passes plain counts with a label instead. MakeInfo wraps a finished table, and each
 * GetProcessInfo keeps the result in a function-local static, so later calls return the same
 * object. No layout may exceed the channel counts that the filter's constructor passes to
 * CTessellar.
 */
#include "product/TessellarVariants.h"

#include "audio/dsp/BusInfo.h"
#include "audio/dsp/ProcessInfo.h"

#include <cstdio>
#include <vector>

namespace PluginsFilters
{

namespace
{

using Velto::Audio::DSP::CBusInfo;
using Velto::Audio::DSP::CIOConfiguration;
using Velto::Audio::DSP::CProcessInfo;

struct CBusSpec
{
    const char* name;
    int channels;
};

// Buses laid out one after the other from channel 0.
std::vector<CBusInfo> LayOut(const std::vector<CBusSpec>& specs)
{
    std::vector<CBusInfo> buses;
    int first = 0;
    for (const CBusSpec& spec : specs)
    {
        // Widths 2, 2 and 1 start at channels 0, 2 and 4. The ranges leave no gap, so their end
        // equals the total the callers add up.
        buses.emplace_back(spec.name, first, spec.channels);
        first += spec.channels;
    }
    return buses;
}

CIOConfiguration WithOutputBuses(int inputs, const std::vector<CBusSpec>& outputs)
{
    int outputCount = 0;
    for (const CBusSpec& spec : outputs)
        outputCount += spec.channels;
    const std::vector<CBusInfo> buses = LayOut(outputs);
    const CBusInfo input("Input", 0, inputs);
    return CIOConfiguration(inputs, outputCount, "", nullptr, nullptr, 1, static_cast<int>(buses.size()),
                            &input, buses.data());
}

CIOConfiguration WithInputBuses(const std::vector<CBusSpec>& inputs, int outputs)
{
    int inputCount = 0;
    for (const CBusSpec& spec : inputs)
        inputCount += spec.channels;
    const std::vector<CBusInfo> buses = LayOut(inputs);
    const CBusInfo output("Output", 0, outputs);
    return CIOConfiguration(inputCount, outputs, "", nullptr, nullptr, static_cast<int>(buses.size()), 1,
                            buses.data(), &output);
}

// "Main" with as many channels as inputs, then auxiliaries "TL Aux 1".. of the given widths.
CIOConfiguration MultiOut(int inputs, int mainChannels, const std::vector<int>& aux)
{
    static const char* const kAuxNames[] = {"TL Aux 1", "TL Aux 2", "TL Aux 3", "TL Aux 4",
                                            "TL Aux 5", "TL Aux 6", "TL Aux 7"};
    std::vector<CBusSpec> specs{{"Main", mainChannels}};
    // There are seven names, so further widths are dropped. They are dropped before the channels
    // are counted, which keeps the output total in step with the buses.
    for (size_t i = 0; i < aux.size() && i < 7; ++i)
        specs.push_back({kAuxNames[i], aux[i]});
    return WithOutputBuses(inputs, specs);
}

std::vector<CIOConfiguration> InstrumentTable(int rows)
{
    std::vector<CIOConfiguration> table;
    table.push_back(MultiOut(1, 1, std::vector<int>(7, 1)));
    for (int m = 2; m <= 8; ++m)
    {
        // The auxiliaries fill 16 channels with stereo pairs and a final mono bus when odd.
        std::vector<int> aux;
        // With m = 3, 13 channels are left: six pairs and one mono bus. With m = 2 the 14 left
        // make seven pairs, as many as MultiOut can name.
        int left = 16 - m;
        while (left >= 2)
        {
            aux.push_back(2);
            left -= 2;
        }
        if (left == 1)
            aux.push_back(1);
        table.push_back(MultiOut(m, m, aux));
    }
    table.push_back(WithOutputBuses(1, {{"Output", 2}}));
    for (int c = 1; c <= 8; ++c)
        table.push_back(WithOutputBuses(c, {{"Output", c}}));
    // The count is only compared, never used as a size: the rows above are always 1 + 7 + 1 + 8 =
    // 17. The two extra ones go last, so the first 17 keep their indices in both instrument
    // tables.
    if (rows > 17)
    {
        table.push_back(MultiOut(2, 2, std::vector<int>(7, 1)));
        table.push_back(MultiOut(2, 2, {2, 2, 2, 1, 1, 1, 1}));
    }
    return table;
}

std::vector<CIOConfiguration> SideChainTable()
{
    std::vector<CIOConfiguration> table;
    // Up to four channels the side chain is as wide as the main input, so m = 4 takes 8 inputs.
    // Above that it is mono, so m = 8 takes 9, the most this filter is built for.
    for (int m = 1; m <= 8; ++m)
        table.push_back(WithInputBuses({{"", m}, {"Side Chain", m <= 4 ? m : 1}}, m));
    table.push_back(WithInputBuses({{"Input", 1}}, 2));
    for (int c = 1; c <= 8; ++c)
        table.push_back(WithInputBuses({{"Input", c}}, c));
    return table;
}

std::vector<CIOConfiguration> StandaloneTable()
{
    std::vector<CIOConfiguration> table;
    table.emplace_back(1, 1, "Mono");
    table.emplace_back(2, 2, "Stereo");
    for (int c = 3; c <= 8; ++c)
        table.emplace_back(c, c, "Surround");
    table.emplace_back(1, 2, "M2S");
    table.emplace_back(1, 8, "Multi Out");
    for (int c = 2; c <= 8; ++c)
        table.emplace_back(c, 16, "Multi Out");
    table.emplace_back(2, 1, "SC Mono");
    table.emplace_back(4, 2, "SC Stereo");
    // Pairs of inputs and outputs. They follow the widths of SideChainTable: 3 and 4 outputs
    // double their inputs, 5 to 8 add one channel.
    const int sideChain[][2] = {{6, 3}, {8, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}};
    for (const auto& row : sideChain)
        table.emplace_back(row[0], row[1], "SC Srnd");
    table.emplace_back(16, 16, "Full I/O");
    return table;
}

CProcessInfo MakeInfo(const std::vector<CIOConfiguration>& table)
{
    CProcessInfo info(static_cast<int>(table.size()), table.data(), 1);
    info.SetName("Main");
    return info;
}

} // namespace

const Velto::Audio::DSP::IProcessInfo& CTessellarSynth::GetProcessInfo() const
{
    static const CProcessInfo info = MakeInfo(InstrumentTable(17));
    return info;
}

const Velto::Audio::DSP::IProcessInfo& CTessellarWithSideChain::GetProcessInfo() const
{
    static const CProcessInfo info = MakeInfo(SideChainTable());
    return info;
}

const Velto::Audio::DSP::IProcessInfo& CTessellarAUSynth::GetProcessInfo() const
{
    static const CProcessInfo info = MakeInfo(InstrumentTable(19));
    return info;
}

const Velto::Audio::DSP::IProcessInfo& CTessellarStandalone::GetProcessInfo() const
{
    static const CProcessInfo info = MakeInfo(StandaloneTable());
    return info;
}

} // namespace PluginsFilters
