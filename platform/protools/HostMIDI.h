#pragma once

// The host's direct MIDI client interface, as the host stand-in offers it through the DAE's
// FicRegisterDirectMIDIClient: a settable highest version (a client asking for a newer one is
// refused, so that it falls back), a transport whose answers the version gates (2: tempo, meter,
// play state; 4: tick position and loop; 7: sample positions and bar information, at 960000 ticks
// per quarter note), packet buffers for the clients' nodes and test hooks that fill the input
// buffers, read the output buffers and deliver to direct nodes.
//
// The entries a client calls per block (prepare input, the transport) only count their calls, so
// that a test can check the client's audio path for allocations. Node registrations, renames and
// the like are logged. A call of an entry beyond the version the client registered with is a
// fault of the client and counted (OutOfVersionCalls).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/protools/FicMIDI.h"
#include "platform/protools/FicTypes.h"

namespace ProToolsStandIn
{

// Where a tempo starts: the sample position, the quarter notes before it, and the tempo.
struct SHostTempoPoint
{
    SInt64 sample = 0;
    double quarters = 0.0;
    double tempo = 120.0;
};

// Where a meter starts: the ticks and the bars before it, and the meter.
struct SHostMeterPoint
{
    SInt64 ticks = 0;
    SInt64 bars = 0;
    SInt32 numerator = 4;
    SInt32 denominator = 4;
};

struct SHostMIDITransport
{
    double sampleRate = 48000.0;
    double tempo = 120.0; // quarter notes per minute
    // A session whose tempo changes: its points in time order, the first at sample 0. When there
    // are any, they give the tempo at the transport's position and the ticks at a sample position,
    // and `tempo` is not used.
    std::vector<SHostTempoPoint> tempoMap;
    // Likewise a session whose meter changes: its points in time order, the first at tick 0; when
    // there are any, `numerator` and `denominator` are not used.
    std::vector<SHostMeterPoint> meterMap;
    SInt32 numerator = 4;
    SInt32 denominator = 4;
    bool playing = false;
    SInt64 playingPosition = 0; // samples
    SInt64 stoppedPosition = 0; // samples
    bool loopEnabled = false;
    SInt64 loopStart = 0; // ticks
    SInt64 loopEnd = 0;   // ticks
};

// One logged call of a client: the entry's number, the node index (-1 for the any-channel node),
// the text it gave (names), and one value (registration word, enable byte, node value, capacity).
struct SHostMIDICall
{
    SInt32 entry;
    SInt32 index;
    std::string text;
    std::intptr_t value;
};

class CHostMIDI
{
public:
    // A buffered input node registered without a size value has room for this many packets.
    static constexpr SInt32 kDefaultInputCapacity = 8192;
    // The largest output buffer the host grants.
    static constexpr SInt32 kMaxOutputCapacity = 65536;
    // What the host answers when it refuses a client's registration (an interface version it
    // does not offer) and when it refuses a node.
    static constexpr SInt16 kClientRefused = -1;
    static constexpr SInt16 kRefused = -9145;

    CHostMIDI();
    ~CHostMIDI();
    CHostMIDI(const CHostMIDI&) = delete;
    CHostMIDI& operator=(const CHostMIDI&) = delete;

    // The DAE's two entries.
    SInt16 RegisterClient(SInt32 version, void* record, const SFicPlugInSpec* identity, void* clientRecord);
    SInt16 UnregisterClient(void* interface);

    // Test hooks.
    // The newest interface version the host accepts (7 by default; 0 refuses every client).
    void SetVersion(SInt32 version) { m_version = version; }
    SInt32 Version() const { return m_version; }
    // Answers 0 to a registration without writing the interface (a misbehaving host).
    void SetWithholdInterface(bool withhold) { m_withholdInterface = withhold; }
    // While on, the host refuses to let clients go (kClientRefused) and keeps them registered.
    void SetRefuseUnregistration(bool refuse) { m_refuseUnregistration = refuse; }
    SHostMIDITransport& Transport() { return m_transport; }
    // The versions asked for, in order, and the identities given.
    const std::vector<SInt32>& RegistrationVersions() const { return m_askedVersions; }
    const std::vector<SFicPlugInSpec>& Identities() const { return m_identities; }
    std::size_t ClientCount() const { return m_clients.size(); }
    // The client records of the registered clients, in no particular order.
    std::vector<const void*> ClientRecords() const
    {
        std::vector<const void*> records;
        for (const auto& client : m_clients)
            records.push_back(client.first);
        return records;
    }
    // The calls of the client registered with this record (empty when there is none).
    std::vector<SHostMIDICall> Calls(const void* clientRecord) const;
    std::vector<SHostMIDICall> CallsOf(const void* clientRecord, SInt32 entry) const;
    // Entries called beyond the registered version, by any client.
    int OutOfVersionCalls() const { return m_outOfVersionCalls.load(); }
    // Calls of the per-block entries (prepare input and the transport) by any client.
    int BlockCalls() const { return m_blockCalls.load(); }
    std::pair<SInt32, SInt32> LastPrepareInput() const { return {m_lastPrepare[0].load(), m_lastPrepare[1].load()}; }
    // Puts the packets into the buffer of the client's registered input node (0-15, or
    // kFicMIDIAnyChannelNodeIndex) and sets its count: 0, or -9145 when there is no such client
    // or node, or the packets do not fit.
    SInt32 FillNodeBuffer(const void* clientRecord, SInt32 nodeIndex,
                          const std::vector<SFicMIDIPacket>& packets);
    // The packets the client's output node has appended, and the count set back to 0 as the host
    // does once it has taken them. Empty when there is no such node.
    std::vector<SFicMIDIPacket> TakeOutputPackets(const void* clientRecord, SInt32 nodeIndex);
    // Room of a registered input node, in packets: 0 when none.
    SInt32 InputCapacity(const void* clientRecord, SInt32 nodeIndex) const;
    // Output capacity of a registered output node, 0 when none.
    SInt32 OutputCapacity(const void* clientRecord, SInt32 nodeIndex) const;
    // The host's direct delivery: calls the dispatcher the client registered with its direct nodes
    // (0, or -9145 when it registered none).
    SInt32 DeliverDirect(const void* clientRecord, UInt8 kind, std::intptr_t data, SInt32 nodeIndex);
    // Writes an output node's packet count as a misbehaving host could.
    void SetOutputCount(const void* clientRecord, SInt32 nodeIndex, SInt32 count);
    // The last node value the client set for a per-index input node, 0 when none.
    SInt32 NodeValue(const void* clientRecord, SInt32 nodeIndex) const;

private:
    struct SClient;
    struct SInterfaceObject;

    SClient* FindByRecord(const void* clientRecord) const;
    // The client behind the interface, or null (counted) when it registered below `version`.
    static SClient* ClientOf(SFicMIDIInterface* self, SInt32 version);
    static SInt32 AddInput(SFicMIDIInterface* self, SInt32 entry, SInt32 index, const char* name, SInt32 word,
                           SInt32 size, SFicMIDIPacket* buffer);
    void Log(SClient* client, SInt32 entry, SInt32 index, const char* text, std::intptr_t value);

    // The entries.
    static SInt32 RegisterInput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                SFicMIDIPacket* buffer);
    static SInt32 RegisterInputWithSize(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                        SInt32 size, SFicMIDIPacket* buffer);
    static SInt32 RegisterDirectInput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt32 word,
                                      SInt32 mode, FicMIDIDirectDispatchProc dispatcher);
    static SInt32 RegisterAnyChannelInput(SFicMIDIInterface* self, SInt32 word);
    static SInt32 RegisterAnyChannelInputWithSize(SFicMIDIInterface* self, SInt32 word, SInt32 size,
                                                  SFicMIDIPacket* buffer);
    static SInt32 RegisterAnyChannelDirectInput(SFicMIDIInterface* self, SInt32 word, SInt32 mode,
                                                FicMIDIDirectDispatchProc dispatcher);
    static SInt32 UnregisterInput(SFicMIDIInterface* self, SInt32 index);
    static SInt32 UnregisterDirectInput(SFicMIDIInterface* self, SInt32 index);
    static SInt32 PrepareInput(SFicMIDIInterface* self, SInt32 a, SInt32 b);
    static SInt32 RenameInput(SFicMIDIInterface* self, SInt32 index, const char* text);
    static SInt32 GetTempo(SFicMIDIInterface* self, double* tempo);
    static SInt32 GetMeter(SFicMIDIInterface* self, SInt32* numerator, SInt32* denominator);
    static SInt32 GetPlayState(SFicMIDIInterface* self, UInt8* playing);
    static SInt32 SetNodeValue(SFicMIDIInterface* self, SInt32 index, SInt32 value);
    static SInt32 EnableInput(SFicMIDIInterface* self, SInt32 index, UInt8 enabled);
    static SInt32 EnableDirectInput(SFicMIDIInterface* self, SInt32 index, UInt8 enabled);
    static SInt32 GetTickPosition(SFicMIDIInterface* self, SInt64* ticks);
    static SInt32 GetLoop(SFicMIDIInterface* self, UInt8* enabled, SInt64* start, SInt64* end);
    static SInt32 RenameDirectInput(SFicMIDIInterface* self, SInt32 index, const char* text);
    static SInt32 GetStoppedSamplePosition(SFicMIDIInterface* self, SInt64* position);
    static SInt32 GetPlayingSamplePosition(SFicMIDIInterface* self, SInt64* position);
    static SInt32 Entry23(SFicMIDIInterface* self, SInt32 a, SInt32 b, SInt32 c);
    static SInt32 RegisterOutput(SFicMIDIInterface* self, SInt32 index, const char* name, SInt16 word,
                                 SInt32 capacity);
    static SInt32 UnregisterOutput(SFicMIDIInterface* self, SInt32 index);
    static SInt32 RenameOutput(SFicMIDIInterface* self, SInt32 index, const char* text);
    static SInt32 GetBarInfo(SFicMIDIInterface* self, SInt32* bar, SInt32* beat, SInt64* ticks,
                             SInt64 samplePosition);

    static const SFicMIDIOperations kOperations;

    SInt32 m_version = 7;
    bool m_withholdInterface = false;
    bool m_refuseUnregistration = false;
    SHostMIDITransport m_transport;
    std::vector<SInt32> m_askedVersions;
    std::vector<SFicPlugInSpec> m_identities;
    std::map<const void*, std::unique_ptr<SClient>> m_clients; // by client record
    // Counted by the per-block entries, which the render threads of several clients call at once.
    std::atomic<int> m_outOfVersionCalls{0};
    std::atomic<int> m_blockCalls{0};
    std::atomic<SInt32> m_lastPrepare[2] = {0, 0};
};

} // namespace ProToolsStandIn
