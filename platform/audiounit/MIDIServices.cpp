/*
 * Lays MIDI packets of varying length one after another in a buffer the caller owns.
 * MIDIPacketListInit empties the list, each MIDIPacketListAdd writes one packet and answers it as
 * the place to continue from, and MIDIPacketNext finds the boundary between two packets.
 */
#include <cstring>

#include "platform/audiounit/MIDIServices.h"

extern "C"
{

    MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt)
    {
        const auto* end = reinterpret_cast<const Byte*>(pkt) + offsetof(MIDIPacket, data) + pkt->length;
        // Rounds up to a multiple of 4: a packet at address 4 with 3 data bytes ends at 17, so the
        // next starts at 20.
        const auto address = (reinterpret_cast<std::uintptr_t>(end) + 3) & ~std::uintptr_t{3};
        return reinterpret_cast<MIDIPacket*>(address);
    }

    MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist)
    {
        pktlist->numPackets = 0;
        return &pktlist->packet[0];
    }

    MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, std::size_t listSize, MIDIPacket* curPacket,
                                  MIDITimeStamp time, std::size_t nData, const Byte* data)
    {
        if (nData > 256 || (data == nullptr && nData > 0))
        {
            return nullptr;
        }
        // The first packet goes into curPacket itself; later ones go behind it, so curPacket must
        // be the last packet added.
        MIDIPacket* packet = pktlist->numPackets == 0 ? curPacket : MIDIPacketNext(curPacket);
        const auto* listEnd = reinterpret_cast<const Byte*>(pktlist) + listSize;
        const auto* packetEnd = reinterpret_cast<const Byte*>(packet) + offsetof(MIDIPacket, data) + nData;
        // Checked before the first write, so a packet that does not fit leaves the list as it was.
        if (packetEnd > listEnd)
        {
            return nullptr;
        }
        packet->timeStamp = time;
        packet->length = static_cast<UInt16>(nData);
        if (nData > 0)
        {
            std::memcpy(packet->data, data, nData);
        }
        ++pktlist->numPackets;
        return packet;
    }

} // extern "C"
