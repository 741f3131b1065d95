/*
 * Finds out which bus layouts a hosted plug-in takes by offering it speaker arrangements and
 * reading its buses back after each one it accepts. DiscoverIOConfigurations lists the plug-in's
 * own layout, lets CSearch try the candidates, puts the first arrangements back and widens the
 * main configuration over the list. The configuration list in info and the vector sets grow
 * together, so one index gives a layout and the arrangements and active buses behind it. The
 * search changes the plug-in's state, and VST 3 takes arrangements only while the component is
 * inactive.
 */
#include "audio/vst3host/VST3IOConfigurations.h"

#include "audio/vst3host/VST3Text.h"

#include <algorithm>

namespace Velto::Audio::VST3Host
{

namespace
{

using Steinberg::Vst::BusInfo;
using Steinberg::Vst::SpeakerArrangement;

// The plug-in's answer for one audio bus, cut to the bounds. The default value, with no name and
// no channels, also stands for a bus that could not be read.
struct SBus
{
    Core::CCharString name;
    int channels = 0;
    bool defaultActive = false;
};

int ClampedBusCount(Steinberg::Vst::IComponent& component, Steinberg::Vst::MediaType type,
                    Steinberg::Vst::BusDirection direction)
{
    return std::clamp<int>(component.getBusCount(type, direction), 0, kMaxVST3Buses);
}

void ReadBuses(Steinberg::Vst::IComponent& component, Steinberg::Vst::BusDirection direction, int count,
               std::vector<SBus>& buses)
{
    buses.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b)
    {
        BusInfo info{};
        SBus& bus = buses[static_cast<std::size_t>(b)];
        if (component.getBusInfo(Steinberg::Vst::kAudio, direction, b, info) != Steinberg::kResultOk)
        {
            // buses is used again from one offer to the next, so a failed read has to wipe what
            // the previous one left.
            bus = SBus{};
            continue;
        }
        bus.name = UTF16ToUTF8(info.name, kString128Size);
        bus.channels = std::clamp<int>(info.channelCount, 0, kMaxVST3BusChannels);
        bus.defaultActive = (info.flags & BusInfo::kDefaultActive) != 0;
    }
}

// A configuration of the first `inputs` and `outputs` buses, laid out one after the other.
DSP::CIOConfiguration MakeConfiguration(const std::vector<SBus>& in, int inputs, const std::vector<SBus>& out,
                                        int outputs)
{
    std::vector<DSP::CBusInfo> inputBuses;
    std::vector<DSP::CBusInfo> outputBuses;
    // Channels run on from bus to bus: widths 2, 1 and 2 start at 0, 2 and 3. Outputs count from 0
    // again.
    int first = 0;
    for (int b = 0; b < inputs; ++b)
    {
        const SBus& bus = in[static_cast<std::size_t>(b)];
        inputBuses.emplace_back(bus.name.GetString(), first, bus.channels);
        first += bus.channels;
    }
    first = 0;
    for (int b = 0; b < outputs; ++b)
    {
        const SBus& bus = out[static_cast<std::size_t>(b)];
        outputBuses.emplace_back(bus.name.GetString(), first, bus.channels);
        first += bus.channels;
    }
    return DSP::CIOConfiguration(inputs, outputs, inputBuses.empty() ? nullptr : inputBuses.data(),
                                 outputBuses.empty() ? nullptr : outputBuses.data(), nullptr);
}

// Names are left out: layouts that differ by bus name alone count as the same.
bool SameBuses(const Containers::IVector<DSP::IBusInfo>& a, const Containers::IVector<DSP::IBusInfo>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
    {
        if (a.GetAt(i).GetFirstChannel() != b.GetAt(i).GetFirstChannel() ||
            a.GetAt(i).GetChannelCount() != b.GetAt(i).GetChannelCount())
            return false;
    }
    return true;
}

int TotalChannels(const Containers::IVector<DSP::IBusInfo>& buses)
{
    int total = 0;
    for (int i = 0; i < buses.GetCount(); ++i)
        total += buses.GetAt(i).GetChannelCount();
    return total;
}

// Tries the arrangements and keeps the list and m_sets in step. It holds references, so it must
// not outlive what it was made with.
class CSearch
{
public:
    CSearch(Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor,
            DSP::CProcessInfo& info, std::vector<CVST3ArrangementSet>& sets, int inputs, int outputs)
        : m_component(component), m_processor(processor), m_info(info), m_sets(sets), m_inputs(inputs),
          m_outputs(outputs)
    {
    }

    // Appends unless an equal configuration is listed; false once the list is full.
    bool Add(const DSP::CIOConfiguration& configuration, const CVST3ArrangementSet& set)
    {
        // The result tells whether there is room to go on, not whether something was added: a
        // duplicate answers true, while the entry that fills the last place is added and answers
        // false. The earlier of two equal layouts stays, with its set.
        auto& list = m_info.GetConfigurationList().GetVector();
        for (int i = 0; i < list.GetCount(); ++i)
        {
            if (SameLayout(list[i], configuration))
                return true;
        }
        if (list.GetCount() >= kMaxConfigurations)
            return false;
        const int count = list.GetCount();
        list.SetSize(count + 1, false);
        list[count] = configuration;
        m_sets.push_back(set);
        return list.GetCount() < kMaxConfigurations;
    }

    // Offers every candidate; stops at the bounds.
    void Run(int& calls)
    {
        const bool hasIn = m_inputs > 0;
        const bool hasOtherIn = m_inputs > 1;
        const bool hasOut = m_outputs > 0;
        const bool hasOtherOut = m_outputs > 1;
        // The buses fall into up to four roles (first input, other inputs, first output, other
        // outputs), each with a choice of eight. u numbers the combinations in base 8: four roles
        // make 4096, one input and one output bus 64.
        const int roles = int(hasIn) + int(hasOtherIn) + int(hasOut) + int(hasOtherOut);
        int candidates = 1;
        for (int r = 0; r < roles; ++r)
            candidates *= 8;
        // Digit positions of the roles (-1: the role does not exist).
        int position = 0;
        // Existing roles take the digits from the lowest up. Two inputs and one output get
        // positions 0, 1 and 2, and u = 83 (1 * 64 + 2 * 8 + 3) reads 3 for the first input, 2 for
        // the other and 1 for the output.
        const int firstInDigit = hasIn ? position++ : -1;
        const int otherInDigit = hasOtherIn ? position++ : -1;
        const int firstOutDigit = hasOut ? position++ : -1;
        const int otherOutDigit = hasOtherOut ? position++ : -1;

        std::vector<SpeakerArrangement> in(static_cast<std::size_t>(m_inputs));
        std::vector<SpeakerArrangement> out(static_cast<std::size_t>(m_outputs));
        std::vector<SBus> inBuses;
        std::vector<SBus> outBuses;

        for (int u = 0; u < candidates; ++u)
        {
            // w and o are the numbers of buses in use. They start at 1 where buses exist; where
            // there are none, the 0 lets the loop run once.
            for (int w = hasIn ? 1 : 0; w <= m_inputs; ++w)
            {
                for (int o = hasOut ? 1 : 0; o <= m_outputs; ++o)
                {
                    // A digit of a role with no used bus changes nothing in the offer: the same
                    // offer was made for the candidate with that digit 0.
                    if ((w <= 1 && Digit(u, otherInDigit) != 0) || (o <= 1 && Digit(u, otherOutDigit) != 0))
                        continue;
                    // Refused offers count too, so the bound limits the calls into the plug-in.
                    // When it is reached, the higher values of u stay untried.
                    if (calls >= kMaxArrangementCalls)
                        return;
                    // Buses from w on are offered empty, and those after the first share one
                    // choice: three inputs with w = 2 get first, other, 0.
                    for (int k = 0; k < m_inputs; ++k)
                        in[static_cast<std::size_t>(k)] =
                            k >= w ? 0
                                   : kCandidateArrangements[Digit(u, k == 0 ? firstInDigit : otherInDigit)];
                    for (int k = 0; k < m_outputs; ++k)
                        out[static_cast<std::size_t>(k)] =
                            k >= o ? 0
                                   : kCandidateArrangements[Digit(u, k == 0 ? firstOutDigit : otherOutDigit)];
                    ++calls;
                    if (m_processor.setBusArrangements(in.data(), m_inputs, out.data(), m_outputs) !=
                        Steinberg::kResultOk)
                        continue;
                    // Channel counts come from the plug-in's report after it accepted, not from
                    // the arrangements offered.
                    ReadBuses(m_component, Steinberg::Vst::kInput, m_inputs, inBuses);
                    ReadBuses(m_component, Steinberg::Vst::kOutput, m_outputs, outBuses);
                    if (!AddAccepted(in, out, inBuses, outBuses, w, o))
                        return;
                }
            }
        }
    }

private:
    static int Digit(int u, int position)
    {
        if (position < 0)
            return 0;
        // Drops the lower base 8 digits. A missing role has already answered 0, which the skip
        // test in Run relies on.
        for (int p = 0; p < position; ++p)
            u /= 8;
        return u % 8;
    }

    bool AddAccepted(const std::vector<SpeakerArrangement>& in, const std::vector<SpeakerArrangement>& out,
                     const std::vector<SBus>& inBuses, const std::vector<SBus>& outBuses, int w, int o)
    {
        CVST3ArrangementSet set;
        set.inputs = in;
        set.outputs = out;
        // One accepted offer yields an entry for each leading part of its buses: w = 2 and o = 2
        // give 1/1, 1/2, 2/1 and 2/2. The arrangements stay the same and the active flags differ.
        for (int i = w > 0 ? 1 : 0; i <= w; ++i)
        {
            for (int j = o > 0 ? 1 : 0; j <= o; ++j)
            {
                set.inputActive.assign(static_cast<std::size_t>(m_inputs), false);
                set.outputActive.assign(static_cast<std::size_t>(m_outputs), false);
                for (int k = 0; k < i; ++k)
                    set.inputActive[static_cast<std::size_t>(k)] = true;
                for (int k = 0; k < j; ++k)
                    set.outputActive[static_cast<std::size_t>(k)] = true;
                if (!Add(MakeConfiguration(inBuses, i, outBuses, j), set))
                    return false;
            }
        }
        return true;
    }

    Steinberg::Vst::IComponent& m_component;
    Steinberg::Vst::IAudioProcessor& m_processor;
    DSP::CProcessInfo& m_info;
    std::vector<CVST3ArrangementSet>& m_sets;
    int m_inputs;
    int m_outputs;
};

// The main configuration takes, per direction, the buses of the listed configuration with the most
// channels (more buses on a tie), and the largest channel counts of the list.
void WidenMainConfiguration(DSP::CProcessInfo& info)
{
    auto& list = info.GetConfigurationList().GetVector();
    // Inputs and outputs are chosen apart. With 2 in / 2 out, 6 in / 2 out and 2 in / 8 out
    // listed, the inputs come from the second entry and the outputs from the third. On a full tie
    // the earlier entry stays.
    int bestIn = -1;
    int bestOut = -1;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const DSP::CIOConfiguration& c = list[i];
        if (bestIn < 0)
            bestIn = bestOut = i;
        const DSP::CIOConfiguration& bi = list[bestIn];
        const int in = TotalChannels(c.GetInputBuses());
        const int inBest = TotalChannels(bi.GetInputBuses());
        if (in > inBest || (in == inBest && c.GetInputBuses().GetCount() > bi.GetInputBuses().GetCount()))
            bestIn = i;
        const DSP::CIOConfiguration& bo = list[bestOut];
        const int out = TotalChannels(c.GetOutputBuses());
        const int outBest = TotalChannels(bo.GetOutputBuses());
        if (out > outBest ||
            (out == outBest && c.GetOutputBuses().GetCount() > bo.GetOutputBuses().GetCount()))
            bestOut = i;
    }
    if (bestIn < 0)
        return;
    info.GetInputBusList() = list[bestIn].GetInputBusList();
    info.GetOutputBusList() = list[bestOut].GetOutputBusList();
    info.SetMainChannelsFromConfigurations();
    // Entry 0 is the plug-in's own layout, added before the search.
    info.SetDefaultConfigurationIndex(0);
}

} // namespace

// Each listed constant has exactly as many bits set as there are channels, one bit for one
// speaker. Positive counts without an entry take the lowest bits.
SpeakerArrangement GetArrangementForChannels(int channels)
{
    switch (channels)
    {
    case 0:
        return 0;
    case 1:
        return 0x80000;
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x107;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x13F;
    case 8:
        return 0xFF;
    case 9:
        return 0x2D037;
    case 10:
        return 0x2D03F;
    case 11:
        return 0x2D83F;
    case 12:
        return 0x2F83F;
    case 13:
        return 0x2FE37;
    case 14:
        return 0x2FE3F;
    case 24:
        return 0x7307FFFF;
    default:
        break;
    }
    // Shifting by a negative amount or by 64 and more is undefined, so such counts are answered
    // before the shift.
    if (channels < 0)
        return 0;
    // No arrangement names more than 64 speakers.
    if (channels >= 64)
        return ~SpeakerArrangement{0};
    // 16 channels give 0x10000 - 1 = 0xFFFF.
    return (SpeakerArrangement{1} << channels) - 1;
}

bool SameLayout(const DSP::IIOConfiguration& a, const DSP::IIOConfiguration& b)
{
    // Different arrangements with equal channel counts are one layout here, so Add keeps the first
    // and drops the others.
    return a.GetInputs().GetCount() == b.GetInputs().GetCount() &&
           a.GetOutputs().GetCount() == b.GetOutputs().GetCount() &&
           SameBuses(a.GetInputBuses(), b.GetInputBuses()) &&
           SameBuses(a.GetOutputBuses(), b.GetOutputBuses());
}

CVST3BusCounts DiscoverIOConfigurations(Steinberg::Vst::IComponent& component,
                                        Steinberg::Vst::IAudioProcessor& processor, DSP::CProcessInfo& info,
                                        std::vector<CVST3ArrangementSet>& sets, int& calls)
{
    calls = 0;
    CVST3BusCounts counts;
    counts.audioInputs = ClampedBusCount(component, Steinberg::Vst::kAudio, Steinberg::Vst::kInput);
    counts.audioOutputs = ClampedBusCount(component, Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
    counts.eventInputs = ClampedBusCount(component, Steinberg::Vst::kEvent, Steinberg::Vst::kInput);
    counts.eventOutputs = ClampedBusCount(component, Steinberg::Vst::kEvent, Steinberg::Vst::kOutput);
    sets.clear();
    info.GetConfigurationList().GetVector().SetSize(0, false);

    // Set 0: the plug-in's own arrangements and default-active buses.
    std::vector<SBus> inBuses;
    std::vector<SBus> outBuses;
    ReadBuses(component, Steinberg::Vst::kInput, counts.audioInputs, inBuses);
    ReadBuses(component, Steinberg::Vst::kOutput, counts.audioOutputs, outBuses);
    CVST3ArrangementSet own;
    int lastIn = -1;
    int lastOut = -1;
    for (int b = 0; b < counts.audioInputs; ++b)
    {
        SpeakerArrangement arrangement = 0;
        // Without an answer from the plug-in the arrangement is derived from the channel count, so
        // the restoring call has a value for this bus too.
        if (processor.getBusArrangement(Steinberg::Vst::kInput, b, arrangement) != Steinberg::kResultOk)
            arrangement = GetArrangementForChannels(inBuses[static_cast<std::size_t>(b)].channels);
        own.inputs.push_back(arrangement);
        own.inputActive.push_back(inBuses[static_cast<std::size_t>(b)].defaultActive);
        // The list entry reaches to the last default-active bus. With flags on, off, on it has
        // three buses, and own still marks the second as inactive; with none on it has no bus.
        if (inBuses[static_cast<std::size_t>(b)].defaultActive)
            lastIn = b;
    }
    for (int b = 0; b < counts.audioOutputs; ++b)
    {
        SpeakerArrangement arrangement = 0;
        if (processor.getBusArrangement(Steinberg::Vst::kOutput, b, arrangement) != Steinberg::kResultOk)
            arrangement = GetArrangementForChannels(outBuses[static_cast<std::size_t>(b)].channels);
        own.outputs.push_back(arrangement);
        own.outputActive.push_back(outBuses[static_cast<std::size_t>(b)].defaultActive);
        if (outBuses[static_cast<std::size_t>(b)].defaultActive)
            lastOut = b;
    }

    CSearch search(component, processor, info, sets, counts.audioInputs, counts.audioOutputs);
    // Added before the search so that it becomes entry 0; an equal layout found later is dropped.
    search.Add(MakeConfiguration(inBuses, lastIn + 1, outBuses, lastOut + 1), own);
    search.Run(calls);

    if (counts.audioInputs > 0 || counts.audioOutputs > 0)
    {
        // The search leaves the plug-in at the last offer it accepted, so its first arrangements
        // are set again, from copies because the call takes pointers to non-const data.
        std::vector<SpeakerArrangement> in = own.inputs;
        std::vector<SpeakerArrangement> out = own.outputs;
        processor.setBusArrangements(in.data(), counts.audioInputs, out.data(), counts.audioOutputs);
    }
    WidenMainConfiguration(info);
    return counts;
}

} // namespace Velto::Audio::VST3Host
