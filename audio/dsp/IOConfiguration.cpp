#include "audio/dsp/IOConfiguration.h"

namespace Velto::Audio::DSP
{

namespace
{

// Resizes the target to the source's count (keeping its first elements) and assigns each element.
template <class Collection>
void CopyList(Collection& target, const Collection& source)
{
    const int count = source.GetVector().GetCount();
    target.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        target.GetVector()[i] = source.GetVector()[i];
}

} // namespace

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

} // namespace Velto::Audio::DSP
