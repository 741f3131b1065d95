/*
 * Copies a bus description either from another CBusInfo or through the IBusInfo getters;
 * assignment takes the same path as CopyFrom.
 */
#include "audio/dsp/BusInfo.h"

namespace Velto::Audio::DSP
{

CBusInfo::CBusInfo(const char* name, int firstChannel, int channelCount, const char* comment)
    : CObjectInfo(name, comment), m_firstChannel(firstChannel), m_channelCount(channelCount)
{
}

CBusInfo::CBusInfo(const CBusInfo& other)
    : IConstObjectInfo(), IObjectInfo(), IBusInfo(), CObjectInfo(other), m_firstChannel(other.m_firstChannel),
      m_channelCount(other.m_channelCount)
{
}

CBusInfo& CBusInfo::operator=(const CBusInfo& other)
{
    if (this != &other)
        CopyFrom(static_cast<const IBusInfo&>(other));
    return *this;
}

void CBusInfo::CopyFrom(const IBusInfo& other)
{
    // The base part notifies its change here, so a listener that reads the channel values during
    // that call still sees the old ones.
    CObjectInfo::CopyFrom(static_cast<const Velto::DataModel::IConstObjectInfo&>(other));
    m_firstChannel = other.GetFirstChannel();
    m_channelCount = other.GetChannelCount();
}

} // namespace Velto::Audio::DSP
