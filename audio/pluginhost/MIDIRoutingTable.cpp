/*
 * Keeps the list of MIDI connections, edits it by exact value or by pattern, and stores and
 * restores it. Saving passes from the table through CConnectionsWriter to each connection; loading
 * takes the same path through CConnectionsReader, which reuses the elements already present. The
 * list is sorted after each addition and each accepted load, so equal sets of connections compare
 * equal whatever order they were added in. AddConnection also keeps an all-channels connection and
 * single-channel ones from standing side by side between the same ends.
 */
#include "audio/pluginhost/MIDIRoutingTable.h"

#include "audio/pluginhost/ListKeys.h"
#include "core/ObjectsFactory.h"

#include <cstring>
#include <tuple>

namespace Velto::Audio::PluginHost
{

namespace
{

using DataModel::Objects::IDynamicPropertyValue;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

constexpr const char* kConnectionsKey = "connections";
constexpr const char* kConnectionKeyPrefix = "c";

bool IsRoutingTableId(const char* id)
{
    return id != nullptr && std::strcmp(id, Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId) == 0;
}

// Writes the count first and then the elements under consecutive keys, which the reader rebuilds
// from the count. It only refers to the list, so it must not outlive it.
class CConnectionsWriter : public virtual Serialization::ISerialize
{
public:
    explicit CConnectionsWriter(const CMIDIRoutingTable::Connections& connections)
        : m_connections(connections)
    {
    }

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteInt(Detail::MakeCountKey(kConnectionKeyPrefix).GetString(),
                                  static_cast<std::int32_t>(m_connections.size()));
        int i = 0;
        // The write stands before "&& ok", so later connections are still written after one has
        // failed.
        for (const CMIDIRoutingTable::MIDIConnection& connection : m_connections)
            ok = stream.WriteObject(Detail::MakeItemKey(kConnectionKeyPrefix, i++).GetString(), connection) &&
                 ok;
        return ok;
    }

private:
    const CMIDIRoutingTable::Connections& m_connections;
};

// Reads into the existing list instead of a fresh one, so that an incremental stream can update
// what is there. With 3 connections present and a count of 5, c0 to c2 are read in place and c3
// and c4 are appended; with a count of 2, the third is erased.
class CConnectionsReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CConnectionsReader(CMIDIRoutingTable::Connections& connections) : m_connections(connections) {}

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        std::int32_t count = 0;
        const bool hasCount = stream.ReadInt(Detail::MakeCountKey(kConnectionKeyPrefix).GetString(), count);
        if (hasCount)
        {
            // Damaged or hostile: the list is not touched.
            if (count < 0 || count > kMaxMIDIConnections)
            {
                m_refused = true;
                return false;
            }
        }
        else if (incremental)
        {
            // An incremental stream may leave the count out; the present size then makes the loop
            // visit each existing element without adding or erasing.
            count = static_cast<std::int32_t>(m_connections.size());
        }
        else
        {
            return false;
        }

        bool ok = hasCount;
        auto position = m_connections.begin();
        for (int i = 0; i < count; ++i)
        {
            const Core::CCharString key = Detail::MakeItemKey(kConnectionKeyPrefix, i);
            if (position != m_connections.end())
            {
                ok = stream.ReadObject(key.GetString(), *position) && ok;
                ++position;
                continue;
            }
            CMIDIRoutingTable::MIDIConnection added;
            ok = stream.ReadObject(key.GetString(), added) && ok;
            // A gap would renumber the connections that follow: append only while every read held.
            if (ok || incremental)
                m_connections.push_back(added);
        }
        // What remains lies beyond the stored count; erase returns the next position, so the loop
        // runs to the end.
        while (position != m_connections.end())
            position = m_connections.erase(position);
        return ok || incremental;
    }

    bool IsRefused() const { return m_refused; }

private:
    CMIDIRoutingTable::Connections& m_connections;
    // Tells a refused count apart from an ordinary failed read, which an incremental load
    // tolerates.
    bool m_refused = false;
};

// One field order serves both equality and sorting. The channel comes last, so connections between
// the same ends sort next to each other, channel 0 before channel 5. The tuple holds references,
// so it must not outlive the connection.
auto Fields(const CMIDIRoutingTable::MIDIConnection& c)
{
    return std::tie(c.sourceType, c.sourceIndex, c.destinationType, c.destinationIndex, c.channel);
}

} // namespace

CMIDIRoutingTable::MIDIConnection& CMIDIRoutingTable::MIDIConnection::operator=(const MIDIConnection& other)
{
    sourceType = other.sourceType;
    sourceIndex = other.sourceIndex;
    destinationType = other.destinationType;
    destinationIndex = other.destinationIndex;
    channel = other.channel;
    return *this;
}

bool CMIDIRoutingTable::MIDIConnection::SerializeTo(IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("sourceType", sourceType);
    ok = stream.WriteInt("sourceIndex", sourceIndex) && ok;
    ok = stream.WriteInt("destinationType", destinationType) && ok;
    ok = stream.WriteInt("destinationIndex", destinationIndex) && ok;
    ok = stream.WriteInt("channel", channel) && ok;
    return ok;
}

// Each field is tried even after another has failed. Missing fields make the result false only
// when the stream is not incremental.
bool CMIDIRoutingTable::MIDIConnection::DeSerializeFrom(const IReadDataStream& stream)
{
    bool ok = stream.ReadInt("sourceType", sourceType);
    ok = stream.ReadInt("sourceIndex", sourceIndex) && ok;
    ok = stream.ReadInt("destinationType", destinationType) && ok;
    ok = stream.ReadInt("destinationIndex", destinationIndex) && ok;
    ok = stream.ReadInt("channel", channel) && ok;
    return ok || stream.IsIncremental();
}

bool CMIDIRoutingTable::MIDIConnection::operator==(const MIDIConnection& other) const
{
    return Fields(*this) == Fields(other);
}

bool CMIDIRoutingTable::MIDIConnection::operator<(const MIDIConnection& other) const
{
    return Fields(*this) < Fields(other);
}

// Leaves the channel out, which lets AddConnection find the all-channels counterpart of a
// single-channel connection and the reverse.
bool CMIDIRoutingTable::MIDIConnection::HasSameEnds(const MIDIConnection& other) const
{
    return sourceType == other.sourceType && sourceIndex == other.sourceIndex &&
           destinationType == other.destinationType && destinationIndex == other.destinationIndex;
}

// The argument is the pattern: -1 fits any type or index, and channel 0 fits any channel. A
// pattern with channel 5 does not match a stored all-channels connection, whose channel is 0.
bool CMIDIRoutingTable::MIDIConnection::Matches(const MIDIConnection& pattern) const
{
    auto fits = [](std::int32_t wanted, std::int32_t value) { return wanted == -1 || wanted == value; };
    return fits(pattern.sourceType, sourceType) && fits(pattern.sourceIndex, sourceIndex) &&
           fits(pattern.destinationType, destinationType) &&
           fits(pattern.destinationIndex, destinationIndex) &&
           (pattern.channel == 0 || pattern.channel == channel);
}

CMIDIRoutingTable::CMIDIRoutingTable(const CMIDIRoutingTable& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), connections(other.connections)
{
}

CMIDIRoutingTable& CMIDIRoutingTable::operator=(const CMIDIRoutingTable& other)
{
    connections = other.connections;
    return *this;
}

const void* CMIDIRoutingTable::GetInterface(const char* id) const
{
    return IsRoutingTableId(id) ? static_cast<const void*>(this) : nullptr;
}

void* CMIDIRoutingTable::GetInterface(const char* id)
{
    return IsRoutingTableId(id) ? static_cast<void*>(this) : nullptr;
}

bool CMIDIRoutingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    // GetInterface gives out a pointer to this very class as void*, so casting back to the same
    // class is valid. A value of another type gives null and counts as unequal.
    const auto* table = static_cast<const CMIDIRoutingTable*>(
        other.GetInterface(Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId));
    return table != nullptr && table->connections == connections;
}

const char* CMIDIRoutingTable::GetTypeId() const
{
    return Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId;
}

bool CMIDIRoutingTable::SerializeTo(IWriteDataStream& stream) const
{
    return stream.WriteObject(kConnectionsKey, CConnectionsWriter(connections));
}

bool CMIDIRoutingTable::DeSerializeFrom(const IReadDataStream& stream)
{
    CConnectionsReader reader(connections);
    const bool read = stream.ReadObject(kConnectionsKey, reader);
    // A refused count fails the load even for an incremental stream, which the last line would
    // otherwise report as success.
    if (reader.IsRefused())
        return false;
    // Elements were overwritten in place, so their order may no longer hold, even after a partial
    // read.
    connections.sort();
    return read || stream.IsIncremental();
}

bool CMIDIRoutingTable::AddConnection(const MIDIConnection& connection)
{
    // Negative values are kept out of the table because -1 is the wildcard in Matches.
    if (connection.sourceType < 0 || connection.sourceIndex < 0 || connection.destinationType < 0 ||
        connection.destinationIndex < 0 || connection.channel < 0)
        return false;
    // An exact duplicate changes nothing and returns false. An argument that refers to an element
    // of this list also ends here, before any erase could invalidate it.
    for (const MIDIConnection& present : connections)
        if (present == connection)
            return false;
    // A single channel replaces the all-channels connection between the same ends: adding channel
    // 5 removes channel 0 but leaves channel 3 alone. The loop stops after the erase, which
    // invalidates its iterator.
    if (connection.channel != 0)
    {
        for (auto it = connections.begin(); it != connections.end(); ++it)
        {
            if (it->HasSameEnds(connection) && it->channel == 0)
            {
                connections.erase(it);
                break;
            }
        }
    }
    else
    {
        // All channels include each single one, so every connection between these ends gives way
        // to the new one.
        connections.remove_if([&](const MIDIConnection& present) { return present.HasSameEnds(connection); });
    }
    connections.push_back(connection);
    connections.sort();
    return true;
}

bool CMIDIRoutingTable::RemoveConnections(const MIDIConnection& pattern)
{
    // The sizes before and after show whether anything matched. Removal keeps the remaining order,
    // so no sort is needed.
    const std::size_t before = connections.size();
    connections.remove_if([&](const MIDIConnection& present) { return present.Matches(pattern); });
    return connections.size() != before;
}

} // namespace Velto::Audio::PluginHost

VELTO_REGISTER_FACTORY(Velto::Audio::PluginHost::CMIDIRoutingTable,
                       Velto::DataModel::Objects::IDynamicPropertyValue)
