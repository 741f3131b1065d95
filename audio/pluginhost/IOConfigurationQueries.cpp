/*
 * Answers questions about a processor's I/O configurations and picks the one closest to a request.
 * The small helpers settle missing bus lists and indexes out of range, and the public functions
 * apply them to the input or the output side. The search returns a list index in which -1 stands
 * for the process information itself, and GetIOConfigurationOrSelf turns that index back into a
 * configuration. ApplyBestIOConfiguration chains the two and writes the outcome into the set-up.
 */
#include "audio/pluginhost/IOConfigurationQueries.h"

#include "audio/dsp/ProcessData.h"

#include <algorithm>
#include <cstdlib>

namespace Velto::Audio::PluginHost
{

namespace
{

using DSP::IBusInfo;
using DSP::IIOConfiguration;
using DSP::IProcessInfo;
using Buses = Containers::IVector<IBusInfo>;

int BussesCount(const Buses& buses, int channels)
{
    const int count = buses.GetCount();
    if (count > 0)
        return count;
    return channels > 0 ? 1 : 0;
}

// An existing bus reports its own channels. Without a bus list, 6 channels all belong to bus 0,
// and bus 1 has 0.
int BusChannels(const Buses& buses, int channels, int bus)
{
    if (bus >= 0 && bus < buses.GetCount())
        return buses.GetAt(bus).GetChannelCount();
    return bus == 0 ? channels : 0;
}

// The pointer leads into the configuration's own list, so the caller must not delete it or keep it
// longer than that list.
const IBusInfo* Bus(const Buses& buses, int bus)
{
    return bus >= 0 && bus < buses.GetCount() ? &buses.GetAt(bus) : nullptr;
}

int InputsOf(const IIOConfiguration& configuration)
{
    return configuration.GetInputs().GetCount();
}

int OutputsOf(const IIOConfiguration& configuration)
{
    return configuration.GetOutputs().GetCount();
}

// The largest value of f over the process information's own configuration and its list.
template <class F> int MaxOver(const IProcessInfo& info, F f)
{
    // Starting from the process information itself gives an empty list a result as well.
    int best = f(static_cast<const IIOConfiguration&>(info));
    const Containers::IVector<IIOConfiguration>& list = info.GetConfigurations();
    for (int i = 0; i < list.GetCount(); ++i)
        best = std::max(best, f(list.GetAt(i)));
    return best;
}

} // namespace

int GetInputBussesCount(const IIOConfiguration& configuration)
{
    return BussesCount(configuration.GetInputBuses(), InputsOf(configuration));
}

int GetOutputBussesCount(const IIOConfiguration& configuration)
{
    return BussesCount(configuration.GetOutputBuses(), OutputsOf(configuration));
}

int GetInputBusChannels(const IIOConfiguration& configuration, int bus)
{
    return BusChannels(configuration.GetInputBuses(), InputsOf(configuration), bus);
}

int GetOutputBusChannels(const IIOConfiguration& configuration, int bus)
{
    return BusChannels(configuration.GetOutputBuses(), OutputsOf(configuration), bus);
}

const IBusInfo* GetInputBus(const IIOConfiguration& configuration, int bus)
{
    return Bus(configuration.GetInputBuses(), bus);
}

const IBusInfo* GetOutputBus(const IIOConfiguration& configuration, int bus)
{
    return Bus(configuration.GetOutputBuses(), bus);
}

int GetMaxInputBusChannels(const IProcessInfo& info, int bus)
{
    return MaxOver(info, [bus](const IIOConfiguration& c) { return GetInputBusChannels(c, bus); });
}

int GetMaxOutputBusChannels(const IProcessInfo& info, int bus)
{
    return MaxOver(info, [bus](const IIOConfiguration& c) { return GetOutputBusChannels(c, bus); });
}

// Reads the list directly instead of calling GetInputBussesCount, which would turn a missing bus
// list into 1 when there are channels.
int GetMaxInputBussesCount(const IProcessInfo& info)
{
    return MaxOver(info, [](const IIOConfiguration& c) { return c.GetInputBuses().GetCount(); });
}

int GetMaxOutputBussesCount(const IProcessInfo& info)
{
    return MaxOver(info, [](const IIOConfiguration& c) { return c.GetOutputBuses().GetCount(); });
}

int GetIOConfigurationsCount(const IProcessInfo& info)
{
    const int count = info.GetConfigurations().GetCount();
    return count > 0 ? count : 1;
}

const IIOConfiguration& GetIOConfigurationAt(const IProcessInfo& info, int index)
{
    return GetIOConfigurationOrSelf(info, index);
}

// Turns a position counted by GetIOConfigurationsCount into a list index. An empty list still
// counts one configuration, and its position 0 becomes -1, which GetIOConfigurationOrSelf resolves
// to the process information.
int GetIOConfigurationListIndex(const IProcessInfo& info, int index)
{
    if (index == 0 && info.GetConfigurations().GetCount() == 0)
        return -1;
    return index;
}

const IIOConfiguration& GetCurrentIOConfiguration(const IProcessInfo& info)
{
    return GetIOConfigurationOrSelf(info, info.GetDefaultConfigurationIndex());
}

const IIOConfiguration& GetIOConfigurationOrSelf(const IProcessInfo& info, int index)
{
    const Containers::IVector<IIOConfiguration>& list = info.GetConfigurations();
    if (index >= 0 && index < list.GetCount())
        return list.GetAt(index);
    return info;
}

int FindBestIOConfiguration(const IProcessInfo& info, int inputs, int outputs, int inputBusses,
                            int outputBusses)
{
    const Containers::IVector<IIOConfiguration>& list = info.GetConfigurations();
    if (list.GetCount() == 0)
        return -1;
    const int a = inputs < 0 ? InputsOf(info) : inputs;
    const int b = outputs < 0 ? OutputsOf(info) : outputs;
    const int c = inputBusses;
    const int d = outputBusses;

    // The search starts from a surplus that no configuration within the process information's own
    // counts can exceed. With 8 in and 8 out there and 2 and 2 requested, it starts at 10 + 10 =
    // 20, while an 8-in, 8-out entry is only 6 + 6 = 12 away and is taken.
    int bestIn = InputsOf(info) + a;
    int bestOut = OutputsOf(info) + b;
    int bestInB = GetInputBussesCount(info) + c;
    int bestOutB = GetOutputBussesCount(info) + d;
    int result = -1;

    for (int i = 0; i < list.GetCount(); ++i)
    {
        const IIOConfiguration& x = list.GetAt(i);
        const int inB = GetInputBussesCount(x);
        const int outB = GetOutputBussesCount(x);
        const int dOutB = d == 0 ? 0 : outB - d;
        const int xIn = InputsOf(x);
        const int xOut = OutputsOf(x);
        // An exact match needs equal channel counts and, where a bus count was asked for, an equal
        // bus count. The first such entry wins.
        if (xIn == a && xOut == b && dOutB == 0 && (c == 0 || inB == c))
            return i;
        const int dIn = xIn - a;
        const int dOut = xOut - b;
        // Too few channels on either side rules an entry out, however close it is, so the channel
        // distances kept below are never negative.
        if (dIn < 0 || dOut < 0)
            continue;
        // Bus differences keep their sign, since a negative one means too few buses; a count of 0
        // asks for nothing and gives 0.
        const int dInB = c != 0 ? inB - c : 0;

        const int distance = dIn + dOut;
        const int bestDistance = std::abs(bestIn) + std::abs(bestOut);
        bool take = distance < bestDistance;
        if (!take && distance == bestDistance)
        {
            // Fewer buses than asked for never wins over enough buses.
            const bool inputBusesFit = c == 0 || dInB >= 0 || bestInB < 0;
            // If the best entry so far has two output buses too many (+2), an equally distant
            // entry with one too few (-1) is rejected here, although 1 is less than 2.
            const bool outputBusesFit = dOutB >= 0 || bestOutB < 0;
            take = inputBusesFit && outputBusesFit &&
                   std::abs(dInB) + std::abs(dOutB) < std::abs(bestInB) + std::abs(bestOutB);
        }
        if (take)
        {
            // All four differences are replaced together, because the next tie is judged against
            // the buses of the same entry.
            bestIn = dIn;
            bestOut = dOut;
            bestInB = dInB;
            bestOutB = dOutB;
            result = i;
        }
    }
    return result;
}

void ApplyBestIOConfiguration(const IProcessInfo& info, DSP::CProcessSetup& setup)
{
    // The two zeros state no bus preference. If 10 inputs are requested and the largest
    // configuration has 8, the index is -1, the process information is chosen and the count drops
    // to 8.
    const int index = FindBestIOConfiguration(info, setup.inputChannelCount, setup.outputChannelCount, 0, 0);
    const IIOConfiguration& chosen = GetIOConfigurationOrSelf(info, index);
    // Counts are only ever lowered: a request for 2 inputs served by a 4-input configuration stays
    // at 2.
    setup.inputChannelCount = std::min(setup.inputChannelCount, InputsOf(chosen));
    setup.outputChannelCount = std::min(setup.outputChannelCount, OutputsOf(chosen));
    setup.ioConfigurationIndex = index;
}

} // namespace Velto::Audio::PluginHost
