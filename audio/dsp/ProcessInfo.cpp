/*
 * Builds and copies a processor's main I/O configuration, held in the base class, together with
 * its list of supported configurations. The constructors either take the main configuration from
 * the caller or derive its channel counts from the list. Derivation reads the stored list, so the
 * list has to be filled first, and the derived values do not follow later changes to it. Copies
 * carry the base part, the list and the default index separately.
 */
#include "audio/dsp/ProcessInfo.h"

#include <algorithm>

namespace Velto::Audio::DSP
{

namespace
{

// Starts from 0, so an empty list gives no channels.
int MaxInputs(const CProcessInfo::Configurations& list)
{
    int result = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        result = std::max(result, list.GetAt(i).GetInputs().GetCount());
    return result;
}

int MaxOutputs(const CProcessInfo::Configurations& list)
{
    int result = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        result = std::max(result, list.GetAt(i).GetOutputs().GetCount());
    return result;
}

// Running choice for one direction. Buses decide first, channels only break a tie, and the strict
// comparisons keep the earlier entry when both are equal. Buses/channels of 1/2, 2/4, 2/6, 2/6
// move index through 0, 1, 2 and leave it at 2.
struct CBest
{
    int index = -1;
    int buses = 0;
    int channels = 0;

    void Consider(int i, int busCount, int channelCount)
    {
        if (busCount > buses || (busCount == buses && channelCount > channels))
        {
            index = i;
            buses = busCount;
            channels = channelCount;
        }
    }
};

void CopyBuses(CIOConfiguration::Buses& target, const Velto::Containers::IVector<IBusInfo>& source)
{
    target.GetVector().SetSize(source.GetCount(), true);
    for (int i = 0; i < source.GetCount(); ++i)
        target.GetVector()[i].CopyFrom(source.GetAt(i));
}

} // namespace

CProcessInfo::CProcessInfo() : CIOConfiguration(0, 0, nullptr) {}

CProcessInfo::CProcessInfo(int inputCount, int outputCount, const CInputInfo* inputInfos,
                           const COutputInfo* outputInfos)
    : CIOConfiguration(inputCount, outputCount, "Main", inputInfos, outputInfos)
{
}

CProcessInfo::CProcessInfo(int inputCount, int outputCount, const CInputInfo* inputInfos,
                           const COutputInfo* outputInfos, int inputBusCount, int outputBusCount,
                           const CBusInfo* inputBuses, const CBusInfo* outputBuses)
    : CIOConfiguration(inputCount, outputCount, "Main", inputInfos, outputInfos, inputBusCount,
                       outputBusCount, inputBuses, outputBuses)
{
}

CProcessInfo::CProcessInfo(const IIOConfiguration& main, int count, const CIOConfiguration* configurations,
                           int defaultIndex)
    : CIOConfiguration(main), m_defaultConfigurationIndex(defaultIndex)
{
    SetConfigurations(count, configurations);
}

// The default index is stored as given, so it must be negative or a position in the list.
CProcessInfo::CProcessInfo(int count, const CIOConfiguration* configurations, int defaultIndex)
    : m_defaultConfigurationIndex(defaultIndex)
{
    SetName("Main");
    SetConfigurations(count, configurations);
    // Must come after SetConfigurations, since it takes the maxima of the stored list.
    SetMainChannelsFromConfigurations();
}

CProcessInfo::CProcessInfo(const IProcessInfo& other)
    : CIOConfiguration(static_cast<const IIOConfiguration&>(other)),
      m_defaultConfigurationIndex(other.GetDefaultConfigurationIndex())
{
    // The base copied only the main configuration; the list is read through the interface, so any
    // IProcessInfo implementation can be the source.
    const auto& list = other.GetConfigurations();
    m_configurations.GetVector().SetSize(list.GetCount(), true);
    for (int i = 0; i < list.GetCount(); ++i)
        m_configurations.GetVector()[i] = list.GetAt(i);
}

// The interfaces are virtual bases, which the most derived class initialises itself; the copied
// state comes from CIOConfiguration and the two members.
CProcessInfo::CProcessInfo(const CProcessInfo& other)
    : IConstObjectInfo(), IObjectInfo(), IIOConfiguration(), IProcessInfo(), CIOConfiguration(other),
      m_configurations(other.m_configurations), m_defaultConfigurationIndex(other.m_defaultConfigurationIndex)
{
}

CProcessInfo& CProcessInfo::operator=(const CProcessInfo& other)
{
    if (this == &other)
        return *this;
    CIOConfiguration::operator=(other);
    m_configurations.GetVector().SetSize(other.m_configurations.GetCount(), true);
    for (int i = 0; i < other.m_configurations.GetCount(); ++i)
        m_configurations.GetVector()[i] = other.m_configurations.GetVector()[i];
    m_defaultConfigurationIndex = other.m_defaultConfigurationIndex;
    return *this;
}

void CProcessInfo::SetConfigurations(int count, const CIOConfiguration* configurations)
{
    // A null array or a count of 0 or less gives an empty list, whatever the other argument says.
    const int n = configurations != nullptr && count > 0 ? count : 0;
    m_configurations.GetVector().SetSize(n, true);
    for (int i = 0; i < n; ++i)
        m_configurations.GetVector()[i] = configurations[i];
}

// The two maxima are independent: configurations of 2 in/8 out and 6 in/2 out give a main of 6
// in/8 out, which neither of them has.
void CProcessInfo::SetMainChannelsFromConfigurations()
{
    GetInputList().GetVector().SetSize(MaxInputs(m_configurations), true);
    GetOutputList().GetVector().SetSize(MaxOutputs(m_configurations), true);
}

// No constructor here calls this, so an owner that wants main buses calls it once the list is
// filled. Inputs and outputs may come from different configurations.
void CProcessInfo::SetMainBusesFromConfigurations()
{
    CBest inputs;
    CBest outputs;
    for (int i = 0; i < m_configurations.GetCount(); ++i)
    {
        const IIOConfiguration& c = m_configurations.GetAt(i);
        inputs.Consider(i, c.GetInputBuses().GetCount(), c.GetInputs().GetCount());
        outputs.Consider(i, c.GetOutputBuses().GetCount(), c.GetOutputs().GetCount());
    }
    if (outputs.index >= 0)
        CopyBuses(GetOutputBusList(), m_configurations.GetAt(outputs.index).GetOutputBuses());
    if (inputs.index >= 0)
        CopyBuses(GetInputBusList(), m_configurations.GetAt(inputs.index).GetInputBuses());
}

} // namespace Velto::Audio::DSP
