/*
 * Describes extra output buses as runs of channels and answers questions about a channel by
 * finding the bus that holds it. CAOSInfo keeps the host's record and one flag per channel;
 * CAOSInfoList owns these descriptions and turns absolute channel numbers into a bus index and a
 * position through FindChannel, on which its channel flag methods rest. A channel outside each bus
 * reads as flag 1, whereas the flags of a new bus start at 0.
 */
#include "protools/library/process/AOSInfo.h"

#include <cstring>

#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"

CAOSInfo::CAOSInfo()
{
    m_record.fKind = -1;
    m_record.fFirstChannel = -1;
    m_record.fStemFormat = -100;
}

CAOSInfo::CAOSInfo(SInt32 stemFormat, SInt32 firstChannel, const char* name, SInt32 kind)
{
    m_record.fKind = kind;
    m_record.fFirstChannel = firstChannel;
    m_record.fStemFormat = stemFormat;
    if (name != nullptr)
    {
        // strncpy adds no terminator when it stops at the limit, so a long name relies on the
        // record having been zeroed.
        std::strncpy(m_record.fName, name, kMaxName);
    }
    m_channelCount = ChannelCountOfFormat(stemFormat);
    // The array is zero-filled, so each channel starts with flag 0.
    m_flags = std::make_unique<UInt8[]>(static_cast<std::size_t>(m_channelCount));
}

CAOSInfo::~CAOSInfo() = default;

UInt8 CAOSInfo::GetChannelFlag(SInt32 position) const
{
    if (position < 0)
    {
        return 1;
    }
    return position < m_channelCount ? m_flags[static_cast<std::size_t>(position)] : UInt8{1};
}

void CAOSInfo::SetChannelFlag(SInt32 position, UInt8 flag)
{
    if (position >= 0 && position < m_channelCount)
    {
        m_flags[static_cast<std::size_t>(position)] = flag != 0 ? 1 : 0;
    }
}

void CAOSInfoList::Add(CAOSInfo* info)
{
    ThrowIfNull(info);
    m_infos.emplace_back(info);
    // A running sum: a channel covered by two buses counts twice.
    m_totalChannels += info->GetChannelCount();
}

CAOSInfo* CAOSInfoList::GetInfoAt(SInt32 index) const
{
    if (!IsValidIndex(index))
    {
        throw CDAEError(kDAEErrInfoIndex);
    }
    return m_infos[static_cast<std::size_t>(index)].get();
}

void CAOSInfoList::CopyInfo(SInt32 index, SFicPlugInStemInfo* record) const
{
    if (!IsValidIndex(index))
    {
        return;
    }
    const SFicPlugInStemInfo& bus = m_infos[static_cast<std::size_t>(index)]->GetBusRecord();
    record->fKind = bus.fKind == 0 ? 0 : 1;
    // For kind 0 the remaining fields of the caller's record keep their old contents. A stored
    // kind of -1 is reported as 1 and copied in full.
    if (record->fKind == 1)
    {
        record->fFirstChannel = bus.fFirstChannel;
        record->fStemFormat = bus.fStemFormat;
        std::memcpy(record->fName, bus.fName, sizeof record->fName);
    }
}

bool CAOSInfoList::FindChannel(SInt32 channel, SInt32* index, SInt32* position) const
{
    *index = -1;
    *position = -1;
    for (std::size_t i = 0; i < m_infos.size(); ++i)
    {
        const CAOSInfo& info = *m_infos[i];
        const SInt32 first = info.GetBusRecord().fFirstChannel;
        // With first channel 8 and 6 channels, channel 10 matches at position 2, while channel 14
        // gives 6 and falls outside. Where buses overlap, the earlier one in the list wins.
        if (info.GetChannelCount() > 0 && channel >= first && channel - first < info.GetChannelCount())
        {
            *index = static_cast<SInt32>(i);
            *position = channel - first;
            return true;
        }
    }
    return false;
}

bool CAOSInfoList::ContainsChannel(SInt32 channel) const
{
    SInt32 index = -1;
    SInt32 position = -1;
    return FindChannel(channel, &index, &position);
}

UInt8 CAOSInfoList::GetChannelFlagOfChannel(SInt32 channel) const
{
    SInt32 index = -1;
    SInt32 position = -1;
    return FindChannel(channel, &index, &position)
               ? m_infos[static_cast<std::size_t>(index)]->GetChannelFlag(position)
               : UInt8{1};
}

void CAOSInfoList::SetChannelFlagOfChannel(SInt32 channel, UInt8 flag)
{
    SInt32 index = -1;
    SInt32 position = -1;
    // A channel that no bus holds is ignored without an error.
    if (FindChannel(channel, &index, &position))
    {
        m_infos[static_cast<std::size_t>(index)]->SetChannelFlag(position, flag);
    }
}
