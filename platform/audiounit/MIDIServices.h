#pragma once

// Stand-in for the CoreMIDI packet records that Audio Units send MIDI out with. Packets are packed
// at 4 bytes, as on the Mac; a packet's bytes follow its length, and the next packet starts at the
// next 4-byte boundary after them (MIDIPacketNext).

#include <cstddef>

#include "platform/carbon/MacTypes.h"

extern "C"
{

    typedef UInt64 MIDITimeStamp;

#pragma pack(push, 4)
    struct MIDIPacket
    {
        MIDITimeStamp timeStamp;
        UInt16 length;
        Byte data[256];
    };

    struct MIDIPacketList
    {
        UInt32 numPackets;
        MIDIPacket packet[1];
    };
#pragma pack(pop)

    // The packet after `pkt`.
    MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt);
    // Starts an empty list in a buffer; answers its first packet.
    MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist);
    // Adds a packet of `nData` bytes after `curPacket` in a list of `listSize` bytes; the new
    // packet, or null when it does not fit (or nData is above 256).
    MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, std::size_t listSize, MIDIPacket* curPacket,
                                  MIDITimeStamp time, std::size_t nData, const Byte* data);

} // extern "C"

static_assert(sizeof(MIDIPacket) == 268 && offsetof(MIDIPacket, data) == 10);
static_assert(offsetof(MIDIPacketList, packet) == 4);
