#include "VSTHostTestSupport.h"

#include "audio/vsthost/VSTStateData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace VSTHostTest;
using Velto::Audio::VSTHost::CVSTStateData;
using Velto::Serialization::CMemDataObject;

void WriteHead(CMemDataObject& record, std::int32_t version)
{
    record.WriteInt("version", version);
    record.WriteBool("bypassed", true);
    record.WriteInt("uniqueID", 77);
}

// Every key goes back as it came, in the order the effect writes its record (the parameters by
// number), whatever gaps the parameters have, whether a chunk is beside them or the record is
// older than the program entries; keys no effect writes (a "p" with a leading zero or a sign is no
// parameter) go last.
TEST(VSTStateData, KeepsEveryKeyOfARecord)
{
    struct SCase
    {
        const char* name;
        std::int32_t version;
        bool chunk;
        std::vector<int> params;
        std::vector<std::string> order; // the keys as written back
    };
    const SCase cases[] = {
        {"a gap", 2, false, {0, 3},
         {"version", "bypassed", "uniqueID", "p0", "p3", "programNumber", "programName", "foreign", "p-1", "p01"}},
        {"no first parameter", 2, false, {1},
         {"version", "bypassed", "uniqueID", "p1", "programNumber", "programName", "foreign", "p-1", "p01"}},
        {"past ten", 2, false, {10, 2, 0},
         {"version", "bypassed", "uniqueID", "p0", "p2", "p10", "programNumber", "programName", "foreign", "p-1", "p01"}},
        {"a chunk beside them", 2, true, {0, 1, 2},
         {"version", "bypassed", "uniqueID", "chunk", "p0", "p1", "p2", "programNumber", "programName", "foreign", "p-1", "p01"}},
        {"an old record", 1, true, {0},
         {"version", "bypassed", "uniqueID", "chunk", "p0", "programNumber", "programName", "foreign", "p-1", "p01"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemDataObject record;
        WriteHead(record, c.version);
        const unsigned char chunk[3] = {1, 2, 3};
        if (c.chunk)
            record.WriteData("chunk", chunk, 3);
        for (const int p : c.params)
            record.WriteDouble(("p" + std::to_string(p)).c_str(), p / 16.0);
        record.WriteInt("programNumber", 3);
        record.WriteString("programName", "Three");
        record.WriteString("foreign", "not ours");
        record.WriteDouble("p01", 0.5);
        record.WriteDouble("p-1", 0.5);

        CVSTStateData state;
        EXPECT_TRUE(state.DeSerializeFrom(record));
        CKeyOrderStream written;
        EXPECT_TRUE(state.SerializeTo(written));
        EXPECT_EQ(written.keys, c.order);
        for (const int p : c.params)
        {
            double value = -1.0;
            EXPECT_TRUE(written.ReadDouble(("p" + std::to_string(p)).c_str(), value) && value == p / 16.0) << p;
        }
        char* name = nullptr;
        ASSERT_TRUE(written.ReadString("programName", name));
        std::unique_ptr<char[]> owned(name);
        EXPECT_STREQ(name, "Three");
        EXPECT_EQ(written.HasValue("chunk"), c.chunk);
    }
}

TEST(VSTStateData, ACompleteRecordReplacesWhatWasKept)
{
    CVSTStateData state;
    CMemDataObject first;
    WriteHead(first, 2);
    for (const char* key : {"p0", "p1", "p2"})
        first.WriteDouble(key, 0.3);
    first.WriteInt("programNumber", 0);
    first.WriteString("programName", "A");
    ASSERT_TRUE(state.DeSerializeFrom(first));

    CMemDataObject second;
    WriteHead(second, 2);
    second.WriteDouble("p0", 0.9);
    second.WriteInt("programNumber", 0);
    EXPECT_FALSE(state.DeSerializeFrom(second)) << "no program name";
    const CMemDataObject& kept = state.GetRecord();
    double p0 = 0.0;
    EXPECT_TRUE(kept.ReadDouble("p0", p0) && p0 == 0.9);
    EXPECT_FALSE(kept.HasValue("p1"));
    EXPECT_FALSE(kept.HasValue("p2"));
    EXPECT_FALSE(kept.HasValue("programName"));
    EXPECT_EQ(kept.GetCount(), 5);

    // An incremental record changes only what it holds.
    CIncrementalStream changes;
    changes.WriteDouble("p0", 0.25);
    EXPECT_TRUE(state.DeSerializeFrom(changes));
    EXPECT_TRUE(kept.ReadDouble("p0", p0) && p0 == 0.25);
    EXPECT_TRUE(kept.HasValue("uniqueID"));
    EXPECT_TRUE(kept.HasValue("programNumber"));
}

// A missing effect's settings survive until it is found again.
TEST(VSTStateData, CarriesAnEffectsRecordUnchanged)
{
    SLoaded original = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(original);
    original.Processor().GetParams().GetAt(1).SetValue(0.8);
    CMemDataObject saved;
    ASSERT_TRUE(original.plugin->SerializeTo(saved));

    CVSTStateData state;
    ASSERT_TRUE(state.DeSerializeFrom(saved));
    CVSTStateData copy(state);
    CMemDataObject resaved;
    ASSERT_TRUE(copy.SerializeTo(resaved));

    SLoaded found = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found.plugin->DeSerializeFrom(resaved));
    EXPECT_EQ(found.Probe().params[1], 0.8f);
}

} // namespace
