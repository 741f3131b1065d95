#pragma once

// The extra output buses a process describes to the host: each a named run of consecutive
// output channels in one stem format, with one flag byte per channel. The list owns its
// descriptions; indices are 0-based.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/protools/FicTypes.h"

class CAOSInfo
{
public:
    static constexpr std::size_t kMaxName = 255;

    // No bus: kind -1, first channel -1, stem format -100, no channels.
    CAOSInfo();
    // Throws CDAEError -7401 for a stem format outside 0..10. The name is cut to 255 characters.
    CAOSInfo(SInt32 stemFormat, SInt32 firstChannel, const char* name, SInt32 kind);
    virtual ~CAOSInfo();

    const SFicPlugInStemInfo& GetBusRecord() const { return m_record; }
    SInt32 GetChannelCount() const { return m_channelCount; }
    // 1 for a negative position. Callers pass positions below the channel count.
    UInt8 GetChannelFlag(SInt32 position) const;
    // Nothing for a negative position; stores 1 for any non-zero flag.
    void SetChannelFlag(SInt32 position, UInt8 flag);

private:
    SFicPlugInStemInfo m_record{};
    SInt32 m_channelCount = 0;
    std::unique_ptr<UInt8[]> m_flags;
};

class CAOSInfoList
{
public:
    // Takes the description; throws CDAEError -7053 for null.
    void Add(CAOSInfo* info);
    SInt32 GetCount() const { return static_cast<SInt32>(m_infos.size()); }
    SInt32 GetTotalChannelCount() const { return m_totalChannels; }
    bool IsValidIndex(SInt32 index) const { return index >= 0 && index < GetCount(); }
    // Throws CDAEError -7103 for an invalid index.
    CAOSInfo* GetInfoAt(SInt32 index) const;
    // Writes nothing for an invalid index; a bus of any kind but 0 is reported as kind 1.
    void CopyInfo(SInt32 index, SFicPlugInStemInfo* record) const;
    bool ContainsChannel(SInt32 channel) const;
    // Both outs -1 first; the first description holding the channel gives its index and the
    // channel's position in it.
    bool FindChannel(SInt32 channel, SInt32* index, SInt32* position) const;
    // 1 when no description holds the channel.
    UInt8 GetChannelFlagOfChannel(SInt32 channel) const;
    void SetChannelFlagOfChannel(SInt32 channel, UInt8 flag);

private:
    std::vector<std::unique_ptr<CAOSInfo>> m_infos;
    SInt32 m_totalChannels = 0;
};
