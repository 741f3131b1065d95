#include "VSTHostTestSupport.h"

#include "audio/vsthost/VSTStateData.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(VSTStateData, KeepsTheParametersOfARecord)
{
    CMemDataObject record;
    WriteHead(record, 2);
    record.WriteDouble("p0", 0.1);
    record.WriteDouble("p1", 0.2);
    record.WriteDouble("p3", 0.4); // after a gap: not part of the list
    record.WriteInt("programNumber", 3);
    record.WriteString("programName", "Three");
    record.WriteString("foreign", "not ours");

    CVSTStateData state;
    EXPECT_TRUE(state.DeSerializeFrom(record));
    const CMemDataObject& kept = state.GetRecord();
    EXPECT_EQ(kept.GetCount(), 7);
    EXPECT_TRUE(kept.HasValue("p0") && kept.HasValue("p1"));
    EXPECT_FALSE(kept.HasValue("p3"));
    EXPECT_FALSE(kept.HasValue("foreign"));

    CKeyOrderStream written;
    EXPECT_TRUE(state.SerializeTo(written));
    EXPECT_EQ(written.GetCount(), 7);
    double p1 = 0.0;
    char* name = nullptr;
    EXPECT_TRUE(written.ReadDouble("p1", p1) && p1 == 0.2);
    ASSERT_TRUE(written.ReadString("programName", name));
    std::unique_ptr<char[]> owned(name);
    EXPECT_STREQ(name, "Three");
}

TEST(VSTStateData, AChunkRecordHasNoParameterList)
{
    CMemDataObject record;
    WriteHead(record, 1);
    const unsigned char chunk[3] = {1, 2, 3};
    record.WriteData("chunk", chunk, 3);
    record.WriteDouble("p0", 0.5);
    record.WriteInt("programNumber", 1);

    CVSTStateData state;
    EXPECT_TRUE(state.DeSerializeFrom(record)) << "a version 1 record has no program entries";
    EXPECT_TRUE(state.GetRecord().HasValue("chunk"));
    EXPECT_FALSE(state.GetRecord().HasValue("p0"));
    EXPECT_FALSE(state.GetRecord().HasValue("programNumber"));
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
