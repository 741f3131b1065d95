#pragma once

// Our declarations of the host's direct MIDI client interface, as far as the plug-in library uses
// it: the 16-byte MIDI packet, the host's packet buffer descriptors, the interface object the host
// writes into a registered client's record, and its table of operations.
//
// The interface is versioned 1 to 7. A host of a given version offers the operations up to that
// version; a client never calls an operation beyond the version it registered with (the comment
// of each entry gives the version from which it is called). Every operation takes the interface
// object first. Registration results are 16-bit codes in a 32-bit word; the transport entries'
// results carry nothing.

#include <cstdint>

#include "platform/carbon/MacTypes.h"

// One MIDI event: at most 4 bytes, its time in samples from the start of the block.
struct SFicMIDIPacket
{
    SInt32 fTimeStamp;
    SInt32 fLength; // bytes used of fBytes, at most 4
    UInt8 fBytes[4];
    SInt32 fReserved; // 0
};
static_assert(sizeof(SFicMIDIPacket) == 16, "a MIDI packet is 16 bytes");

inline constexpr SInt32 kFicMIDIPacketMaxBytes = 4;

// A packet buffer: how many packets it holds now and where the first is.
struct SFicMIDIBufferDescriptor
{
    SInt32 fCount;
    SFicMIDIPacket* fPackets;
};

// Descriptor tables hold entry 1 + node index for the per-index nodes (0-15); the input table also
// has entry 17 for the any-channel buffered node. Entry 0 is not used.
inline constexpr SInt32 kFicMIDINodeSlots = 16;
inline constexpr SInt32 kFicMIDIAnyChannelDescriptor = 17;

// Direct delivery: the host calls this with the message kind (0: to one node, 1: to all), a data
// word, the client record given at registration and the node index (255: the any-channel node).
typedef void (*FicMIDIDirectDispatchProc)(UInt8 kind, std::intptr_t data, void* clientRecord,
                                          SInt32 nodeIndex);
inline constexpr SInt32 kFicMIDIAnyChannelNodeIndex = 255;

struct SFicMIDIInterface;

// The operation table, in entry order (entry number and the lowest version at which it is called).
struct SFicMIDIOperations
{
    // 0-5, any version: node registration (buffered input, buffered input with a size value,
    // direct delivery, and the same three for the any-channel node).
    SInt32 (*fRegisterInput)(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                             SFicMIDIPacket* buffer);
    SInt32 (*fRegisterInputWithSize)(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                     SInt32 size, SFicMIDIPacket* buffer);
    SInt32 (*fRegisterDirectInput)(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                   SInt32 deliveryMode, FicMIDIDirectDispatchProc dispatcher);
    SInt32 (*fRegisterAnyChannelInput)(SFicMIDIInterface* self, SInt32 word);
    SInt32 (*fRegisterAnyChannelInputWithSize)(SFicMIDIInterface* self, SInt32 word, SInt32 size,
                                               SFicMIDIPacket* buffer);
    SInt32 (*fRegisterAnyChannelDirectInput)(SFicMIDIInterface* self, SInt32 word, SInt32 deliveryMode,
                                             FicMIDIDirectDispatchProc dispatcher);
    SInt32 (*fUnregisterInput)(SFicMIDIInterface* self, SInt32 index);                       // 6, version 1
    SInt32 (*fUnregisterDirectInput)(SFicMIDIInterface* self, SInt32 index);                 // 7, version 1
    SInt32 (*fPrepareInput)(SFicMIDIInterface* self, SInt32 a, SInt32 b);                    // 8, version 1
    SInt32 (*fRenameInput)(SFicMIDIInterface* self, SInt32 index, const char* text);         // 9, version 2
    SInt32 (*fGetTempo)(SFicMIDIInterface* self, double* tempo);                             // 10, version 2
    SInt32 (*fGetMeter)(SFicMIDIInterface* self, SInt32* numerator, SInt32* denominator);    // 11, version 2
    SInt32 (*fGetPlayState)(SFicMIDIInterface* self, UInt8* playing);                        // 12, version 2
    SInt32 (*fSetNodeValue)(SFicMIDIInterface* self, SInt32 index, SInt32 value);            // 13, version 2
    SInt32 (*fEnableInput)(SFicMIDIInterface* self, SInt32 index, UInt8 enabled);            // 14, version 3
    SInt32 (*fEnableDirectInput)(SFicMIDIInterface* self, SInt32 index, UInt8 enabled);      // 15, version 3
    SInt32 (*fGetTickPosition)(SFicMIDIInterface* self, SInt64* ticks);                      // 16, version 4
    SInt32 (*fGetLoop)(SFicMIDIInterface* self, UInt8* enabled, SInt64* start, SInt64* end); // 17, version 4
    SInt32 (*fRenameDirectInput)(SFicMIDIInterface* self, SInt32 index, const char* text);   // 18, version 6
    void* fReserved19;
    void* fReserved20;
    SInt32 (*fGetStoppedSamplePosition)(SFicMIDIInterface* self, SInt64* position); // 21, version 7
    SInt32 (*fGetPlayingSamplePosition)(SFicMIDIInterface* self, SInt64* position); // 22, version 7
    SInt32 (*fEntry23)(SFicMIDIInterface* self, SInt32 a, SInt32 b, SInt32 c);      // 23, version 7
    SInt32 (*fRegisterOutput)(SFicMIDIInterface* self, SInt32 index, const char* name, SInt16 word,
                              SInt32 capacity);                                       // 24, version 7
    SInt32 (*fUnregisterOutput)(SFicMIDIInterface* self, SInt32 index);               // 25, version 7
    SInt32 (*fRenameOutput)(SFicMIDIInterface* self, SInt32 index, const char* text); // 26, version 7
    // 27, version 7: bar, beat and ticks within the beat at a sample position.
    SInt32 (*fGetBarInfo)(SFicMIDIInterface* self, SInt32* bar, SInt32* beat, SInt64* ticks,
                          SInt64 samplePosition);
};

// What the host writes into the first word of a registered client's record.
struct SFicMIDIInterface
{
    const SFicMIDIOperations* fOperations;
    SFicMIDIBufferDescriptor* fInputBuffers;  // 18 entries
    SFicMIDIBufferDescriptor* fOutputBuffers; // 17 entries
};

// The host's resolution of its tick positions.
inline constexpr SInt64 kFicMIDITicksPerQuarterNote = 960000;
