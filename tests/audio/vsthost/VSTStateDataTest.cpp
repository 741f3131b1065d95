#include "VSTHostTestSupport.h"

#include "audio/vsthost/VSTStateData.h"
#include "serialization/RecordKeyCopier.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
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

// The keys of the values of a record, sorted.
std::vector<std::string> SortedKeys(const Velto::Serialization::IReadDataStream& record)
{
    std::vector<std::string> keys;
    EXPECT_TRUE(Velto::Serialization::CRecordKeyCopier::ListValueKeys(record, keys));
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string Printed(const Velto::Serialization::CXmlDataObject& xml)
{
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    const std::unique_ptr<char[]> owned(text);
    return text != nullptr ? text : "";
}

// Records of any keys, in documents and in memory: the effect's own keys of the wrong kind,
// parameters of any index and kind, keys of other writers of every kind. Every key goes back, and
// a record kept, written, read and written again is the same document.
TEST(VSTStateData, FuzzedRecordsKeepEveryKey)
{
    std::mt19937 random(1122);
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char* const known[] = {"version", "bypassed", "uniqueID", "chunk", "programNumber", "programName"};
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        const bool document = round % 2 == 0;
        Velto::Serialization::CXmlDataObject xml("Record");
        CMemDataObject memory;
        Velto::Serialization::IWriteDataStream& source = document ? static_cast<Velto::Serialization::IWriteDataStream&>(xml)
                                                                  : memory;
        const int keys = pick(24);
        for (int k = 0; k < keys; ++k)
        {
            std::string key;
            switch (pick(3))
            {
            case 0:
                key = known[pick(6)];
                break;
            case 1:
                key = "p" + std::to_string(pick(3) == 0 ? pick(100000) : pick(40));
                break;
            default:
                key = std::string(1, static_cast<char>('a' + pick(26))) + std::to_string(pick(1000)) +
                      (pick(2) == 0 ? ".x" : "");
                break;
            }
            const unsigned char bytes[3] = {static_cast<unsigned char>(pick(256)), 0, 7};
            switch (pick(5))
            {
            case 0:
                source.WriteInt(key.c_str(), pick(1 << 20) - (1 << 19));
                break;
            case 1:
                source.WriteBool(key.c_str(), pick(2) == 0);
                break;
            case 2:
                source.WriteDouble(key.c_str(), pick(1000) / 7.0);
                break;
            case 3:
                source.WriteString(key.c_str(), std::to_string(pick(50)).c_str());
                break;
            default:
                source.WriteData(key.c_str(), bytes, 1 + pick(3));
                break;
            }
        }
        const Velto::Serialization::IReadDataStream& read = document ? static_cast<const Velto::Serialization::IReadDataStream&>(xml)
                                                                     : memory;
        // Kept and written into a document, three times over.
        std::vector<std::unique_ptr<Velto::Serialization::CXmlDataObject>> passes;
        for (int pass = 0; pass < 3; ++pass)
        {
            CVSTStateData state;
            state.DeSerializeFrom(pass == 0 ? read : *passes.back());
            passes.push_back(std::make_unique<Velto::Serialization::CXmlDataObject>("Record"));
            state.SerializeTo(*passes.back());
        }
        EXPECT_EQ(SortedKeys(*passes[0]), SortedKeys(read));
        // A number of the effect's own keys is read as the effect reads it (a document's "52.8" for
        // an integer is 52): the record settles after one pass.
        EXPECT_EQ(Printed(*passes[2]), Printed(*passes[1]));
    }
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
