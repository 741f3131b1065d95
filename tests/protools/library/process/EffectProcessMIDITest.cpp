/*
 * Checks how a MIDI effect process claims an instance ID from its group, registers with a client,
 * and saves and restores that ID in a chunk. A fake client logs the calls it gets and returns
 * answers the test picks, so host refusals can be played out without a host. The fixture ties one
 * group to one type, and the processes made from that type draw on the same ID pool, so the order
 * in which they register decides their numbers. Chunk data travels in records allocated to their
 * exact size, and the last test feeds damaged copies of a saved chunk back in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/group/EffectGroup.h"
#include "protools/library/process/EffectProcessMIDI.h"
#include "protools/library/process/EffectType.h"

namespace EffectProcessMIDITests
{
namespace
{

// What a client was asked, and what its host answers.
struct SClientLog
{
    std::vector<SInt32> registeredIDs;
    SInt32 registerVersion = 0;
    int unregisters = 0;
    std::vector<SInt32> renamedIDs;
    // Zero means success; a test changes the answers after construction, and the client reads them
    // at the time of the call.
    SInt32 registerAnswer = 0;
    SInt32 unregisterAnswer = 0;
};

class CFakeMIDIClient : public IEffectMIDIClient
{
public:
    explicit CFakeMIDIClient(SClientLog& log) : m_log(log) {}
    SInt32 Register(SInt32 highestVersion, SInt32 midiInstanceID, CProcess&) override
    {
        m_log.registerVersion = highestVersion;
        m_log.registeredIDs.push_back(midiInstanceID);
        return m_log.registerAnswer;
    }
    SInt32 Unregister() override
    {
        ++m_log.unregisters;
        return m_log.unregisterAnswer;
    }
    void ChangeInstanceID(SInt32 midiInstanceID) override { m_log.renamedIDs.push_back(midiInstanceID); }

private:
    // A reference to the process's own log, so what the client records stays readable after the
    // process has taken ownership of the client.
    SClientLog& m_log;
};

class CMIDIProcess : public CEffectProcessMIDI
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    explicit CMIDIProcess(CProcessType* type) : client(new CFakeMIDIClient(log))
    {
        SetProcessType(type);
        // Ownership passes to the process here; the raw pointer kept in the member does not own
        // the client.
        SetMIDIClient(std::unique_ptr<IEffectMIDIClient>(client));
    }
    // Must stay declared before the client pointer, whose initializer passes this log on.
    SClientLog log;
    CFakeMIDIClient* client;
};

class CPoolGroup : public CEffectGroupMIDI
{
public:
    void CreateEffectTypes() override {}
    // The pool as the group holds it: the numbers a fresh allocation skips.
    std::vector<SInt32> Taken()
    {
        std::vector<SInt32> taken;
        for (SInt32 n = 1; n <= 8; ++n)
        {
            SInt32 asked = n;
            // The group replaces a number already in use with another one, so a changed value
            // means n was taken.
            AllocateMIDIIndex(&asked);
            if (asked != n)
            {
                taken.push_back(n);
            }
            // Gives back what was really allocated, not n. Probing therefore leaves the pool as it
            // was, and releasing n would drop a number some instance still holds.
            ReleaseMIDIIndex(asked);
        }
        return taken;
    }
};

// A chunk record of the given data, allocated for exactly its size.
class CRecord
{
public:
    // The size must be at least 4, because the total size, header included, is written into the
    // first four bytes.
    explicit CRecord(std::size_t size) : m_bytes(size, 0)
    {
        const auto whole = static_cast<SInt32>(size);
        std::memcpy(m_bytes.data(), &whole, 4);
    }
    static CRecord WithData(const std::vector<UInt8>& data)
    {
        CRecord record(kFicPlugInChunkHeaderSize + data.size());
        std::copy(data.begin(), data.end(), record.m_bytes.begin() + kFicPlugInChunkHeaderSize);
        return record;
    }
    SFicPlugInChunk* Chunk() { return reinterpret_cast<SFicPlugInChunk*>(m_bytes.data()); }
    std::vector<UInt8> Data() const
    {
        return std::vector<UInt8>(m_bytes.begin() + kFicPlugInChunkHeaderSize, m_bytes.end());
    }

private:
    std::vector<UInt8> m_bytes;
};

// The chunk data of one 32-bit value under the name.
std::vector<UInt8> LongEntry(const std::string& name, SInt32 value)
{
    // Four marker bytes, then the entry: a type prefix, the name with its terminating zero,
    // padding to a multiple of 4, and the value. "Instance ID" gives 4 + 2 + 11 + 1 = 18 bytes,
    // padded to 20, and 24 with the value.
    std::vector<UInt8> data = {1, 1, 1, 1, 'l', '_'};
    data.insert(data.end(), name.begin(), name.end());
    data.push_back(0);
    while (data.size() % 4 != 0)
    {
        data.push_back(0);
    }
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // The most significant byte goes first, so 2 becomes 0, 0, 0, 2. The cast to unsigned
        // keeps the shift free of sign extension for negative values.
        data.push_back(static_cast<UInt8>(static_cast<UInt32>(value) >> shift));
    }
    return data;
}

class EffectProcessMIDITest : public ::testing::Test
{
protected:
    EffectProcessMIDITest() { m_type.SetGroup(static_cast<CProcessGroup*>(&m_group)); }

    std::unique_ptr<CMIDIProcess> Registered()
    {
        auto process = std::make_unique<CMIDIProcess>(&m_type);
        EXPECT_EQ(process->RegisterMIDIClient(), 0);
        return process;
    }
    SInt32 Size(CMIDIProcess& process)
    {
        SInt32 size = 0;
        EXPECT_EQ(process.GetChunkSize(CEffectProcess::kMIDIChunkID, &size), 0);
        return size;
    }
    std::vector<UInt8> Saved(CMIDIProcess& process)
    {
        // Allocates just the announced size, so a chunk written longer than announced would
        // overrun the buffer where ASan can see it.
        CRecord record(static_cast<std::size_t>(Size(process)));
        EXPECT_EQ(process.GetChunk(CEffectProcess::kMIDIChunkID, record.Chunk()), 0);
        EXPECT_EQ(static_cast<std::size_t>(record.Chunk()->fSize),
                  kFicPlugInChunkHeaderSize + record.Data().size());
        return record.Data();
    }
    SInt32 Restore(CMIDIProcess& process, const std::vector<UInt8>& data)
    {
        CRecord record = CRecord::WithData(data);
        return process.SetChunk(CEffectProcess::kMIDIChunkID, record.Chunk());
    }

    CPoolGroup m_group;
    // Declared after the group, so it is destroyed first and never outlives the group it points
    // to.
    CEffectTypeRTAS m_type{FourChars("MdTy"), FourChars("Plug"), 0};
};

TEST_F(EffectProcessMIDITest, InstanceIDsAreUniqueWithinTheGroup)
{
    auto first = Registered();
    auto second = Registered();
    EXPECT_EQ(first->GetMIDIInstanceID(), 1);
    EXPECT_EQ(second->GetMIDIInstanceID(), 2);
    EXPECT_EQ(first->log.registerVersion, 7);
    EXPECT_EQ(first->log.registeredIDs, (std::vector<SInt32>{1}));
    EXPECT_TRUE(first->IsMIDIRegistered());

    EXPECT_EQ(first->HostRequest144(), 0);
    EXPECT_FALSE(first->IsMIDIRegistered());
    // A second request answers 0 without asking the client again, which is why the count below
    // stays at 1.
    EXPECT_EQ(first->HostRequest144(), 0);
    EXPECT_EQ(first->log.unregisters, 1);
    auto third = Registered();
    // The first instance gave 1 back, so the pool hands it out again while the second still holds
    // 2.
    EXPECT_EQ(third->GetMIDIInstanceID(), 1);

    // A host that refuses the registration leaves the ID claimed and the instance unregistered.
    auto refused = std::make_unique<CMIDIProcess>(&m_type);
    refused->log.registerAnswer = -2802;
    EXPECT_EQ(refused->RegisterMIDIClient(), -2802);
    EXPECT_FALSE(refused->IsMIDIRegistered());
    // 1 belongs to the third instance, 2 to the second and 3 to the refused one.
    EXPECT_EQ(m_group.Taken(), (std::vector<SInt32>{1, 2, 3}));

    // A failed unregistration keeps the registration but still gives the ID back.
    second->log.unregisterAnswer = -70000; // cut to 16 bits
    // -70000 + 65536 = -4464, which is still not 0 and so still counts as a failure.
    EXPECT_EQ(second->UnregisterMIDIClient(), static_cast<SInt16>(-70000));
    EXPECT_TRUE(second->IsMIDIRegistered());
    EXPECT_EQ(m_group.Taken(), (std::vector<SInt32>{1, 3}));
}

TEST_F(EffectProcessMIDITest, TheChunkCarriesTheInstanceIDByteForByte)
{
    auto holder = Registered();
    auto process = Registered();
    // The header takes 56 bytes: 56 + 24 with an ID entry, and 56 + 4 below, where only the marker
    // is written.
    EXPECT_EQ(Size(*process), 80);
    EXPECT_EQ(Saved(*process),
              (std::vector<UInt8>{1,   1,   1,   1,   'l', '_', 'I', 'n', 's', 't', 'a', 'n',
                                  'c', 'e', ' ', 'I', 'D', 0,   0,   0,   0,   0,   0,   2}));
    CMIDIProcess unregistered(&m_type);
    EXPECT_EQ(Size(unregistered), 60);
    EXPECT_EQ(Saved(unregistered), (std::vector<UInt8>{1, 1, 1, 1}));

    // The size follows the registration, so the host's buffer always holds the chunk.
    ASSERT_EQ(unregistered.RegisterMIDIClient(), 0);
    EXPECT_EQ(Size(unregistered), 80);
    EXPECT_EQ(Saved(unregistered).size(), 24u);
    ASSERT_EQ(unregistered.UnregisterMIDIClient(), 0);
    EXPECT_EQ(Size(unregistered), 60);

    unsigned char name[32] = {};
    EXPECT_EQ(process->GetChunkName(CEffectProcess::kMIDIChunkID, name), 0);
    // The name is a Pascal string: its first byte is the length and the text follows without
    // needing a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "MIDI Connection Data");
}

TEST_F(EffectProcessMIDITest, RestoredIDsAreClaimedAndTheNodesRenamed)
{
    auto process = Registered(); // 1
    auto other = Registered();   // 2
    struct SCase
    {
        const char* what;
        std::vector<UInt8> data;
        SInt32 answer;
        SInt32 id;
        std::vector<SInt32> taken;
    };
    // The cases run in order on the same process, each starting from the ID the last one left: 1,
    // 3, 5, then 1 again. The failing cases expect 1 because the third case restored it;
    // reordering them changes the expected values.
    const std::vector<SCase> cases = {
        {"an ID another instance holds", LongEntry("Instance ID", 2), 0, 3, {2, 3}},
        {"a free ID", LongEntry("Instance ID", 5), 0, 5, {2, 5}},
        {"the older name", LongEntry("OMS Node ID", 1), 0, 1, {1, 2}},
        {"no marker", {0, 1, 1, 1, 'l', '_', 'I', 'D', 0, 0, 0, 0, 0, 0, 0, 7}, -7082, 1, {1, 2}},
        {"another name", LongEntry("Other ID", 4), -7082, 1, {1, 2}},
        {"an entry past the data",
         {1, 1, 1, 1, 'l', '_', 'N', 'o', 'd', 'e', ' ', 'I', 'D', 0, 0, 0, 0},
         ChunkDataParser::kErrMalformedChunk,
         1,
         {1, 2}},
    };
    for (const SCase& c : cases)
    {
        process->log.renamedIDs.clear();
        EXPECT_EQ(Restore(*process, c.data), c.answer) << c.what;
        EXPECT_EQ(process->GetMIDIInstanceID(), c.id) << c.what;
        EXPECT_EQ(m_group.Taken(), c.taken) << c.what;
        // A successful restore renames the nodes exactly once, with the ID really obtained: 3 in
        // the first case, not the 2 in the chunk.
        EXPECT_EQ(process->log.renamedIDs, c.answer == 0 ? std::vector<SInt32>{c.id} : std::vector<SInt32>{})
            << c.what;
    }

    // An unregistered instance keeps the restored ID unclaimed.
    CMIDIProcess unregistered(&m_type);
    // The error does not mean the data was ignored: the ID is stored even though no registration
    // backs it.
    EXPECT_EQ(Restore(unregistered, LongEntry("Node ID", 6)), -7082);
    EXPECT_EQ(unregistered.GetMIDIInstanceID(), 6);
    EXPECT_EQ(m_group.Taken(), (std::vector<SInt32>{1, 2}));
    EXPECT_TRUE(unregistered.log.renamedIDs.empty());
}

TEST_F(EffectProcessMIDITest, OtherChunksGoToTheEffectProcess)
{
    auto process = Registered();
    CRecord record(60);
    EXPECT_EQ(process->SetChunk(FourChars("adpt"), record.Chunk()), 0);
    SInt32 count = 0;
    process->GetNumChunks(&count);
    UInt32 id = 0;
    process->GetChunkID(count, &id);
    // Chunk indexes start at 1, so the count itself is the index of the last chunk, and the MIDI
    // chunk comes last.
    EXPECT_EQ(id, CEffectProcess::kMIDIChunkID);
}

TEST(EffectProcessMIDIAloneTest, WithoutAGroupOrAClientNothingIsClaimed)
{
    CMIDIProcess process(nullptr);
    process.SetMIDIClient(nullptr);
    // With neither a group nor a client, registration fails before an ID is taken, so the ID stays
    // 0.
    EXPECT_EQ(process.RegisterMIDIClient(), -9145);
    EXPECT_EQ(process.GetMIDIInstanceID(), 0);
    EXPECT_FALSE(process.IsMIDIRegistered());
}

} // namespace
} // namespace EffectProcessMIDITests

namespace EffectProcessMIDITests
{
namespace
{

// Every byte of a real chunk set to values that break lengths, markers and types, and every
// shorter cut of it: each restore stays inside the record it is given (the record is allocated for
// exactly its size, so ASan reports any read past it) and an answer other than 0 changes nothing.
TEST_F(EffectProcessMIDITest, MutatedChunksNeverReadPastTheirSize)
{
    auto process = Registered();
    const std::vector<UInt8> saved = Saved(*process);
    ASSERT_FALSE(saved.empty());

    std::vector<std::vector<UInt8>> mutants;
    for (std::size_t at = 0; at < saved.size(); ++at)
    {
        // Some values equal the byte they replace, such as 0x01 in the marker, so a few mutants
        // are intact chunks. The XOR with 0x55 always differs from the original byte.
        for (const UInt8 value : {UInt8{0x00}, UInt8{0x01}, UInt8{0x7F}, UInt8{0x80}, UInt8{0xFF},
                                  static_cast<UInt8>(saved[at] ^ 0x55)})
        {
            std::vector<UInt8> mutant = saved;
            mutant[at] = value;
            mutants.push_back(mutant);
        }
    }
    // Cuts run from no data at all to one byte short; the full length is left out because it would
    // be the undamaged chunk.
    for (std::size_t length = 0; length < saved.size(); ++length)
    {
        mutants.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length));
    }

    for (const std::vector<UInt8>& mutant : mutants)
    {
        // Read anew for each mutant, since a mutant that restores successfully may change the ID
        // the next one starts from.
        const SInt32 before = process->GetMIDIInstanceID();
        const SInt32 answer = Restore(*process, mutant);
        if (answer != 0)
        {
            EXPECT_EQ(process->GetMIDIInstanceID(), before);
        }
        // Whatever was restored, the instance still writes a chunk of the size it announces.
        EXPECT_EQ(Saved(*process).size() + kFicPlugInChunkHeaderSize, static_cast<std::size_t>(Size(*process)));
    }
}

} // namespace
} // namespace EffectProcessMIDITests
