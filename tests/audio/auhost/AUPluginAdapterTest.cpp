/*
 * Opens the fake units as plug-ins and checks their presets and the state they write to a record
 * and read back. Most state tests serialize the gain unit into a memory record, change or remove a
 * key, load it again and look at parameter values, bypass and state version. The "chunk" key
 * carries the unit's parameter values as a binary property list, while the other keys hold the
 * version, the identifier codes and the bypass flag. Whether a record calls itself incremental
 * decides how missing or unreadable entries count. The last test drives the state record alone,
 * without a unit.
 */
#include "AUHostTestSupport.h"

#include "audio/auhost/AUStateData.h"
#include "platform/corefoundation/CFPropertyList.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

using namespace AUHostTest;
using namespace Velto::Audio;
using Velto::Serialization::CMemDataObject;

// The array from ReadData is owned here and freed after its bytes are copied into the result. A
// missing chunk and an empty one both give an empty vector, so callers check the size before they
// use the bytes.
std::vector<unsigned char> ReadChunk(const Velto::Serialization::IReadDataStream& record)
{
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    if (!record.ReadData("chunk", data, length))
        return {};
    std::unique_ptr<unsigned char[]> owned(data);
    return std::vector<unsigned char>(data, data + length);
}

TEST(AUPluginAdapter, PresetsKeepTheUnitsOwnNumbers)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    auto& presets = opened.plugin->GetPresets();
    ASSERT_EQ(presets.GetCount(), 3);
    // The unit's numbers 0, 5 and 7 differ from the list positions 0, 1 and 2, so loading by
    // position instead of by number would fail from the second preset on.
    const struct
    {
        SInt32 number;
        const char* name;
    } expected[] = {{0, "Unity"}, {5, "Loud"}, {7, "Quiet"}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(presets.GetAt(i).GetName(), expected[i].name) << i;
        EXPECT_TRUE(presets.GetAt(i).Load());
        EXPECT_EQ(opened.Unit().GetPresentPresetNumber(), expected[i].number) << i;
    }
    // A unit without presets has none.
    SOpened delay = Open(AudioUnitStandIn::kFakeDelayEffect);
    EXPECT_EQ(delay.plugin->GetPresets().GetCount(), 0);
    // A preset that belongs to no unit still gives an empty name, not null, and refuses to load.
    Velto::Audio::AUHost::CAUPreset loose;
    EXPECT_STREQ(loose.GetName(), "");
    EXPECT_FALSE(loose.Load());
}

TEST(AUPluginAdapter, StateRoundTripCarriesTheClassInformation)
{
    SOpened source = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(source);
    // Gain starts at 1.0, so 0.75 in the target can only come from the record. Both 0.75 and 440
    // are exact as 32-bit floats, which lets the test compare them for equality after the round
    // trip.
    source.Processor().GetParams().GetAt(0).SetValue(0.75);
    source.Processor().GetParams().GetAt(3).SetValue(440.0);
    source.Processor().SetBypass(true);

    CMemDataObject record;
    ASSERT_TRUE(source.plugin->SerializeTo(record));
    std::int32_t number = 0;
    EXPECT_TRUE(record.ReadInt("version", number) && number == 1);
    // The codes are stored as signed integers and are cast back to OSType before they are
    // compared.
    EXPECT_TRUE(record.ReadInt("auId.type", number) && static_cast<OSType>(number) == FourCC("aufx"));
    EXPECT_TRUE(record.ReadInt("auId.subType", number) && static_cast<OSType>(number) == FourCC("fgan"));
    EXPECT_TRUE(record.ReadInt("auId.manufacturer", number) && static_cast<OSType>(number) == FourCC("TsFk"));
    bool bypassed = false;
    EXPECT_TRUE(record.ReadBool("bypassed", bypassed) && bypassed);
    const std::vector<unsigned char> chunk = ReadChunk(record);
    // This has to stop the test on a short chunk, because the comparison below reads eight bytes.
    ASSERT_GT(chunk.size(), 8u);
    EXPECT_EQ(std::memcmp(chunk.data(), "bplist00", 8), 0);

    // A second instance shows that the values travel in the record and are not left over in the
    // source unit.
    SOpened target = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target.plugin->DeSerializeFrom(record));
    EXPECT_EQ(target.Processor().GetParams().GetAt(0).GetValue(), 0.75);
    EXPECT_EQ(target.Processor().GetParams().GetAt(3).GetValue(), 440.0);
    EXPECT_TRUE(target.Processor().IsBypassed());
}

TEST(AUPluginAdapter, TheChunkIsABinaryPropertyListThatPythonReadsAndWrites)
{
    if (!HasPython())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    SOpened source = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(source);
    // 1.25 is exact as a float, so the script can test it with a plain equality.
    source.Processor().GetParams().GetAt(0).SetValue(1.25);
    CMemDataObject record;
    ASSERT_TRUE(source.plugin->SerializeTo(record));
    CTempFolder folder;
    const std::string ours = folder.Path() + "/ours.plist";
    const std::string theirs = folder.Path() + "/theirs.plist";
    const std::vector<unsigned char> chunk = ReadChunk(record);
    ASSERT_TRUE(WriteFile(ours, chunk.data(), chunk.size()));

    // plistlib reads our list, checks it, sets the first parameter ("data": big-endian floats) to
    // 0.5 and writes its own binary list.
    const char* script = R"(
import plistlib, struct, sys
with open(sys.argv[1], 'rb') as f:
    info = plistlib.load(f, fmt=plistlib.FMT_BINARY)
assert isinstance(info, dict), info
assert struct.unpack('>f', info['data'][0:4])[0] == 1.25, info['data'][0:4]
info['data'] = struct.pack('>f', 0.5) + info['data'][4:]
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(info, f, fmt=plistlib.FMT_BINARY)
)";
    // A failed assert in the script makes Python exit with a nonzero code, so the checks made
    // there count here too.
    ASSERT_EQ(RunPython(script, {ours, theirs}), 0);
    const std::vector<unsigned char> written = ReadFile(theirs);
    ASSERT_FALSE(written.empty());
    // Only the chunk is replaced. The identifier codes stay those of the gain unit, so the record
    // is still accepted.
    record.WriteData("chunk", written.data(), static_cast<std::int32_t>(written.size()));
    EXPECT_TRUE(source.plugin->DeSerializeFrom(record));
    EXPECT_EQ(source.Processor().GetParams().GetAt(0).GetValue(), 0.5);
}

TEST(AUPluginAdapter, ARecordOfAnotherUnitChangesNothing)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    CMemDataObject record;
    ASSERT_TRUE(opened.plugin->SerializeTo(record));
    // Gain changes after the record was written, so applying any of its chunk would bring the
    // earlier value back and show up below.
    opened.Processor().GetParams().GetAt(0).SetValue(0.3);

    // The same record with the codes of another unit, version 9 and bypass on.
    record.WriteInt("auId.subType", static_cast<std::int32_t>(FourCC("fdly")));
    record.WriteInt("version", 9);
    record.WriteBool("bypassed", true);
    // The identifier must be compared before anything is applied, since version 9 and the bypass
    // flag travel in the same record.
    EXPECT_FALSE(opened.plugin->DeSerializeFrom(record));
    EXPECT_EQ(opened.adapter->GetStateVersion(), 1);
    EXPECT_FALSE(opened.Processor().IsBypassed());
    // 0.3 has no exact binary form, so the value is compared at float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(opened.Processor().GetParams().GetAt(0).GetValue()), 0.3f);
}

TEST(AUPluginAdapter, AChunkThatIsNoPropertyListIsAFailure)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> chunk;
        bool incremental;
        bool answer;
    };
    // The bytes start with a correct "bplist00" header and break off after it, so a check of the
    // header alone would not reject them.
    const std::vector<unsigned char> garbage = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF, 0, 1};
    const Case cases[] = {
        {"garbage", garbage, false, false},
        {"garbage in a snapshot", garbage, true, true},
        {"empty chunk", {}, false, true}, // sets nothing, counts as read
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CMemDataObject> record(c.incremental ? new CIncrementalRecord()
                                                             : new CMemDataObject());
        // A full record is written first, so the chunk is the only thing that differs from a good
        // one. Gain then moves to 0.6 and must stay there in all three cases, whatever the answer
        // is.
        ASSERT_TRUE(opened.plugin->SerializeTo(*record));
        record->WriteData("chunk", c.chunk.data(), static_cast<std::int32_t>(c.chunk.size()));
        opened.Processor().GetParams().GetAt(0).SetValue(0.6);
        EXPECT_EQ(opened.plugin->DeSerializeFrom(*record), c.answer) << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(opened.Processor().GetParams().GetAt(0).GetValue()), 0.6f)
            << c.what;
    }
}

TEST(AUPluginAdapter, AMissingVersionIsOneUnlessTheRecordIsASnapshot)
{
    SOpened opened = Open(AudioUnitStandIn::kFakeGainEffect);
    ASSERT_TRUE(opened);
    CMemDataObject record;
    ASSERT_TRUE(opened.plugin->SerializeTo(record));
    record.WriteInt("version", 4);
    EXPECT_TRUE(opened.plugin->DeSerializeFrom(record));
    EXPECT_EQ(opened.adapter->GetStateVersion(), 4);

    // The snapshot has neither identifier, version nor chunk. It is still accepted, its bypass
    // flag is applied and the version stays at 4.
    CIncrementalRecord snapshot;
    snapshot.WriteBool("bypassed", true);
    EXPECT_TRUE(opened.plugin->DeSerializeFrom(snapshot));
    EXPECT_EQ(opened.adapter->GetStateVersion(), 4);
    EXPECT_TRUE(opened.Processor().IsBypassed());

    // The record is complete again apart from its version, which now falls back to 1 instead of
    // keeping 4.
    record.RemoveValue("version");
    EXPECT_TRUE(opened.plugin->DeSerializeFrom(record));
    EXPECT_EQ(opened.adapter->GetStateVersion(), 1);

    // Without "chunk" a complete record is not whole.
    record.RemoveValue("chunk");
    EXPECT_FALSE(opened.plugin->DeSerializeFrom(record));
}

TEST(AUStateData, KeepsTheRecordAndWritesItBackInOrder)
{
    CMemDataObject record;
    record.WriteInt("version", 1);
    record.WriteBool("bypassed", true);
    record.WriteInt("auId.type", 1);
    record.WriteInt("auId.subType", 2);
    record.WriteInt("auId.manufacturer", 3);
    const unsigned char chunk[] = {1, 2, 3};
    record.WriteData("chunk", chunk, 3);
    record.WriteString("foreign", "not ours");

    // Every key, those of another writer last.
    Velto::Audio::AUHost::CAUStateData state;
    EXPECT_TRUE(state.DeSerializeFrom(record));
    // Six known keys plus the foreign one.
    EXPECT_EQ(state.GetRecord().GetCount(), 7);
    Velto::Serialization::CXmlDataObject written("State");
    EXPECT_TRUE(state.SerializeTo(written));
    char* text = nullptr;
    ASSERT_TRUE(written.SaveToString(text));
    const std::unique_ptr<char[]> owned(text);
    // The bytes 1, 2, 3 appear as the Base64 text AQID, and true is written as 1.
    EXPECT_NE(std::string(text).find("<State version=\"1\" bypassed=\"1\" auId.type=\"1\" auId.subType=\"2\" "
                                     "auId.manufacturer=\"3\" chunk=\"AQID\" foreign=\"not ours\"/>"),
              std::string::npos)
        << text;

    // A snapshot keeps what it leaves out; a complete record drops it.
    CIncrementalRecord snapshot;
    snapshot.WriteBool("bypassed", false);
    EXPECT_TRUE(state.DeSerializeFrom(snapshot));
    EXPECT_EQ(state.GetRecord().GetCount(), 7);
    CMemDataObject partial;
    partial.WriteInt("version", 1);
    // A false answer does not mean that the old record survived: the count drops from 7 to the
    // single key of the partial record.
    EXPECT_FALSE(state.DeSerializeFrom(partial));
    EXPECT_EQ(state.GetRecord().GetCount(), 1);
}

} // namespace
