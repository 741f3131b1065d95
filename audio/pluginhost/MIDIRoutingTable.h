#pragma once

// Which MIDI port feeds which slot and which slot feeds which port, on which channel: the value of
// one custom property of the product, read by its MIDI distribution on every block. A connection
// joins a source end and a destination end, each a kind (kMIDIPort or kPluginSlot) and an index,
// with a channel: 0 lets every channel through, 1 to 16 only that one.
//
// The list is kept in ascending order. AddConnection also keeps, between the same two ends, either
// one all-channels connection or connections on distinct single channels; a stored table is only
// put back in order.
//
// Stored as "connections" { "cCount", "c0" { "sourceType", "sourceIndex", "destinationType",
// "destinationIndex", "channel" }, "c1" ... }. A stored count below 0 or above kMaxMIDIConnections
// is refused: the read answers false and changes nothing.
//
// Threads: no lock. A table that is a property's value is never changed; it is read on the audio
// thread and copied on the user-interface thread.

#include "audio/pluginhost/HostingLimits.h"
#include "core/TypeInfo.h"
#include "datamodel/DynamicPropertyValue.h"

#include <cstdint>
#include <list>

namespace Velto::Audio::PluginHost
{

class CMIDIRoutingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    enum EEndType : std::int32_t
    {
        kMIDIPort = 0,
        kPluginSlot = 1,
    };

    class MIDIConnection : public virtual Serialization::ISerializable
    {
    public:
        MIDIConnection() = default;
        MIDIConnection(std::int32_t sourceType_, std::int32_t sourceIndex_, std::int32_t destinationType_,
                       std::int32_t destinationIndex_, std::int32_t channel_)
            : sourceType(sourceType_), sourceIndex(sourceIndex_), destinationType(destinationType_),
              destinationIndex(destinationIndex_), channel(channel_)
        {
        }
        MIDIConnection(const MIDIConnection& other)
            : ISerialize(), IDeSerialize(), ISerializable(), sourceType(other.sourceType),
              sourceIndex(other.sourceIndex), destinationType(other.destinationType),
              destinationIndex(other.destinationIndex), channel(other.channel)
        {
        }
        MIDIConnection& operator=(const MIDIConnection& other);
        ~MIDIConnection() override = default;

        // The five ints; true when all were written.
        bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
        // Each value found is kept; true when all five were found (or the stream is incremental).
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

        bool operator==(const MIDIConnection& other) const;
        bool operator!=(const MIDIConnection& other) const { return !(*this == other); }
        // Lexicographic over the five fields, as signed integers.
        bool operator<(const MIDIConnection& other) const;
        // The same two ends, whatever the channel.
        bool HasSameEnds(const MIDIConnection& other) const;
        // Each end field of the pattern is -1 or equal, and the pattern's channel is 0 or equal.
        bool Matches(const MIDIConnection& pattern) const;

        std::int32_t sourceType = -1;
        std::int32_t sourceIndex = -1;
        std::int32_t destinationType = -1;
        std::int32_t destinationIndex = -1;
        std::int32_t channel = 0;
    };

    using Connections = std::list<MIDIConnection>;

    CMIDIRoutingTable() = default;
    CMIDIRoutingTable(const CMIDIRoutingTable& other);
    CMIDIRoutingTable& operator=(const CMIDIRoutingTable& other);
    ~CMIDIRoutingTable() override = default;

    // The table for its own class id only; null for any other id.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    IDynamicPropertyValue* Clone() const override { return new CMIDIRoutingTable(*this); }
    // Another table with the same connections in the same order.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override;
    // True only when every write succeeded.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Keeps what it read when it fails part-way and sorts in any case; a refused count changes
    // nothing.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // False, nothing changed, for a negative field or a connection already present. A single
    // channel replaces the all-channels connection between the same ends; channel 0 replaces every
    // connection between them.
    bool AddConnection(const MIDIConnection& connection);
    // Removes every connection that matches the pattern; true when one was removed.
    bool RemoveConnections(const MIDIConnection& pattern);

    // In ascending order; read directly.
    Connections connections;
};

} // namespace Velto::Audio::PluginHost

VELTO_TYPE_INFO(Velto::Audio::PluginHost::CMIDIRoutingTable, "CMIDIRoutingTable",
                "{8AEA2701-2745-4DF5-A676-A38410DC2723}")
