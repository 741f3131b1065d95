/*
 * Tests the MIDI client and its nodes against a fake host that logs each call by entry number.
 * RegisterMIDIClient agrees on an interface version and stores it with the host's interface in a
 * client record; nodes and transport queries then work through that record and refuse what its
 * version lacks. Opening a node takes a slot in the record, and closing or destroying it frees the
 * slot. Input arrives in a buffer or through a callback, and output is appended to a buffer that
 * the host empties. A client must therefore be registered before its nodes are opened, and the
 * record must outlive them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/protools/HostMIDI.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/EffectMIDIClient.h"
#include "protools/library/process/EffectMIDINode.h"
#include "support/RealTimeRegion.h"

using ProToolsStandIn::CHostMIDI;
using ProToolsStandIn::SHostMIDICall;

namespace
{

// Packets per node buffer. SInputBuffer allocates exactly this many and the nodes announce the
// same number to the host, so the two must change together.
constexpr SInt32 kCapacity = 8192;

// The host's entries, by number, as the tests read its log.
constexpr SInt32 kEntryRegisterInputWithSize = 1;
constexpr SInt32 kEntryUnregisterInput = 6;
constexpr SInt32 kEntryRenameInput = 9;
constexpr SInt32 kEntryEnableInput = 14;
constexpr SInt32 kEntryRenameDirect = 18;
constexpr SInt32 kEntryRegisterOutput = 24;
constexpr SInt32 kEntryUnregisterOutput = 25;
constexpr SInt32 kEntryRenameOutput = 26;

// Stores the full size as the length but copies at most four bytes, the room a packet has. The
// callers here pass one to three bytes; the rest stay zero from the initialisation.
SFicMIDIPacket Packet(SInt32 time, std::vector<UInt8> bytes)
{
    SFicMIDIPacket packet{};
    packet.fTimeStamp = time;
    packet.fLength = static_cast<SInt32>(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
    {
        packet.fBytes[i] = bytes[i];
    }
    return packet;
}

// Keeps just the text of each logged call, so that a whole sequence of names can be compared at
// once.
std::vector<std::string> Texts(const std::vector<SHostMIDICall>& calls)
{
    std::vector<std::string> texts;
    for (const auto& call : calls)
    {
        texts.push_back(call.text);
    }
    return texts;
}

// The instance's packet buffer, made before the node that points at it.
struct SInputBuffer
{
    // Sized in full from the start, because the node keeps a plain pointer to the elements and
    // growing the vector later would move them.
    std::vector<SFicMIDIPacket> buffer = std::vector<SFicMIDIPacket>(kCapacity);
};

// An input node as the adapter makes it: other-buffered, kind 0, size value 8192.
class CInputNode : public SInputBuffer, public CEffectMIDIOtherBufferedNode
{
public:
    // buffer.data() is usable here because SInputBuffer is the first base, and bases are
    // constructed in the order they are declared. With the two swapped, the node would be given a
    // pointer from a vector that does not exist yet. Destruction runs the other way round, so the
    // node goes before its buffer.
    CInputNode(SEffectMIDIClientRecord* record, const char* name, SInt32 kind = kPerIndex)
        : CEffectMIDIOtherBufferedNode(record, kCapacity, kind, name, buffer.data())
    {
    }
};

// Starts a host and binds the engine for each test. The tests name a client to the host by the
// address of m_record.
class EffectMIDINodeTest : public HostLibsTest
{
protected:
    void SetUp() override
    {
        StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
    }

    CHostMIDI& Host() { return m_host->MIDI(); }

    // Registers m_record with a host that offers `hostVersion`.
    SInt32 Register(SInt32 hostVersion, SInt32 instanceID = 1)
    {
        // The host's highest version is set first, because registration starts by asking for the
        // highest version known to the library and works down from there.
        Host().SetVersion(hostVersion);
        return RegisterMIDIClient(m_record, kMIDIHighestInterfaceVersion, instanceID, nullptr);
    }

    std::vector<SHostMIDICall> Calls(SInt32 entry) { return Host().CallsOf(&m_record, entry); }

    // Nodes and queries hold the address of this record, so it is reset by assignment and not
    // replaced. As a fixture member it outlives the nodes that are local to a test.
    SEffectMIDIClientRecord m_record{};
};

// --- registration ---------------------------------------------------------------------------------

TEST_F(EffectMIDINodeTest, RegistrationFallsBackToTheNewestVersionTheHostOffers)
{
    // With a host at version 5, versions 7 and 6 are refused and 5 is accepted, so three requests
    // are logged. A host at 0 refuses all seven, and its own refusal code is the result.
    const struct
    {
        SInt32 hostVersion;
        SInt32 result;
        SInt32 version;
        std::vector<SInt32> asked;
    } cases[] = {
        {7, 0, 7, {7}},
        {5, 0, 5, {7, 6, 5}},
        {1, 0, 1, {7, 6, 5, 4, 3, 2, 1}},
        {0, CHostMIDI::kClientRefused, 0, {7, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases)
    {
        // A fresh host starts with an empty list of requested versions, so each row sees just its
        // own attempts.
        StartHost();
        m_record = {};
        EXPECT_EQ(Register(c.hostVersion, 3), c.result) << c.hostVersion;
        EXPECT_EQ(m_record.fVersion, c.version) << c.hostVersion;
        EXPECT_EQ(m_record.fInstanceID, 3);
        // The interface pointer is set exactly when a version was agreed on; nodes rely on the two
        // going together.
        EXPECT_EQ(m_record.fInterface != nullptr, c.version != 0);
        EXPECT_EQ(Host().RegistrationVersions(), c.asked) << c.hostVersion;
        ASSERT_FALSE(Host().Identities().empty());
        EXPECT_EQ(Host().Identities().back().fManufacturerID, 0x58585858u) << "no process: 'XXXX'";
        if (c.version != 0)
        {
            // Unregistering clears both the interface and the version, which makes the record
            // refuse further use.
            EXPECT_EQ(UnregisterMIDIClient(m_record), 0);
            EXPECT_EQ(m_record.fInterface, nullptr);
            EXPECT_EQ(m_record.fVersion, 0);
            EXPECT_EQ(Host().ClientCount(), 0u);
        }
    }
}

TEST_F(EffectMIDINodeTest, ARegisteringProcessGivesTheHostItsIdentity)
{
    class CIdentityGroup : public CTestProcessGroup
    {
    public:
        // Answers 0 for success, so registration uses these three values in place of its filler
        // identity.
        SInt32 GetTypeIdentity(SInt32, UInt32* manufacturerID, UInt32* productID, UInt32* typeID) override
        {
            *manufacturerID = FourChars("Manu");
            *productID = FourChars("Prod");
            *typeID = FourChars("Type");
            return 0;
        }
    };
    CIdentityGroup group;
    CTestProcessType type;
    type.SetGroup(&group);
    CTestProcess process;
    process.SetProcessType(&type);
    // Differs from the 9 passed to the registration below, to show which of the two numbers ends
    // up where.
    process.SetInstanceID(4);

    Host().SetVersion(6);
    ASSERT_EQ(RegisterMIDIClient(m_record, kMIDIHighestInterfaceVersion, 9, &process), 0);
    EXPECT_EQ(m_record.fVersion, 6);
    // The host offers 6, so version 7 is refused first and 6 accepted; both attempts carry the
    // identity.
    ASSERT_EQ(Host().Identities().size(), 2u);
    for (const SFicPlugInSpec& identity : Host().Identities())
    {
        EXPECT_EQ(identity.fManufacturerID, FourChars("Manu"));
        EXPECT_EQ(identity.fProductID, FourChars("Prod"));
        EXPECT_EQ(identity.fTypeID, FourChars("Type"));
        EXPECT_EQ(identity.fInstanceID, 4);
    }
    EXPECT_EQ(m_record.fInstanceID, 9) << "the MIDI instance ID is the record's own";
    EXPECT_EQ(UnregisterMIDIClient(m_record), 0);
    // Detaches the type while the process, the type and the group are all still alive.
    process.SetProcessType(nullptr);
}

TEST_F(EffectMIDINodeTest, RegistrationWithoutAnInterfaceOrEngineIsAFailure)
{
    // A host that answers 0 but never hands out its interface: nothing could reach it.
    Host().SetWithholdInterface(true);
    // An answer of 0 without an interface counts as a refusal, and the lower versions are tried as
    // well, which makes seven requests.
    EXPECT_EQ(Register(7), kMIDIRefused);
    EXPECT_EQ(m_record.fVersion, 0);
    EXPECT_EQ(Host().RegistrationVersions().size(), 7u);

    ReleaseDAELibAccess();
    m_record = {};
    // A released engine gives a code of its own, so a caller can tell it from a host that refuses.
    EXPECT_EQ(RegisterMIDIClient(m_record, 7, 1, nullptr), kHostLibNotBound);
    EXPECT_EQ(m_record.fVersion, 0);
}

// --- transport ------------------------------------------------------------------------------------

TEST_F(EffectMIDINodeTest, TransportQueriesAnswerFromTheVersionThatOffersThem)
{
    ProToolsStandIn::SHostMIDITransport transport;
    transport.sampleRate = 48000.0;
    transport.tempo = 120.0; // a quarter note every 24000 samples
    transport.numerator = 7;
    transport.denominator = 8;
    transport.playing = true;
    // The two positions differ so that a mix-up of the playing and the stopped query would show.
    transport.playingPosition = 48000;
    transport.stoppedPosition = 12000;
    transport.loopEnabled = true;
    transport.loopStart = 960000;
    transport.loopEnd = 3840000;

    // Made once for all versions: it reads the record at each call, so the record may be reset and
    // registered again behind it.
    const CEffectMIDITransport query(&m_record);
    // Each row turns its results into text, so that queries with different result types can share
    // one loop. The version is the first one that offers the query.
    const struct
    {
        const char* name;
        SInt32 version;
        std::function<std::pair<SInt32, std::string>()> call;
        std::string expected;
    } rows[] = {
        {"tempo", 2,
         [&]
         {
             double tempo = 0;
             const SInt32 result = query.GetTempo(&tempo);
             return std::make_pair(result, std::to_string(tempo));
         },
         std::to_string(120.0)},
        {"meter", 2,
         [&]
         {
             SInt32 n = 0, d = 0;
             const SInt32 result = query.GetMeter(&n, &d);
             return std::make_pair(result, std::to_string(n) + "/" + std::to_string(d));
         },
         "7/8"},
        {"playing", 2,
         [&]
         {
             UInt8 playing = 0;
             const SInt32 result = query.IsPlaying(&playing);
             return std::make_pair(result, std::to_string(playing));
         },
         "1"},
        {"ticks", 4,
         [&]
         {
             // Position 48000 is two quarter notes of 24000 samples, and at 960000 ticks each that
             // makes 1920000.
             SInt64 ticks = 0;
             const SInt32 result = query.GetTickPosition(&ticks);
             return std::make_pair(result, std::to_string(ticks));
         },
         "1920000"},
        {"loop", 4,
         [&]
         {
             UInt8 on = 0;
             SInt64 start = 0, end = 0;
             const SInt32 result = query.GetLoop(&on, &start, &end);
             return std::make_pair(result, std::to_string(on) + " " + std::to_string(start) + "-" +
                                               std::to_string(end));
         },
         "1 960000-3840000"},
        {"stopped position", 7,
         [&]
         {
             SInt64 position = 0;
             const SInt32 result = query.GetStoppedSamplePosition(&position);
             return std::make_pair(result, std::to_string(position));
         },
         "12000"},
        {"playing position", 7,
         [&]
         {
             SInt64 position = 0;
             const SInt32 result = query.GetPlayingSamplePosition(&position);
             return std::make_pair(result, std::to_string(position));
         },
         "48000"},
        {"bar info", 7,
         [&]
         {
             // 110000 samples are 4400000 ticks: nine eighths of 480000 and 80000 over.
             SInt32 bar = 0, beat = 0;
             // In 7/8 the first seven eighths fill bar 1. The two that remain put the position in
             // the third beat of bar 2, as bars and beats count from 1.
             SInt64 ticks = 0;
             const SInt32 result = query.GetBarInfo(&bar, &beat, &ticks, 110000);
             return std::make_pair(result, std::to_string(bar) + "|" + std::to_string(beat) + "|" +
                                               std::to_string(ticks));
         },
         "2|3|80000"},
        {"entry 23", 7, [&] { return std::make_pair(query.TransportEntry23(1, 2, 3), std::string()); }, ""},
    };
    // Version 0 stands for a client that was not registered, so each row must refuse.
    for (SInt32 version = 0; version <= 7; ++version)
    {
        StartHost();
        Host().Transport() = transport;
        m_record = {};
        if (version > 0)
        {
            ASSERT_EQ(Register(version), 0);
            ASSERT_EQ(m_record.fVersion, version);
        }
        for (const auto& row : rows)
        {
            const auto [result, value] = row.call();
            // A query must keep working in the versions after the one that introduced it.
            if (version >= row.version)
            {
                EXPECT_EQ(result, 0) << row.name << " at version " << version;
                EXPECT_EQ(value, row.expected) << row.name << " at version " << version;
            }
            else
            {
                EXPECT_EQ(result, kMIDIRefused) << row.name << " at version " << version;
            }
        }
        // The refusal has to come from the client's own version check; calling an entry the agreed
        // version lacks would be counted here.
        EXPECT_EQ(Host().OutOfVersionCalls(), 0) << version;
    }
}

// --- MIDI in and out ------------------------------------------------------------------------------

TEST_F(EffectMIDINodeTest, PacketsTravelInOrderThroughTheHostsBuffersWithoutAllocating)
{
    ASSERT_EQ(Register(7), 0);
    CInputNode input(&m_record, "MIDI In");
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "MIDI Out");
    // The first argument is the registration word, the second opens the node enabled.
    ASSERT_EQ(input.Open(0x21, 1), 0);
    ASSERT_EQ(output.Open(0x22), 0);
    EXPECT_EQ(output.GetNodeIndex(), 0);
    // The capacity given to the constructor must reach the host, because for output nodes the host
    // owns the buffer.
    EXPECT_EQ(Host().OutputCapacity(&m_record, 0), kCapacity);
    const auto registered = Calls(kEntryRegisterOutput);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].text, "MIDI Out");
    EXPECT_EQ(registered[0].value, 0x22);

    const std::vector<SFicMIDIPacket> incoming = {Packet(0, {0x90, 60, 100}), Packet(5, {0x80, 60, 0}),
                                                  Packet(31, {0xB0, 7, 90})};
    ASSERT_EQ(Host().FillNodeBuffer(&m_record, 0, incoming), 0);

    const CEffectMIDITransport transport(&m_record);
    std::vector<SFicMIDIPacket> read;
    // Room is reserved beforehand, so that push_back inside the measured region does not itself
    // allocate.
    read.reserve(incoming.size());
    int allocations = 0;
    int locks = 0;
    {
        // Counts allocations and locks from here to Close. What runs inside is the work of one
        // audio block, which must do neither.
        Velto::Tests::CRealTimeRegion region;
        EXPECT_EQ(input.PrepareInput(7, 32), 0);
        const SInt32 count = input.GetInputPacketCount();
        const SFicMIDIPacket* packets = input.GetInputPackets();
        for (SInt32 i = 0; i < count; ++i)
        {
            read.push_back(packets[i]);
            // Echo each event one sample later, the way a plug-in passes MIDI through.
            SFicMIDIPacket echo = packets[i];
            ++echo.fTimeStamp;
            // AppendPacket answers the new number of packets, so the first append gives 1.
            EXPECT_EQ(output.AppendPacket(&echo), i + 1);
        }
        double tempo = 0;
        SInt64 position = 0;
        EXPECT_EQ(transport.GetTempo(&tempo), 0);
        EXPECT_EQ(transport.GetPlayingSamplePosition(&position), 0);
        // Counting ends before the results are read, and they are copied out because the region is
        // gone after the brace.
        region.Close();
        allocations = region.Allocations();
        locks = region.Locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    // Both arguments must arrive unchanged and in this order.
    EXPECT_EQ(Host().LastPrepareInput(), std::make_pair(7, 32));

    ASSERT_EQ(read.size(), incoming.size());
    const auto sent = Host().TakeOutputPackets(&m_record, 0);
    ASSERT_EQ(sent.size(), incoming.size());
    for (std::size_t i = 0; i < incoming.size(); ++i)
    {
        EXPECT_EQ(read[i].fTimeStamp, incoming[i].fTimeStamp);
        // The last event, at 31 in a block of 32, comes out at 32: appending does not adjust the
        // time.
        EXPECT_EQ(sent[i].fTimeStamp, incoming[i].fTimeStamp + 1);
        EXPECT_EQ(sent[i].fLength, incoming[i].fLength);
        EXPECT_EQ(0, std::memcmp(sent[i].fBytes, incoming[i].fBytes, 4));
    }
    EXPECT_EQ(output.GetOutputPacketCount(), 0) << "the host took the block's packets";
    EXPECT_EQ(Host().OutOfVersionCalls(), 0);
}

TEST_F(EffectMIDINodeTest, AFullOutputBufferRefusesThePacketAndKeepsItsCount)
{
    ASSERT_EQ(Register(7), 0);
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
    ASSERT_EQ(output.Open(0), 0);
    for (SInt32 i = 0; i < kCapacity; ++i)
    {
        // The remainders keep the time within a block of 32 and the data byte below 128.
        const SFicMIDIPacket packet = Packet(i % 32, {0x90, static_cast<UInt8>(i % 128), 1});
        ASSERT_EQ(output.AppendPacket(&packet), i + 1);
    }
    const SFicMIDIPacket extra = Packet(31, {0xF8});
    // A full buffer gives a refusal and drops the new packet; the packets already there are
    // untouched.
    EXPECT_EQ(output.AppendPacket(&extra), kMIDIRefused);
    EXPECT_EQ(output.GetOutputPacketCount(), kCapacity);

    // Replacing stays within the packets appended.
    EXPECT_EQ(output.ReplacePacket(&extra, kCapacity - 1), 0);
    // With 8192 packets appended the valid indices run from 0 to 8191, so 8192 is the first one
    // refused.
    EXPECT_EQ(output.ReplacePacket(&extra, kCapacity), kMIDIRefused);
    EXPECT_EQ(output.ReplacePacket(&extra, -1), kMIDIRefused);
    const auto sent = Host().TakeOutputPackets(&m_record, 0);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kCapacity));
    // The packet replaced at the last index is the one the host receives there.
    EXPECT_EQ(sent.back().fBytes[0], 0xF8);

    // A count the host left out of range, or one set beyond the buffer, never lets a packet past it.
    EXPECT_EQ(output.SetOutputPacketCount(kCapacity + 1), kMIDIRefused);
    EXPECT_EQ(output.SetOutputPacketCount(-1), kMIDIRefused);
    // The host has just emptied the buffer, yet a count of 2 is accepted: the limit is the
    // capacity, not the number of packets appended.
    EXPECT_EQ(output.SetOutputPacketCount(2), 0);
    EXPECT_EQ(output.GetOutputPacketCount(), 2);
    // The host can write the shared count directly, so appending has to check it before using it
    // as an index. At -3 the packet would land in front of the buffer, at 8292 behind it.
    Host().SetOutputCount(&m_record, 0, -3);
    EXPECT_EQ(output.AppendPacket(&extra), kMIDIRefused);
    Host().SetOutputCount(&m_record, 0, kCapacity + 100);
    EXPECT_EQ(output.AppendPacket(&extra), kMIDIRefused);
}

TEST(EffectMIDIPacketTest, AnEventBecomesOnePacketOfAtMostFourBytes)
{
    const UInt8 sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // Times lose their fraction towards zero, so 12.9 gives 12 and -1.5 gives -1. A time too large
    // for 32 bits, such as 1e12, stops at 2147483647, and one that is not a number becomes 0.
    // Lengths are held between 0 and 4: 6 gives 4 and -2 gives 0.
    const struct
    {
        double time;
        SInt32 length;
        SInt32 expectedTime;
        SInt32 expectedLength;
    } cases[] = {
        {12.9, 3, 12, 3}, {0.0, 6, 0, 4}, // system exclusive: its first 4 bytes
        {-1.5, 0, -1, 0}, {31.0, -2, 31, 0}, {1e12, 1, 2147483647, 1}, {std::nan(""), 1, 0, 1},
    };
    for (const auto& c : cases)
    {
        const SFicMIDIPacket packet = MakeMIDIPacket(c.time, sysex, c.length);
        EXPECT_EQ(packet.fTimeStamp, c.expectedTime) << c.time;
        EXPECT_EQ(packet.fLength, c.expectedLength) << c.length;
        for (SInt32 i = 0; i < 4; ++i)
        {
            // Bytes past the length are zero, so nothing left over from the source or the stack
            // travels with the packet.
            EXPECT_EQ(packet.fBytes[i], i < c.expectedLength ? sysex[i] : 0) << i;
        }
        EXPECT_EQ(packet.fReserved, 0);
    }
    // Without source bytes the length is 0 whatever the caller asked for, so no reader expects
    // data that was not copied.
    EXPECT_EQ(MakeMIDIPacket(3.0, nullptr, 3).fLength, 0);
}

TEST_F(EffectMIDINodeTest, InputBuffersTakeWhatFitsAndNodesWithoutASlotReadNothing)
{
    ASSERT_EQ(Register(7), 0);
    CInputNode input(&m_record, "In");
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
    // Neither node holds a slot yet: nothing is read or written through a descriptor.
    const SFicMIDIPacket packet = Packet(0, {0x90, 1, 1});
    EXPECT_EQ(input.GetInputPacketCount(), 0);
    EXPECT_EQ(input.GetInputPackets(), nullptr);
    EXPECT_EQ(output.AppendPacket(&packet), kMIDIRefused);
    EXPECT_EQ(output.GetOutputPacketCount(), 0);
    // Closing a node that was not opened is a success and needs no slot.
    EXPECT_EQ(output.Close(), 0);
    EXPECT_EQ(input.Close(), 0);

    ASSERT_EQ(input.Open(0, 1), 0);
    // One packet more than fits is refused as a whole rather than cut to the capacity.
    EXPECT_EQ(Host().FillNodeBuffer(&m_record, 0, std::vector<SFicMIDIPacket>(kCapacity + 1)),
              CHostMIDI::kRefused);
    EXPECT_EQ(Host().FillNodeBuffer(&m_record, 3, {packet}), CHostMIDI::kRefused) << "no node 3";
    EXPECT_EQ(Host().FillNodeBuffer(&m_record, 0, std::vector<SFicMIDIPacket>(kCapacity)), 0);
    EXPECT_EQ(input.GetInputPacketCount(), kCapacity);
    // The packets are read in place: the host writes to the instance's buffer and the node returns
    // that same address.
    EXPECT_EQ(input.GetInputPackets(), input.buffer.data());
}

// --- nodes ----------------------------------------------------------------------------------------

TEST_F(EffectMIDINodeTest, AVersionFiveHostNamesInputNodesButHasNoOutputNodes)
{
    ASSERT_EQ(Register(5, 2), 0);
    ASSERT_EQ(m_record.fVersion, 5);
    CInputNode bass(&m_record, "Bass");
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
    CEffectMIDIDirectDeliveryNode direct(&m_record, 0, nullptr, nullptr, CEffectMIDINode::kPerIndex, "Keys");
    ASSERT_EQ(bass.Open(0, 1), 0);
    // The host is sent the node's name, a space and the record's instance ID, so "Bass" with ID 2
    // becomes "Bass 2".
    EXPECT_EQ(Texts(Calls(kEntryRenameInput)), std::vector<std::string>{"Bass 2"});
    // Output nodes need a newer version than 5. The refusal leaves the node closed and its slot
    // empty, so nothing has to be undone.
    EXPECT_EQ(output.Open(0), kMIDIRefused);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(m_record.fOutputs[0], nullptr);
    // The direct node registers, but its renaming needs version 6.
    ASSERT_EQ(direct.Open(0, 1), 0);
    // Opening succeeded although the rename that goes with it was not possible; asked for
    // directly, the refusal is reported.
    EXPECT_EQ(direct.Rename("Keys"), kMIDIRefused);
    EXPECT_TRUE(Calls(kEntryRenameDirect).empty());

    // A new instance ID reaches the host through renaming.
    m_record.fInstanceID = 12;
    // The name is put together from the record's current ID at each rename, so changing the ID
    // alone does not reach the host. The node itself keeps the plain name without the number.
    EXPECT_EQ(bass.Rename("Synth"), 0);
    EXPECT_EQ(bass.GetName(), "Synth");
    EXPECT_EQ(Texts(Calls(kEntryRenameInput)), (std::vector<std::string>{"Bass 2", "Synth 12"}));
    EXPECT_EQ(Host().OutOfVersionCalls(), 0);
}

TEST_F(EffectMIDINodeTest, NamesAndEnablingFollowTheRegisteredVersion)
{
    ASSERT_EQ(Register(7, 12), 0);
    CInputNode input(&m_record, "Synth");
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Synth");
    CEffectMIDIDirectDeliveryNode direct(&m_record, 0, nullptr, nullptr, CEffectMIDINode::kPerIndex, "Synth");
    ASSERT_EQ(input.Open(5, 1), 0);
    ASSERT_EQ(output.Open(5), 0);
    ASSERT_EQ(direct.Open(5, 1), 0);
    // Each kind of node renames through an entry of its own, and opening makes that call once.
    EXPECT_EQ(Texts(Calls(kEntryRenameInput)), std::vector<std::string>{"Synth 12"});
    EXPECT_EQ(Texts(Calls(kEntryRenameOutput)), std::vector<std::string>{"Synth 12"});
    EXPECT_EQ(Texts(Calls(kEntryRenameDirect)), std::vector<std::string>{"Synth 12"});
    const auto registered = Calls(kEntryRegisterInputWithSize);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].text, "Synth") << "registered under its own name";
    EXPECT_EQ(registered[0].value, 5);

    // Opened enabled: the host is not asked again; switching it off and on is.
    EXPECT_TRUE(Calls(kEntryEnableInput).empty());
    // The node remembers its state and calls the host just for a change, so enabling an enabled
    // node costs no call.
    EXPECT_EQ(input.SetEnabled(1), 0);
    EXPECT_TRUE(Calls(kEntryEnableInput).empty());
    EXPECT_EQ(input.SetEnabled(0), 0);
    EXPECT_EQ(input.IsEnabled(), 0);
    ASSERT_EQ(Calls(kEntryEnableInput).size(), 1u);
    EXPECT_EQ(Calls(kEntryEnableInput)[0].value, 0);

    // The node value reaches the host for per-index nodes.
    EXPECT_EQ(input.SetNodeValue(4096), 0);
    EXPECT_EQ(input.GetNodeValue(), 4096);
    EXPECT_EQ(Host().NodeValue(&m_record, 0), 4096);
}

TEST_F(EffectMIDINodeTest, EnablingNeedsVersionThreeAndAnOpenPerIndexNode)
{
    ASSERT_EQ(Register(2), 0);
    CInputNode input(&m_record, "In");
    CInputNode closed(&m_record, "Closed");
    // Opening disabled needs the enable entry, which version 2 lacks: registered, but refused.
    EXPECT_EQ(input.Open(0, 0), kMIDIRefused);
    // The node was registered before the enabling was refused, so it keeps its slot and has to be
    // closed like an open one.
    EXPECT_TRUE(input.IsOpen());
    // The host was not told to disable it, so the node goes on reporting that it is enabled.
    EXPECT_EQ(input.IsEnabled(), 1);
    EXPECT_EQ(closed.SetEnabled(0), kMIDIRefused);
    EXPECT_EQ(Host().OutOfVersionCalls(), 0);
}

TEST_F(EffectMIDINodeTest, SlotsAreTakenInIndexOrderAndFreedByClose)
{
    ASSERT_EQ(Register(7), 0);
    std::vector<std::unique_ptr<CInputNode>> nodes;
    // Fills each per-index slot; a node takes the lowest free one, so the indices follow the order
    // of opening.
    for (int i = 0; i < kFicMIDINodeSlots; ++i)
    {
        nodes.push_back(std::make_unique<CInputNode>(&m_record, "In"));
        ASSERT_EQ(nodes.back()->Open(0, 1), 0);
        EXPECT_EQ(nodes.back()->GetNodeIndex(), i);
    }
    // Opened once while the slots are full and again after one is freed: a refused node, unlike a
    // closed one, may try again.
    CInputNode seventeenth(&m_record, "In");
    EXPECT_EQ(seventeenth.Open(0, 1), kMIDIRefused);
    EXPECT_EQ(seventeenth.GetNodeIndex(), CEffectMIDIAbstractNode::kNoSlot);

    // A slot in the middle is freed, so that the check below can tell reuse of the gap from adding
    // at the end.
    EXPECT_EQ(nodes[3]->Close(), 0);
    EXPECT_EQ(m_record.fBufferedInputs[3], nullptr);
    ASSERT_EQ(Calls(kEntryUnregisterInput).size(), 1u);
    EXPECT_EQ(Calls(kEntryUnregisterInput)[0].index, 3);
    // A closed node stays marked open and is not opened again; a new one takes the freed slot.
    EXPECT_EQ(nodes[3]->Open(0, 1), kMIDIRefused);
    ASSERT_EQ(seventeenth.Open(0, 1), 0);
    EXPECT_EQ(seventeenth.GetNodeIndex(), 3);

    // One any-channel node per class.
    CInputNode any(&m_record, "Any", CEffectMIDINode::kAnyChannel);
    CInputNode secondAny(&m_record, "Any", CEffectMIDINode::kAnyChannel);
    ASSERT_EQ(any.Open(0x10, 1), 0);
    // The word given was 0x10; opening as an any-channel node adds the bit 0x04 before it goes to
    // the host.
    EXPECT_EQ(any.GetRegistrationWord(), 0x14);
    // The any-channel place in the record holds a single node, so a second one is refused while
    // the first is open, even with per-index slots free.
    EXPECT_EQ(secondAny.Open(0x10, 1), kMIDIRefused);
    EXPECT_EQ(any.Rename("Any"), kMIDIRefused) << "any-channel nodes have no name";
    EXPECT_EQ(any.Close(), 0);
    EXPECT_EQ(m_record.fAnyChannelBufferedInput, nullptr);

    // Output nodes count their own 16 slots and tell the host when closed.
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
    ASSERT_EQ(output.Open(0), 0);
    // Index 0 is free here although the input nodes fill their slots, because output nodes are
    // numbered separately.
    EXPECT_EQ(output.GetNodeIndex(), 0);
    EXPECT_EQ(output.Close(), 0);
    EXPECT_EQ(m_record.fOutputs[0], nullptr);
    EXPECT_EQ(Calls(kEntryUnregisterOutput).size(), 1u);
    EXPECT_EQ(output.Open(0), kMIDIRefused);
}

TEST_F(EffectMIDINodeTest, ARefusedOrDestroyedNodeLeavesNoSlotBehind)
{
    ASSERT_EQ(Register(7), 0);
    // The host refuses a node without a buffer: the node stays closed and its slot free.
    CEffectMIDIRTASBufferedNode bufferless(&m_record, CEffectMIDINode::kPerIndex, "In", nullptr);
    EXPECT_EQ(bufferless.Open(0, 1), kMIDIRefused);
    EXPECT_FALSE(bufferless.IsOpen());
    EXPECT_EQ(bufferless.GetNodeIndex(), CEffectMIDIAbstractNode::kNoSlot);
    EXPECT_EQ(m_record.fBufferedInputs[0], nullptr);

    // The host refuses an output buffer beyond its largest.
    CEffectMIDIRTASBufferedOutputNode huge(&m_record, CHostMIDI::kMaxOutputCapacity + 1, "Out");
    EXPECT_EQ(huge.Open(0), kMIDIRefused);
    EXPECT_EQ(m_record.fOutputs[0], nullptr);

    // Declared outside the block, so the callback's target is still valid when the host delivers
    // after the nodes are gone.
    int delivered = 0;
    {
        auto count = [](SInt32, std::intptr_t, void* user) { ++*static_cast<int*>(user); };
        CEffectMIDIDirectDeliveryNode direct(&m_record, 0, count, &delivered, CEffectMIDINode::kPerIndex,
                                             "D");
        // These locals are destroyed at the end of the block without a Close, which leaves the
        // clean-up to their destructors.
        CInputNode input(&m_record, "In");
        CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
        ASSERT_EQ(direct.Open(0, 1), 0);
        ASSERT_EQ(input.Open(0, 1), 0);
        ASSERT_EQ(output.Open(0), 0);
        EXPECT_EQ(Host().DeliverDirect(&m_record, 0, 1, 0), 0);
        EXPECT_EQ(delivered, 1);
    }
    // Destroyed without Close: the record no longer reaches them.
    EXPECT_EQ(m_record.fDirectInputs[0], nullptr);
    EXPECT_EQ(m_record.fBufferedInputs[0], nullptr);
    EXPECT_EQ(m_record.fOutputs[0], nullptr);
    // Kind 1 addresses the nodes regardless of index, so a slot still pointing at the destroyed
    // node would be called here and raise the count.
    EXPECT_EQ(Host().DeliverDirect(&m_record, 1, 1, 0), 0);
    EXPECT_EQ(delivered, 1);
}

TEST_F(EffectMIDINodeTest, DirectDeliveryReachesTheAddressedNodesInIndexOrder)
{
    ASSERT_EQ(Register(7), 0);
    std::vector<std::string> log;
    struct SUser
    {
        std::vector<std::string>* log;
        std::string name;
    };
    // The lambda captures nothing, so it converts to the plain function pointer the node takes;
    // the name and the log come in through the user pointer.
    auto note = [](SInt32 kind, std::intptr_t data, void* user)
    {
        auto* u = static_cast<SUser*>(user);
        u->log->push_back(u->name + ":" + std::to_string(kind) + ":" + std::to_string(data));
    };
    SUser a{&log, "a"}, b{&log, "b"}, any{&log, "any"};
    CEffectMIDIDirectDeliveryNode nodeA(&m_record, 1, note, &a, CEffectMIDINode::kPerIndex, "A");
    CEffectMIDIDirectDeliveryNode nodeB(&m_record, 1, note, &b, CEffectMIDINode::kPerIndex, "B");
    CEffectMIDIDirectDeliveryNode nodeAny(&m_record, 1, note, &any, CEffectMIDINode::kAnyChannel, "");
    // Takes slot 2 without a callback, so that delivery has an occupied slot with nobody to call.
    CEffectMIDIDirectDeliveryNode silent(&m_record, 1, nullptr, nullptr, CEffectMIDINode::kPerIndex, "S");
    ASSERT_EQ(nodeA.Open(0, 1), 0);
    ASSERT_EQ(nodeB.Open(0, 1), 0);
    ASSERT_EQ(nodeAny.Open(0, 1), 0);
    ASSERT_EQ(silent.Open(0, 1), 0);

    // Kind 0 reaches the one node at the index, with a special index for the any-channel node.
    // Kind 1 ignores the index and reaches the nodes with a callback, per-index ones in slot order
    // and the any-channel node last. Kind 2 reaches none. An index outside the slots, such as 16
    // or -1, is ignored.
    const struct
    {
        UInt8 kind;
        std::intptr_t data;
        SInt32 index;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 7, 1, {"b:0:7"}}, {0, 8, kFicMIDIAnyChannelNodeIndex, {"any:0:8"}},
        {0, 9, 2, {}},  // a node without a callback
        {0, 9, 9, {}},  // an empty slot
        {0, 9, 16, {}}, // no such slot
        {0, 9, -1, {}},       {1, 5, 0, {"a:1:5", "b:1:5", "any:1:5"}},
        {2, 5, 0, {}},
    };
    for (const auto& c : cases)
    {
        log.clear();
        // The host gets 0 even when no node was there to receive the event.
        ASSERT_EQ(Host().DeliverDirect(&m_record, c.kind, c.data, c.index), 0);
        EXPECT_EQ(log, c.expected) << int(c.kind) << " " << c.index;
    }
}

TEST_F(EffectMIDINodeTest, AnUnregisteredClientsNodesRefuseTheHost)
{
    ASSERT_EQ(Register(7), 0);
    CInputNode input(&m_record, "In");
    CEffectMIDIRTASBufferedOutputNode output(&m_record, kCapacity, "Out");
    ASSERT_EQ(input.Open(0, 1), 0);
    ASSERT_EQ(output.Open(0), 0);
    // A packet is left in the buffer, so the count of 0 below comes from the missing client and
    // not from an empty buffer.
    ASSERT_EQ(Host().FillNodeBuffer(&m_record, 0, {Packet(0, {0x90, 1, 1})}), 0);
    // Nodes are closed and deleted by their owner once the client is gone; meanwhile they see version 0.
    ASSERT_EQ(UnregisterMIDIClient(m_record), 0);
    const SFicMIDIPacket packet = Packet(0, {0xF8});
    // With the version back at 0, the calls that would go through the interface are refused before
    // they use the cleared pointer.
    EXPECT_EQ(input.PrepareInput(0, 32), kMIDIRefused);
    EXPECT_EQ(input.GetInputPacketCount(), 0);
    EXPECT_EQ(output.AppendPacket(&packet), kMIDIRefused);
    EXPECT_EQ(output.SetOutputPacketCount(0), kMIDIRefused);
    EXPECT_EQ(input.Rename("In"), kMIDIRefused);
    EXPECT_EQ(input.SetNodeValue(1), kMIDIRefused);
    // Closing still succeeds without a client, so an owner can tidy up its nodes in either order.
    EXPECT_EQ(input.Close(), 0);
    EXPECT_EQ(output.Close(), 0);
    EXPECT_EQ(UnregisterMIDIClient(m_record), CHostMIDI::kClientRefused) << "nothing left to unregister";
}

} // namespace
