#pragma once

// A described audio bus: a group of consecutive channels (main input, side chain, auxiliary
// output) with its first channel and channel count.
//
// Threads: as CObjectInfo: changes are notified on the thread that makes them.

#include "core/ObjectInfo.h"

namespace Velto::Audio::DSP
{

class IBusInfo : public virtual Velto::DataModel::IConstObjectInfo
{
public:
    virtual int GetFirstChannel() const = 0;
    virtual int GetChannelCount() const = 0;
};

class CBusInfo : public Velto::DataModel::CObjectInfo, public virtual IBusInfo
{
public:
    // Empty name and comment, first channel 0, no channel.
    CBusInfo() = default;
    CBusInfo(const char* name, int firstChannel, int channelCount, const char* comment = nullptr);
    CBusInfo(const CBusInfo& other);
    // CopyFrom: listeners stay this bus's own.
    CBusInfo& operator=(const CBusInfo& other);
    ~CBusInfo() override = default;

    using CObjectInfo::CopyFrom;
    // Name and comment (one change notification), then the two values.
    virtual void CopyFrom(const IBusInfo& other);

    int GetFirstChannel() const override { return m_firstChannel; }
    int GetChannelCount() const override { return m_channelCount; }
    void SetFirstChannel(int firstChannel) { m_firstChannel = firstChannel; }
    void SetChannelCount(int channelCount) { m_channelCount = channelCount; }

private:
    int m_firstChannel = 0;
    int m_channelCount = 0;
};

} // namespace Velto::Audio::DSP
