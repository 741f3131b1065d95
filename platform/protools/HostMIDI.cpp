/*
 * Plays the host's side of a MIDI service: a client registers under its record and gets a pointer
 * to an operation table plus input and output descriptor arrays. Its calls come back through that
 * table as static functions, and ClientOf turns the interface pointer into the client and checks
 * the version it registered with. The caller moves packets by client record, with FillNodeBuffer
 * for inputs and TakeOutputPackets for outputs, and reads back the logged calls. Tempo, meter and
 * position answers are computed from one transport shared by all clients. A client must be
 * registered before its nodes, and its interface pointer dies when it is unregistered.
 */
#include "platform/protools/HostMIDI.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ProToolsStandIn
{

namespace
{

// The any-channel descriptor is the highest input index, so this size covers it and the numbered
// nodes below it.
constexpr SInt32 kInputDescriptors = kFicMIDIAnyChannelDescriptor + 1;
// Node n uses entry n + 1, so one entry more than the number of slots is needed;
// OutputDescriptorOf never yields entry 0.
constexpr SInt32 kOutputDescriptors = kFicMIDINodeSlots + 1;

// The descriptor of a node index (0-15, or the any-channel index), -1 for none.
SInt32 InputDescriptorOf(SInt32 nodeIndex)
{
    // Tested before the range check, because the any-channel index has its own descriptor and does
    // not follow the 1 + nodeIndex rule.
    if (nodeIndex == kFicMIDIAnyChannelNodeIndex)
    {
        return kFicMIDIAnyChannelDescriptor;
    }
    // Node 0 lands on descriptor 1 and node 15 on descriptor 16; callers must test for -1 before
    // indexing.
    return nodeIndex >= 0 && nodeIndex < kFicMIDINodeSlots ? 1 + nodeIndex : -1;
}

// Same numbering as the inputs but without the any-channel node. Some input entries use it too,
// where only numbered nodes are accepted.
SInt32 OutputDescriptorOf(SInt32 nodeIndex)
{
    return nodeIndex >= 0 && nodeIndex < kFicMIDINodeSlots ? 1 + nodeIndex : -1;
}

// The point of a map (in order of `at`) in force at a position: the last one at or before it, the
// first one before the map starts, or null for an empty map.
template <class Point> const Point* PointAt(const std::vector<Point>& map, SInt64 position, SInt64 Point::*at)
{
    // The empty case must leave first: front() below needs an element.
    if (map.empty())
    {
        return nullptr;
    }
    // upper_bound finds the first point strictly after the position, so the one before it is in
    // force. With points at 0, 100 and 200, position 100 finds 200 and yields 100. Of several
    // points at the same place the last wins. The map must be sorted by the chosen field.
    const auto after = std::upper_bound(map.begin(), map.end(), position,
                                        [at](SInt64 p, const Point& point) { return p < point.*at; });
    return after == map.begin() ? &map.front() : &*(after - 1);
}

// Where the transport stands: the play position while it plays, else where it stopped.
SInt64 CurrentPosition(const SHostMIDITransport& transport)
{
    return transport.playing ? transport.playingPosition : transport.stoppedPosition;
}

// The tempo map's point in force at a sample position (the first one before it), or null
// without a map.
const SHostTempoPoint* TempoPointAt(const SHostMIDITransport& transport, SInt64 samplePosition)
{
    return PointAt(transport.tempoMap, samplePosition, &SHostTempoPoint::sample);
}

// Falls back to the transport's single tempo when TempoPointAt found no point, that is, when the
// tempo map is empty.
double TempoOf(const SHostMIDITransport& transport, const SHostTempoPoint* point)
{
    return point != nullptr ? point->tempo : transport.tempo;
}

// Ticks from the session start to a sample position, rounded down.
SInt64 TicksAt(const SHostMIDITransport& transport, SInt64 samplePosition)
{
    // Without a usable sample rate there is no time scale; this also keeps the division below from
    // dividing by zero.
    if (transport.sampleRate <= 0.0)
    {
        return 0;
    }
    const SHostTempoPoint* point = TempoPointAt(transport, samplePosition);
    // Without a map, counting starts at sample 0 and quarter 0 with the transport's tempo.
    const SInt64 start = point != nullptr ? point->sample : 0;
    // Only the stretch since the point is computed; the quarters up to it are taken from the
    // point, so a map must carry correct running totals. At 48000 samples a second and tempo 120,
    // 24000 samples past the point are 0.5 s, or 0.5 * 120 / 60 = 1 quarter. Before the first
    // point the difference is negative and the first tempo is extended backwards.
    const long double quarters = (point != nullptr ? point->quarters : 0.0L) +
                                 static_cast<long double>(samplePosition - start) / transport.sampleRate *
                                     TempoOf(transport, point) / 60.0L;
    // floor, not a plain cast, so that negative positions also round down rather than towards
    // zero.
    return static_cast<SInt64>(std::floor(quarters * kFicMIDITicksPerQuarterNote));
}

// The meter in force at a tick position: the map's point, or the transport's meter from the start.
SHostMeterPoint MeterAt(const SHostMIDITransport& transport, SInt64 ticks)
{
    const SHostMeterPoint* point = PointAt(transport.meterMap, ticks, &SHostMeterPoint::ticks);
    // Returned by value because the fallback is a temporary; its zero start and zero bar count
    // make GetBarInfo count from the session start.
    return point != nullptr ? *point : SHostMeterPoint{0, 0, transport.numerator, transport.denominator};
}

} // namespace

// The state of one registered client. The interface object holds raw pointers to the inputs and
// outputs arrays, so a client must not move in memory; m_clients holds it through a unique_ptr,
// which keeps its address fixed.
struct CHostMIDI::SClient
{
    CHostMIDI* host = nullptr;
    SInt32 version = 0;
    void* clientRecord = nullptr;
    // Owned through a raw pointer: UnregisterClient and the host's destructor delete it before the
    // client goes.
    SInterfaceObject* object = nullptr;
    // The packet buffers behind these belong to the plug-in, except when RegisterAnyChannelInput
    // points one at anyChannelStorage.
    SFicMIDIBufferDescriptor inputs[kInputDescriptors] = {};
    // In packets; FillNodeBuffer refuses to write more than this.
    SInt32 inputCapacity[kInputDescriptors] = {};
    bool inputRegistered[kInputDescriptors] = {};
    bool directRegistered[kInputDescriptors] = {};
    // Indexed by the node index itself, without the + 1 of the descriptors.
    SInt32 nodeValues[kFicMIDINodeSlots] = {};
    // Its data() is published in a descriptor, so it must not be resized while the any-channel
    // input is registered.
    std::vector<SFicMIDIPacket> anyChannelStorage;
    // A non-null packet pointer is the mark of a registered output; there is no separate flag.
    SFicMIDIBufferDescriptor outputs[kOutputDescriptors] = {};
    // Backs the output descriptors; the size of each vector is that output's capacity.
    std::vector<SFicMIDIPacket> outputStorage[kOutputDescriptors];
    // One per client, shared by its direct inputs: each direct registration overwrites it.
    FicMIDIDirectDispatchProc dispatcher = nullptr;
    std::vector<SHostMIDICall> calls;
};

// What the client's record points at: the interface words first, then the way back to the client.
struct CHostMIDI::SInterfaceObject
{
    // Must stay the first member: ClientOf casts the interface pointer straight back to this
    // object.
    SFicMIDIInterface iface;
    SClient* client;
};

// A position in this table is the entry number passed to Log and asked for in CallsOf, for example
// 9 for RenameInput and 24 for RegisterOutput. Reordering or dropping a row breaks both the
// plug-in's calls and the log, so the null rows hold their places.
const SFicMIDIOperations CHostMIDI::kOperations = {
    &CHostMIDI::RegisterInput,
    &CHostMIDI::RegisterInputWithSize,
    &CHostMIDI::RegisterDirectInput,
    &CHostMIDI::RegisterAnyChannelInput,
    &CHostMIDI::RegisterAnyChannelInputWithSize,
    &CHostMIDI::RegisterAnyChannelDirectInput,
    &CHostMIDI::UnregisterInput,
    &CHostMIDI::UnregisterDirectInput,
    &CHostMIDI::PrepareInput,
    &CHostMIDI::RenameInput,
    &CHostMIDI::GetTempo,
    &CHostMIDI::GetMeter,
    &CHostMIDI::GetPlayState,
    &CHostMIDI::SetNodeValue,
    &CHostMIDI::EnableInput,
    &CHostMIDI::EnableDirectInput,
    &CHostMIDI::GetTickPosition,
    &CHostMIDI::GetLoop,
    &CHostMIDI::RenameDirectInput,
    nullptr,
    nullptr,
    &CHostMIDI::GetStoppedSamplePosition,
    &CHostMIDI::GetPlayingSamplePosition,
    &CHostMIDI::Entry23,
    &CHostMIDI::RegisterOutput,
    &CHostMIDI::UnregisterOutput,
    &CHostMIDI::RenameOutput,
    &CHostMIDI::GetBarInfo,
};

CHostMIDI::CHostMIDI() = default;

// The clients free themselves with the map, but their interface objects are raw pointers and have
// to be deleted by hand.
CHostMIDI::~CHostMIDI()
{
    for (auto& [record, client] : m_clients)
    {
        delete client->object;
    }
}

// Creates a client and writes its interface pointer through record. The asked version and the
// identity are noted before the checks, so refused attempts are recorded too.
SInt16 CHostMIDI::RegisterClient(SInt32 version, void* record, const SFicPlugInSpec* identity,
                                 void* clientRecord)
{
    m_askedVersions.push_back(version);
    if (identity != nullptr)
    {
        m_identities.push_back(*identity);
    }
    if (record == nullptr)
    {
        return -50;
    }
    // Accepts versions from 1 to m_version, and one registration per client record; a second one
    // with the same record is refused.
    if (version < 1 || version > m_version || m_clients.count(clientRecord) != 0)
    {
        return kClientRefused;
    }
    // Reports success but writes nothing to record and creates no client, so a caller cannot take
    // 0 as proof that it has an interface.
    if (m_withholdInterface)
    {
        return 0;
    }
    // The interface words are read back from the object's address.
    static_assert(std::is_standard_layout_v<SInterfaceObject>);
    auto client = std::make_unique<SClient>();
    client->host = this;
    client->version = version;
    client->clientRecord = clientRecord;
    // The object gets the addresses of the client's own arrays, so descriptor changes made later
    // show through the interface without another call.
    client->object = new SInterfaceObject{{&kOperations, client->inputs, client->outputs}, client.get()};
    *static_cast<SFicMIDIInterface**>(record) = &client->object->iface;
    m_clients.emplace(clientRecord, std::move(client));
    return 0;
}

// Finds the client by comparing addresses, never reading through the given pointer, so an unknown
// or already withdrawn interface is simply refused.
SInt16 CHostMIDI::UnregisterClient(void* interface)
{
    if (m_refuseUnregistration)
    {
        return kClientRefused;
    }
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
    {
        if (&it->second->object->iface == interface)
        {
            // Deleted before the erase, since the only pointer to the object lives in the client.
            delete it->second->object;
            m_clients.erase(it);
            return 0;
        }
    }
    return kClientRefused;
}

CHostMIDI::SClient* CHostMIDI::FindByRecord(const void* clientRecord) const
{
    const auto found = m_clients.find(clientRecord);
    return found == m_clients.end() ? nullptr : found->second.get();
}

// The gate each entry passes first, directly or through AddInput: it finds the client and checks
// that its registered version is high enough for the entry. A version 1 client calling GetTempo,
// which needs 2, gets null here and is counted in m_outOfVersionCalls; a null interface is not
// counted.
CHostMIDI::SClient* CHostMIDI::ClientOf(SFicMIDIInterface* self, SInt32 version)
{
    if (self == nullptr)
    {
        return nullptr;
    }
    // Valid because the interface is the first member of a standard-layout object, so both share
    // one address.
    SClient* client = reinterpret_cast<SInterfaceObject*>(self)->client;
    if (client->version < version)
    {
        ++client->host->m_outOfVersionCalls;
        return nullptr;
    }
    return client;
}

// Appends to the client's own list, with null text stored as an empty string. The list may
// allocate as it grows, and the per-block queries bump m_blockCalls instead.
void CHostMIDI::Log(SClient* client, SInt32 entry, SInt32 index, const char* text, std::intptr_t value)
{
    client->calls.push_back({entry, index, text != nullptr ? text : "", value});
}

std::vector<SHostMIDICall> CHostMIDI::Calls(const void* clientRecord) const
{
    const SClient* client = FindByRecord(clientRecord);
    return client != nullptr ? client->calls : std::vector<SHostMIDICall>{};
}

// Filters a copy, so the client's log stays whole and keeps its order.
std::vector<SHostMIDICall> CHostMIDI::CallsOf(const void* clientRecord, SInt32 entry) const
{
    std::vector<SHostMIDICall> calls = Calls(clientRecord);
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [entry](const SHostMIDICall& call) { return call.entry != entry; }),
                calls.end());
    return calls;
}

// Replaces the content of a registered input buffer with the given packets. A list larger than the
// capacity is refused whole, with nothing copied; an empty list sets the count to 0.
SInt32 CHostMIDI::FillNodeBuffer(const void* clientRecord, SInt32 nodeIndex,
                                 const std::vector<SFicMIDIPacket>& packets)
{
    SClient* client = FindByRecord(clientRecord);
    const SInt32 at = InputDescriptorOf(nodeIndex);
    if (client == nullptr || at < 0 || !client->inputRegistered[at] ||
        client->inputs[at].fPackets == nullptr ||
        packets.size() > static_cast<std::size_t>(client->inputCapacity[at]))
    {
        return kRefused;
    }
    std::copy(packets.begin(), packets.end(), client->inputs[at].fPackets);
    client->inputs[at].fCount = static_cast<SInt32>(packets.size());
    return 0;
}

// Copies out what the plug-in wrote to an output and empties it, so a second call without new
// packets returns nothing.
std::vector<SFicMIDIPacket> CHostMIDI::TakeOutputPackets(const void* clientRecord, SInt32 nodeIndex)
{
    SClient* client = FindByRecord(clientRecord);
    const SInt32 at = OutputDescriptorOf(nodeIndex);
    if (client == nullptr || at < 0 || client->outputs[at].fPackets == nullptr)
    {
        return {};
    }
    SFicMIDIBufferDescriptor& descriptor = client->outputs[at];
    // The count lies in memory the plug-in writes, so it is limited to the storage before use:
    // with a capacity of 8, a count of 20 reads 8 packets and -3 reads none.
    const auto count = static_cast<std::size_t>(
        std::clamp<SInt32>(descriptor.fCount, 0, static_cast<SInt32>(client->outputStorage[at].size())));
    std::vector<SFicMIDIPacket> packets(descriptor.fPackets, descriptor.fPackets + count);
    descriptor.fCount = 0;
    return packets;
}

SInt32 CHostMIDI::InputCapacity(const void* clientRecord, SInt32 nodeIndex) const
{
    const SClient* client = FindByRecord(clientRecord);
    const SInt32 at = InputDescriptorOf(nodeIndex);
    return client == nullptr || at < 0 || !client->inputRegistered[at] ? 0 : client->inputCapacity[at];
}

SInt32 CHostMIDI::OutputCapacity(const void* clientRecord, SInt32 nodeIndex) const
{
    const SClient* client = FindByRecord(clientRecord);
    const SInt32 at = OutputDescriptorOf(nodeIndex);
    return client == nullptr || at < 0 ? 0 : static_cast<SInt32>(client->outputStorage[at].size());
}

// Stores the count unchecked, even beyond the capacity; TakeOutputPackets does the limiting.
void CHostMIDI::SetOutputCount(const void* clientRecord, SInt32 nodeIndex, SInt32 count)
{
    SClient* client = FindByRecord(clientRecord);
    const SInt32 at = OutputDescriptorOf(nodeIndex);
    if (client != nullptr && at >= 0)
    {
        client->outputs[at].fCount = count;
    }
}

SInt32 CHostMIDI::NodeValue(const void* clientRecord, SInt32 nodeIndex) const
{
    const SClient* client = FindByRecord(clientRecord);
    return client == nullptr || nodeIndex < 0 || nodeIndex >= kFicMIDINodeSlots
               ? 0
               : client->nodeValues[nodeIndex];
}

// Calls the plug-in's dispatcher synchronously with the record it registered under. The node index
// is handed over as it is, and without a dispatcher the call is refused.
SInt32 CHostMIDI::DeliverDirect(const void* clientRecord, UInt8 kind, std::intptr_t data, SInt32 nodeIndex)
{
    SClient* client = FindByRecord(clientRecord);
    if (client == nullptr || client->dispatcher == nullptr)
    {
        return kRefused;
    }
    client->dispatcher(kind, data, client->clientRecord, nodeIndex);
    return 0;
}

// --- the entries ----------------------------------------------------------------------------------

SInt32 CHostMIDI::RegisterInput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                SFicMIDIPacket* buffer)
{
    return AddInput(self, 0, index, name, word, kDefaultInputCapacity, buffer);
}

SInt32 CHostMIDI::RegisterInputWithSize(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                        SInt32 size, SFicMIDIPacket* buffer)
{
    return AddInput(self, 1, index, name, word, size, buffer);
}

// Shared by the entries that bring their own buffer; entry is the table position to log. The
// buffer is not copied, so the plug-in must keep it alive, with room for size packets, while the
// input is registered. A node already registered is refused, not replaced.
SInt32 CHostMIDI::AddInput(SFicMIDIInterface* self, SInt32 entry, SInt32 index, const char* name, SInt32 word,
                           SInt32 size, SFicMIDIPacket* buffer)
{
    SClient* client = ClientOf(self, 1);
    const SInt32 at = InputDescriptorOf(index);
    if (client == nullptr || at < 0 || buffer == nullptr || size <= 0 || client->inputRegistered[at])
    {
        return kRefused;
    }
    // The count starts at 0, so whatever the buffer held before is not taken for packets.
    client->inputs[at] = {0, buffer};
    client->inputCapacity[at] = size;
    client->inputRegistered[at] = true;
    // The any-channel node is logged as -1, matching RegisterAnyChannelInput, whichever entry
    // registered it.
    client->host->Log(client, entry, at == kFicMIDIAnyChannelDescriptor ? -1 : index, name, word);
    return 0;
}

SInt32 CHostMIDI::RegisterDirectInput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                      SInt32 mode, FicMIDIDirectDispatchProc dispatcher)
{
    SClient* client = ClientOf(self, 1);
    // The output mapping serves here as a range check: only numbered nodes pass, and the
    // any-channel node has its own entry.
    const SInt32 at = OutputDescriptorOf(index);
    if (client == nullptr || at < 0 || dispatcher == nullptr || client->directRegistered[at])
    {
        return kRefused;
    }
    client->directRegistered[at] = true;
    client->dispatcher = dispatcher;
    client->host->Log(client, 2, index, name, word);
    (void)mode;
    return 0;
}

// The one input registration without a plug-in buffer: the client supplies the storage, and the
// plug-in reads it through the descriptor.
SInt32 CHostMIDI::RegisterAnyChannelInput(SFicMIDIInterface* self, SInt32 word)
{
    SClient* client = ClientOf(self, 1);
    if (client == nullptr || client->inputRegistered[kFicMIDIAnyChannelDescriptor])
    {
        return kRefused;
    }
    // Filled before data() is taken, since assigning may move the storage.
    client->anyChannelStorage.assign(kDefaultInputCapacity, SFicMIDIPacket{});
    client->inputs[kFicMIDIAnyChannelDescriptor] = {0, client->anyChannelStorage.data()};
    client->inputCapacity[kFicMIDIAnyChannelDescriptor] = kDefaultInputCapacity;
    client->inputRegistered[kFicMIDIAnyChannelDescriptor] = true;
    client->host->Log(client, 3, -1, "", word);
    return 0;
}

SInt32 CHostMIDI::RegisterAnyChannelInputWithSize(SFicMIDIInterface* self, SInt32 word, SInt32 size,
                                                  SFicMIDIPacket* buffer)
{
    return AddInput(self, 4, kFicMIDIAnyChannelNodeIndex, "", word, size, buffer);
}

SInt32 CHostMIDI::RegisterAnyChannelDirectInput(SFicMIDIInterface* self, SInt32 word, SInt32 mode,
                                                FicMIDIDirectDispatchProc dispatcher)
{
    SClient* client = ClientOf(self, 1);
    if (client == nullptr || dispatcher == nullptr || client->directRegistered[kFicMIDIAnyChannelDescriptor])
    {
        return kRefused;
    }
    client->directRegistered[kFicMIDIAnyChannelDescriptor] = true;
    client->dispatcher = dispatcher;
    client->host->Log(client, 5, -1, "", word);
    (void)mode;
    return 0;
}

SInt32 CHostMIDI::UnregisterInput(SFicMIDIInterface* self, SInt32 index)
{
    SClient* client = ClientOf(self, 1);
    const SInt32 at = OutputDescriptorOf(index);
    if (client == nullptr || at < 0 || !client->inputRegistered[at])
    {
        return kRefused;
    }
    // Drops the pointer to the plug-in's buffer, which the plug-in may then release; the slot can
    // be registered again.
    client->inputs[at] = {};
    client->inputCapacity[at] = 0;
    client->inputRegistered[at] = false;
    client->host->Log(client, 6, index, "", 0);
    return 0;
}

SInt32 CHostMIDI::UnregisterDirectInput(SFicMIDIInterface* self, SInt32 index)
{
    SClient* client = ClientOf(self, 1);
    const SInt32 at = OutputDescriptorOf(index);
    if (client == nullptr || at < 0 || !client->directRegistered[at])
    {
        return kRefused;
    }
    client->directRegistered[at] = false;
    client->host->Log(client, 7, index, "", 0);
    return 0;
}

SInt32 CHostMIDI::PrepareInput(SFicMIDIInterface* self, SInt32 a, SInt32 b)
{
    SClient* client = ClientOf(self, 1);
    if (client == nullptr)
    {
        return -1;
    }
    // Counted, not logged; the two words are kept for the host as a whole, so the last call from
    // any client wins.
    ++client->host->m_blockCalls;
    client->host->m_lastPrepare[0].store(a);
    client->host->m_lastPrepare[1].store(b);
    return 0;
}

SInt32 CHostMIDI::RenameInput(SFicMIDIInterface* self, SInt32 index, const char* text)
{
    SClient* client = ClientOf(self, 2);
    if (client == nullptr)
    {
        return -1;
    }
    client->host->Log(client, 9, index, text, 0);
    return 0;
}

SInt32 CHostMIDI::GetTempo(SFicMIDIInterface* self, double* tempo)
{
    SClient* client = ClientOf(self, 2);
    if (client == nullptr || tempo == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    const SHostMIDITransport& transport = client->host->m_transport;
    *tempo = TempoOf(transport, TempoPointAt(transport, CurrentPosition(transport)));
    return 0;
}

SInt32 CHostMIDI::GetMeter(SFicMIDIInterface* self, SInt32* numerator, SInt32* denominator)
{
    SClient* client = ClientOf(self, 2);
    if (client == nullptr || numerator == nullptr || denominator == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    const SHostMIDITransport& transport = client->host->m_transport;
    // The meter map is ordered by ticks, so the sample position is first converted through the
    // tempo map.
    const SHostMeterPoint meter = MeterAt(transport, TicksAt(transport, CurrentPosition(transport)));
    *numerator = meter.numerator;
    *denominator = meter.denominator;
    return 0;
}

SInt32 CHostMIDI::GetPlayState(SFicMIDIInterface* self, UInt8* playing)
{
    SClient* client = ClientOf(self, 2);
    if (client == nullptr || playing == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    *playing = client->host->m_transport.playing ? 1 : 0;
    return 0;
}

SInt32 CHostMIDI::SetNodeValue(SFicMIDIInterface* self, SInt32 index, SInt32 value)
{
    SClient* client = ClientOf(self, 2);
    if (client == nullptr || index < 0 || index >= kFicMIDINodeSlots)
    {
        return -1;
    }
    // Called from the audio thread when the block's value changes: nothing is logged.
    client->nodeValues[index] = value;
    return 0;
}

// Only logs the request: the enabled state changes nothing in how FillNodeBuffer works.
SInt32 CHostMIDI::EnableInput(SFicMIDIInterface* self, SInt32 index, UInt8 enabled)
{
    SClient* client = ClientOf(self, 3);
    if (client == nullptr)
    {
        return -1;
    }
    client->host->Log(client, 14, index, "", enabled);
    return 0;
}

SInt32 CHostMIDI::EnableDirectInput(SFicMIDIInterface* self, SInt32 index, UInt8 enabled)
{
    SClient* client = ClientOf(self, 3);
    if (client == nullptr)
    {
        return -1;
    }
    client->host->Log(client, 15, index, "", enabled);
    return 0;
}

SInt32 CHostMIDI::GetTickPosition(SFicMIDIInterface* self, SInt64* ticks)
{
    SClient* client = ClientOf(self, 4);
    if (client == nullptr || ticks == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    const SHostMIDITransport& transport = client->host->m_transport;
    *ticks = TicksAt(transport, CurrentPosition(transport));
    return 0;
}

SInt32 CHostMIDI::GetLoop(SFicMIDIInterface* self, UInt8* enabled, SInt64* start, SInt64* end)
{
    SClient* client = ClientOf(self, 4);
    if (client == nullptr || enabled == nullptr || start == nullptr || end == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    const SHostMIDITransport& transport = client->host->m_transport;
    *enabled = transport.loopEnabled ? 1 : 0;
    *start = transport.loopStart;
    *end = transport.loopEnd;
    return 0;
}

SInt32 CHostMIDI::RenameDirectInput(SFicMIDIInterface* self, SInt32 index, const char* text)
{
    SClient* client = ClientOf(self, 6);
    if (client == nullptr)
    {
        return -1;
    }
    client->host->Log(client, 18, index, text, 0);
    return 0;
}

SInt32 CHostMIDI::GetStoppedSamplePosition(SFicMIDIInterface* self, SInt64* position)
{
    SClient* client = ClientOf(self, 7);
    if (client == nullptr || position == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    *position = client->host->m_transport.stoppedPosition;
    return 0;
}

SInt32 CHostMIDI::GetPlayingSamplePosition(SFicMIDIInterface* self, SInt64* position)
{
    SClient* client = ClientOf(self, 7);
    if (client == nullptr || position == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    *position = client->host->m_transport.playingPosition;
    return 0;
}

SInt32 CHostMIDI::Entry23(SFicMIDIInterface* self, SInt32, SInt32, SInt32)
{
    SClient* client = ClientOf(self, 7);
    if (client == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    return 0;
}

// The packet storage for outputs belongs to the client, unlike that of sized inputs; the plug-in
// finds it through its descriptor. An index out of range, a capacity outside 1 to
// kMaxOutputCapacity or an output already registered is refused.
SInt32 CHostMIDI::RegisterOutput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt16 word,
                                 SInt32 capacity)
{
    SClient* client = ClientOf(self, 7);
    const SInt32 at = OutputDescriptorOf(index);
    if (client == nullptr || at < 0 || capacity <= 0 || capacity > kMaxOutputCapacity ||
        client->outputs[at].fPackets != nullptr)
    {
        return kRefused;
    }
    // Allocated before the descriptor is set, as the descriptor publishes its address; a positive
    // capacity makes that address non-null, which marks the output as registered.
    client->outputStorage[at].assign(static_cast<std::size_t>(capacity), SFicMIDIPacket{});
    client->outputs[at] = {0, client->outputStorage[at].data()};
    client->host->Log(client, 24, index, name, word);
    return 0;
}

SInt32 CHostMIDI::UnregisterOutput(SFicMIDIInterface* self, SInt32 index)
{
    SClient* client = ClientOf(self, 7);
    const SInt32 at = OutputDescriptorOf(index);
    if (client == nullptr || at < 0 || client->outputs[at].fPackets == nullptr)
    {
        return kRefused;
    }
    // Cleared before the storage goes, so the descriptor never points at released packets.
    client->outputs[at] = {};
    client->outputStorage[at].clear();
    client->outputStorage[at].shrink_to_fit();
    client->host->Log(client, 25, index, "", 0);
    return 0;
}

SInt32 CHostMIDI::RenameOutput(SFicMIDIInterface* self, SInt32 index, const char* text)
{
    SClient* client = ClientOf(self, 7);
    if (client == nullptr)
    {
        return -1;
    }
    client->host->Log(client, 26, index, text, 0);
    return 0;
}

// Turns a sample position given by the caller, not the transport's current one, into a bar and
// beat, both counted from 1, and the ticks left within the beat.
SInt32 CHostMIDI::GetBarInfo(SFicMIDIInterface* self, SInt32* bar, SInt32* beat, SInt64* ticks,
                             SInt64 samplePosition)
{
    SClient* client = ClientOf(self, 7);
    if (client == nullptr || bar == nullptr || beat == nullptr || ticks == nullptr)
    {
        return -1;
    }
    ++client->host->m_blockCalls;
    const SHostMIDITransport& transport = client->host->m_transport;
    // Positions before the session start are treated as its start, giving no negative bars or
    // beats.
    const SInt64 total = std::max<SInt64>(TicksAt(transport, samplePosition), 0);
    const SHostMeterPoint meter = MeterAt(transport, total);
    const SInt64 numerator = std::max<SInt32>(meter.numerator, 1);
    // A beat is one denominator note: a full quarter in 4/4, half a quarter in 6/8.
    const SInt64 ticksPerBeat = kFicMIDITicksPerQuarterNote * 4 / std::max<SInt32>(meter.denominator, 1);
    // Counted from the meter's own start; before the first meter point the difference would be
    // negative, so it becomes 0.
    const SInt64 since = std::max<SInt64>(total - meter.ticks, 0);
    // In 4/4 from the start, 9.5 quarters give 9 whole beats: bar 9 / 4 + 1 = 3, beat 9 % 4 + 1 =
    // 2, and half a quarter of ticks left over. A later meter adds the bars that passed before it.
    const SInt64 beats = since / ticksPerBeat;
    *bar = static_cast<SInt32>(meter.bars + beats / numerator + 1);
    *beat = static_cast<SInt32>(beats % numerator + 1);
    *ticks = since % ticksPerBeat;
    return 0;
}

} // namespace ProToolsStandIn
