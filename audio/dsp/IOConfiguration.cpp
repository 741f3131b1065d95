/*
 * Builds and copies the description of a filter's channels and buses, kept as four lists: input
 * and output channels, and input and output buses. The constructors fill the lists from counts and
 * optional arrays, then finish with AddDefaultBuses, which reads the finished lists and so has to
 * run last. Copies and assignments take the source's lists as they stand and add no default bus.
 * Inputs and outputs are handled independently throughout.
 */
#include "audio/dsp/IOConfiguration.h"

namespace Velto::Audio::DSP
{

namespace
{

// A negative count becomes 0, so a caller passing -1 gets an empty list instead of a negative
// size.
int NonNegative(int count)
{
    return count > 0 ? count : 0;
}

// Resizes the target to the source's count (keeping its first elements) and assigns each element.
template <class Collection> void CopyList(Collection& target, const Collection& source)
{
    const int count = source.GetVector().GetCount();
    target.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        target.GetVector()[i] = source.GetVector()[i];
}

// Channel descriptions of a direction: defaults, or name and comment of the given array.
template <class Collection, class Info> void SetChannels(Collection& channels, int count, const Info* infos)
{
    channels.GetVector().SetSize(NonNegative(count), true);
    // The null test sits in the loop condition, so without an array the entries are only sized. A
    // given array must hold at least `count` elements.
    for (int i = 0; infos != nullptr && i < channels.GetCount(); ++i)
    {
        channels.GetVector()[i].SetName(infos[i].GetName());
        channels.GetVector()[i].SetComment(infos[i].GetComment());
    }
}

// Bus list of a direction; given buses are copied and laid out one after the other. Answers the
// channels the laid-out buses cover (0 without an array).
int SetBuses(CIOConfiguration::Buses& buses, int count, const CBusInfo* infos)
{
    buses.GetVector().SetSize(NonNegative(count), true);
    if (infos == nullptr)
        return 0;
    int total = 0;
    for (int i = 0; i < buses.GetCount(); ++i)
    {
        CBusInfo& bus = buses.GetVector()[i];
        bus.CopyFrom(static_cast<const IBusInfo&>(infos[i]));
        // Replaces the first channel copied from the source, so buses are contiguous whatever the
        // array said. Buses of 2, 1 and 6 channels start at 0, 2 and 3, and the total returned is
        // 9.
        bus.SetFirstChannel(total);
        total += bus.GetChannelCount();
    }
    return total;
}

} // namespace

CIOConfiguration::CIOConfiguration(int inputCount, int outputCount, const char* name,
                                   const CInputInfo* inputInfos, const COutputInfo* outputInfos)
    : CObjectInfo(name, nullptr)
{
    SetChannels(m_inputs, inputCount, inputInfos);
    SetChannels(m_outputs, outputCount, outputInfos);
    AddDefaultBuses();
}

// The channel counts are derived from the buses. A direction without a bus array gets no channels
// here, though its bus list still takes the given count.
CIOConfiguration::CIOConfiguration(int inputBusCount, int outputBusCount, const CBusInfo* inputBuses,
                                   const CBusInfo* outputBuses, const char* name)
    : CObjectInfo(name, nullptr)
{
    const int inputs = SetBuses(m_inputBuses, inputBusCount, inputBuses);
    const int outputs = SetBuses(m_outputBuses, outputBusCount, outputBuses);
    // The typed null lets the template deduce its Info parameter, which a bare nullptr could not
    // do.
    if (inputBuses != nullptr)
        SetChannels(m_inputs, inputs, static_cast<const CInputInfo*>(nullptr));
    if (outputBuses != nullptr)
        SetChannels(m_outputs, outputs, static_cast<const COutputInfo*>(nullptr));
    AddDefaultBuses();
}

// Channel counts come from the caller here; the totals that SetBuses returns are not used.
CIOConfiguration::CIOConfiguration(int inputCount, int outputCount, const char* name,
                                   const CInputInfo* inputInfos, const COutputInfo* outputInfos,
                                   int inputBusCount, int outputBusCount, const CBusInfo* inputBuses,
                                   const CBusInfo* outputBuses)
    : CObjectInfo(name, nullptr)
{
    SetChannels(m_inputs, inputCount, inputInfos);
    SetChannels(m_outputs, outputCount, outputInfos);
    SetBuses(m_inputBuses, inputBusCount, inputBuses);
    SetBuses(m_outputBuses, outputBusCount, outputBuses);
    AddDefaultBuses();
}

CIOConfiguration::CIOConfiguration(const IIOConfiguration& other)
{
    CopyListsFrom(other);
    CopyTextsFrom(other);
}

CIOConfiguration::CIOConfiguration(const CIOConfiguration& other)
    : IConstObjectInfo(), IObjectInfo(), IIOConfiguration(), CObjectInfo(other), m_inputs(other.m_inputs),
      m_outputs(other.m_outputs), m_inputBuses(other.m_inputBuses), m_outputBuses(other.m_outputBuses)
{
}

CIOConfiguration& CIOConfiguration::operator=(const CIOConfiguration& other)
{
    if (this == &other)
        return *this;
    CObjectInfo::operator=(other);
    CopyList(m_inputs, other.m_inputs);
    CopyList(m_outputs, other.m_outputs);
    CopyList(m_inputBuses, other.m_inputBuses);
    CopyList(m_outputBuses, other.m_outputBuses);
    return *this;
}

// Accepts any implementation of the interface, so elements are read through its accessors instead
// of copying the lists directly.
CIOConfiguration& CIOConfiguration::operator=(const IIOConfiguration& other)
{
    if (this == &other)
        return *this;
    CObjectInfo::CopyFrom(other);
    CopyListsFrom(other);
    return *this;
}

// Each list is resized before its elements are copied, so entries beyond the source's count are
// dropped and every index written exists.
void CIOConfiguration::CopyListsFrom(const IIOConfiguration& other)
{
    const auto& inputs = other.GetInputs();
    m_inputs.GetVector().SetSize(inputs.GetCount(), true);
    for (int i = 0; i < inputs.GetCount(); ++i)
        m_inputs.GetVector()[i].CopyFrom(inputs.GetAt(i));
    const auto& outputs = other.GetOutputs();
    m_outputs.GetVector().SetSize(outputs.GetCount(), true);
    for (int i = 0; i < outputs.GetCount(); ++i)
        m_outputs.GetVector()[i].CopyFrom(outputs.GetAt(i));
    const auto& inputBuses = other.GetInputBuses();
    m_inputBuses.GetVector().SetSize(inputBuses.GetCount(), true);
    for (int i = 0; i < inputBuses.GetCount(); ++i)
        m_inputBuses.GetVector()[i].CopyFrom(inputBuses.GetAt(i));
    const auto& outputBuses = other.GetOutputBuses();
    m_outputBuses.GetVector().SetSize(outputBuses.GetCount(), true);
    for (int i = 0; i < outputBuses.GetCount(); ++i)
        m_outputBuses.GetVector()[i].CopyFrom(outputBuses.GetAt(i));
}

// A direction gets a default bus only if it has channels but no bus entry. With 2 inputs and no
// input buses, one bus named "Input" covers 2 channels from channel 0; with no channels the bus
// list stays empty.
void CIOConfiguration::AddDefaultBuses()
{
    if (m_inputBuses.GetCount() == 0 && m_inputs.GetCount() > 0)
    {
        m_inputBuses.GetVector().SetSize(1, true);
        m_inputBuses.GetVector()[0] = CBusInfo("Input", 0, m_inputs.GetCount());
    }
    if (m_outputBuses.GetCount() == 0 && m_outputs.GetCount() > 0)
    {
        m_outputBuses.GetVector().SetSize(1, true);
        m_outputBuses.GetVector()[0] = CBusInfo("Output", 0, m_outputs.GetCount());
    }
}

} // namespace Velto::Audio::DSP
