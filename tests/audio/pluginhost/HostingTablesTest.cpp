/*
 * Checks how integers are turned into text, and how two table values, the parameter mapping and
 * the MIDI routing, compare, change, store themselves and read themselves back. Small helpers fill
 * tables directly or write records key by key, so the readers also meet records with missing
 * counts, gaps or absurd counts that the tables' own writers would not produce. Both tables are
 * taken through class id lookup, a written record, a refusing writer, a round trip through XML and
 * damaged input. The damaged records are read in full and through an incremental view, where
 * absent keys mean "unchanged" rather than "failed". The tests share only constants, apart from
 * the process locale, which the integer test changes and puts back.
 */
#include "StreamTestSupport.h"

#include "audio/pluginhost/IntToString.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "core/CharString.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <locale>
#include <memory>

namespace Velto::Audio::PluginHost::Test
{
namespace
{

using DataModel::Objects::IDynamicPropertyValue;
using Serialization::CMemDataObject;
using Serialization::CXmlDataObject;
using Serialization::IWriteDataStream;
using Entry = CParamsMappingTable::PluginParamIndex;
using Connection = CMIDIRoutingTable::MIDIConnection;

constexpr std::int32_t kPort = CMIDIRoutingTable::kMIDIPort;
constexpr std::int32_t kSlot = CMIDIRoutingTable::kPluginSlot;

// The std::string is built before the by-value parameter is destroyed, so the result does not
// point into the converted text.
std::string Text(int value, Core::CCharString text = Core::CCharString())
{
    IntToString(value, text);
    return text.GetString();
}

TEST(IntToString, DecimalTextWithoutDecoration)
{
    // INT_MIN is the case that breaks a conversion which negates first, because 2147483648 does
    // not fit in an int.
    const struct
    {
        int value;
        const char* text;
    } cases[] = {{0, "0"},
                 {-1, "-1"},
                 {39, "39"},
                 {1000000, "1000000"},
                 {INT_MIN, "-2147483648"},
                 {INT_MAX, "2147483647"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.value), c.text);

    // A shorter number replaces a longer one whole.
    Core::CCharString text;
    IntToString(-123456, text);
    // The old text has seven characters. Overwriting only the first would leave "7123456", so the
    // exact comparison below proves that the old length is dropped too.
    IntToString(7, text, true);
    EXPECT_STREQ(text.GetString(), "7");

    // No grouping or other digits under a user locale.
    std::locale previous = std::locale::global(std::locale::classic());
    // Constructing a named std::locale throws std::runtime_error where the system does not have
    // it. That must not fail the test, so the classic locale set above simply stays in force.
    try
    {
        std::locale::global(std::locale("de_DE.UTF-8"));
    }
    catch (const std::runtime_error&)
    {
    }
    // The C functions have their own locale setting. On a system without this locale, setlocale
    // returns null and changes nothing.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(Text(1234567), "1234567");
    // The reset to "C" comes first because std::locale::global also sets the C locale when the
    // given locale has a name. In the other order this line would overwrite what was just
    // restored.
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
}

// Writes the record through the type serializer into an XML document, reads the document back and
// re-creates the value from its class id.
std::unique_ptr<IDynamicPropertyValue> RoundTripThroughXml(const IDynamicPropertyValue& value)
{
    CXmlDataObject written("Preset");
    EXPECT_TRUE(written.WriteObject("value", Serialization::CTypeSerializer(&value)));
    char* text = nullptr;
    EXPECT_TRUE(written.SaveToString(text));
    // SaveToString hands over the buffer, so it is owned here as an array and freed with delete[]
    // after the parse below. Its length is not returned, which is why the text is measured with
    // strlen.
    std::unique_ptr<char[]> owned(text);

    CXmlDataObject read("Preset");
    EXPECT_TRUE(read.Parse(text, std::strlen(text)));
    // The reader stores the object it creates through this pointer. If the read fails before that,
    // the result is null, so callers assert on it before using it.
    IDynamicPropertyValue* slot = nullptr;
    Serialization::TRuntimeDeSerializer<IDynamicPropertyValue> reader(&slot);
    EXPECT_TRUE(read.ReadObject("value", reader));
    return std::unique_ptr<IDynamicPropertyValue>(slot);
}

// A table record under "map" with the given count and entries (each pair; a missing paramIndex
// when the second is INT_MIN).
CMemDataObject MappingRecord(bool withCount, std::int32_t count, std::vector<std::pair<int, int>> entries)
{
    CMemDataObject record;
    record.WriteObject("map",
                       CWriteFunction(
                           [=](IWriteDataStream& map)
                           {
                               // The count is written independently of the entries, so the two may
                               // disagree. A count of 3 with one entry gives a record that
                               // promises "m0" to "m2" but holds only "m0".
                               if (withCount)
                                   map.WriteInt("mCount", count);
                               for (std::size_t i = 0; i < entries.size(); ++i)
                                   map.WriteObject(("m" + std::to_string(i)).c_str(),
                                                   CWriteFunction(
                                                       [&](IWriteDataStream& e)
                                                       {
                                                           e.WriteInt("pluginPropIndex", entries[i].first);
                                                           // INT_MIN serves as the "leave this key out" mark
                                                           // because -1 is a real stored value, the one for an
                                                           // empty entry.
                                                           if (entries[i].second != INT_MIN)
                                                               e.WriteInt("paramIndex", entries[i].second);
                                                           return true;
                                                       }));
                               return true;
                           }));
    return record;
}

// Sizes the table from the list and then copies entry by entry. A {} in the list becomes an empty
// entry, while an empty list gives a table with no entries at all.
CParamsMappingTable Mapping(std::vector<Entry> entries)
{
    CParamsMappingTable table(static_cast<int>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        table.entries[static_cast<int>(i)] = entries[i];
    return table;
}

TEST(ParamsMappingTable, EntriesStartEmptyAndCompareByValue)
{
    CParamsMappingTable table(3);
    ASSERT_EQ(table.entries.GetCount(), 3);
    for (const Entry& entry : table.entries)
        EXPECT_TRUE(entry.IsEmpty());
    // A negative size gives an empty table instead of reaching the array as a count.
    EXPECT_EQ(CParamsMappingTable(-4).entries.GetCount(), 0);
    // One missing half is enough to make an entry empty, whichever half it is.
    EXPECT_TRUE(Entry(2, -1).IsEmpty());
    EXPECT_TRUE(Entry(-1, 2).IsEmpty());
    EXPECT_FALSE(Entry(-2, 2).IsEmpty()); // only -1 means none
    Entry entry(4, 5);
    entry.Reset();
    EXPECT_TRUE(entry == Entry());

    // The shorter table is a prefix of the longer one. Comparing in both directions catches an
    // IsEqual that only walks its own entries and forgets the counts.
    const CParamsMappingTable shorter = Mapping({{0, 5}});
    const CParamsMappingTable longer = Mapping({{0, 5}, {1, 2}});
    EXPECT_FALSE(shorter.IsEqual(longer));
    EXPECT_FALSE(longer.IsEqual(shorter));
    EXPECT_TRUE(longer.IsEqual(Mapping({{0, 5}, {1, 2}})));
    EXPECT_FALSE(longer.IsEqual(Mapping({{0, 5}, {1, 3}})));
    // A value of another class must compare as unequal, so IsEqual has to establish the type
    // before it looks at any entries.
    EXPECT_FALSE(longer.IsEqual(CMIDIRoutingTable()));
    std::unique_ptr<IDynamicPropertyValue> clone(longer.Clone());
    EXPECT_TRUE(longer.IsEqual(*clone));
}

TEST(ParamsMappingTable, AnswersOnlyItsClassIdAndIsMadeByTheRegistry)
{
    CParamsMappingTable table;
    const char* classId = Runtime::TTypeInfo<CParamsMappingTable>::TypeId;
    const char* valueId = Runtime::TTypeInfo<IDynamicPropertyValue>::TypeId;
    EXPECT_EQ(table.GetInterface(classId), static_cast<void*>(&table));
    // The table is an IDynamicPropertyValue in C++, yet it does not answer to that interface's id.
    // Code holding only the base pointer has to ask for the concrete class.
    EXPECT_EQ(table.GetInterface(valueId), nullptr);
    EXPECT_EQ(table.GetInterface(nullptr), nullptr);
    EXPECT_STREQ(table.GetTypeId(), classId);

    EXPECT_EQ(Runtime::CreateObject(classId), nullptr);
    // With the class id alone the registry answers null. The second id names the interface wanted,
    // and the cast must name the same one, since static_cast checks nothing at run time. The
    // caller owns the object.
    std::unique_ptr<IDynamicPropertyValue> made(
        static_cast<IDynamicPropertyValue*>(Runtime::CreateObject(classId, valueId)));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsEqual(CParamsMappingTable()));
}

TEST(ParamsMappingTable, WritesTheMapRecord)
{
    // The second entry is empty and is still written, as -1 and -1. Were it left out, the reader
    // would take it for a gap and report a failure.
    const CParamsMappingTable table = Mapping({{0, 5}, {}});
    CMemDataObject record;
    ASSERT_TRUE(table.SerializeTo(record));
    const struct
    {
        std::vector<std::string> path;
        std::int32_t value;
    } keys[] = {{{"map", "mCount"}, 2},
                {{"map", "m0", "pluginPropIndex"}, 0},
                {{"map", "m0", "paramIndex"}, 5},
                {{"map", "m1", "pluginPropIndex"}, -1},
                {{"map", "m1", "paramIndex"}, -1}};
    for (const auto& key : keys)
    {
        // 99 matches none of the expected values, so a key that was not read cannot pass by
        // accident.
        std::int32_t value = 99;
        EXPECT_TRUE(ReadIntAt(record, key.path, value)) << key.path.back();
        EXPECT_EQ(value, key.value) << key.path.back();
    }
}

TEST(ParamsMappingTable, RoundTripsThroughXmlAndIsRecreatedByClassId)
{
    CParamsMappingTable table(CParamsMappingTable::kMaxEntries);
    // Only every third entry is filled, so empty ones travel along between them. The parameter 100
    // - i would be -1 only at i = 101, which is not a multiple of 3, so no filled entry turns out
    // empty.
    for (int i = 0; i < table.entries.GetCount(); i += 3)
        table.entries[i] = Entry(i % 64, 100 - i);
    std::unique_ptr<IDynamicPropertyValue> read = RoundTripThroughXml(table);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId), nullptr);
    EXPECT_TRUE(table.IsEqual(*read));
}

TEST(ParamsMappingTable, WritingAnswersWhetherEveryWriteSucceeded)
{
    const CParamsMappingTable table = Mapping({{0, 5}, {1, 6}});
    // One key for each nesting level: the outer object, the count, an entry object and a field
    // inside an entry. "m1" is the second entry, so a failure must survive the success of the
    // entry before it.
    for (const char* key : {"map", "mCount", "m1", "paramIndex"})
    {
        CRefusingWriter writer(key);
        EXPECT_FALSE(table.SerializeTo(writer)) << key;
    }
    // The counterpart to the loop: the same writer with a key the table does not use lets
    // everything through, so the refusals above come from the keys.
    CRefusingWriter writer("nothing");
    EXPECT_TRUE(table.SerializeTo(writer));
}

TEST(ParamsMappingTable, ReadingKeepsWhatItReadAndReportsGaps)
{
    // An empty record empties the table.
    CParamsMappingTable table(5);
    CMemDataObject empty;
    ASSERT_TRUE(CParamsMappingTable().SerializeTo(empty));
    // The record holds a count of 0, which is a valid value and not a missing one, so the table
    // shrinks from five entries to none and the read succeeds.
    EXPECT_TRUE(table.DeSerializeFrom(empty));
    EXPECT_EQ(table.entries.GetCount(), 0);

    // Three stored entries into a table of one; "m1" lacks its parameter.
    table = Mapping({{7, 7}});
    // The gap in "m1" makes the answer false but does not stop the reading: "m2" is still taken.
    // The stored half of "m1" is kept as well, giving (2, -1), which counts as empty.
    EXPECT_FALSE(table.DeSerializeFrom(MappingRecord(true, 3, {{0, 5}, {2, INT_MIN}, {3, 4}})));
    ASSERT_EQ(table.entries.GetCount(), 3);
    EXPECT_EQ(table.entries[0], Entry(0, 5));
    EXPECT_EQ(table.entries[1], Entry(2, -1));
    EXPECT_EQ(table.entries[2], Entry(3, 4));

    // Missing entry objects stay empty; the read fails.
    table = Mapping({});
    // The table takes the stored count of 2 although only "m0" exists, so index 1 is valid and
    // holds an empty entry.
    EXPECT_FALSE(table.DeSerializeFrom(MappingRecord(true, 2, {{1, 1}})));
    ASSERT_EQ(table.entries.GetCount(), 2);
    EXPECT_TRUE(table.entries[1].IsEmpty());

    // No count: a full read fails and changes nothing; an undo snapshot updates in place.
    table = Mapping({{1, 1}, {2, 2}});
    const CMemDataObject noCount = MappingRecord(false, 0, {{5, 5}});
    EXPECT_FALSE(table.DeSerializeFrom(noCount));
    EXPECT_TRUE(table.IsEqual(Mapping({{1, 1}, {2, 2}})));
    // Through the view the missing count leaves the size at 2. "m0" turns (1, 1) into (5, 5), and
    // the absent "m1" leaves (2, 2) alone.
    EXPECT_TRUE(table.DeSerializeFrom(CIncrementalView(noCount)));
    EXPECT_TRUE(table.IsEqual(Mapping({{5, 5}, {2, 2}})));

    // No "map" at all.
    EXPECT_FALSE(table.DeSerializeFrom(CMemDataObject()));
    EXPECT_TRUE(table.DeSerializeFrom(CIncrementalView(CMemDataObject())));
}

TEST(ParamsMappingTable, NegativeOrHugeStoredCountsAreRefused)
{
    const struct
    {
        std::int32_t count;
        // Tells whether the table takes on the stored count, not what the read returns.
        bool accepted;
    } cases[] = {{-1, false},
                 {INT_MIN, false},
                 {CParamsMappingTable::kMaxEntries, true},
                 {CParamsMappingTable::kMaxEntries + 1, false},
                 {1 << 30, false},
                 {INT_MAX, false}};
    for (const auto& c : cases)
    {
        // A filled table is needed here: a refused count must leave this entry in place, which an
        // empty table could not show.
        CParamsMappingTable table = Mapping({{1, 2}});
        const CMemDataObject record = MappingRecord(true, c.count, {});
        // The records carry no entries, so an accepted count fails as well, on its gaps. Only the
        // size of the table afterwards separates the two outcomes.
        EXPECT_EQ(table.DeSerializeFrom(record), false) << c.count; // entries are missing either way
        if (c.accepted)
        {
            EXPECT_EQ(table.entries.GetCount(), c.count);
            continue;
        }
        EXPECT_TRUE(table.IsEqual(Mapping({{1, 2}}))) << c.count;
        // The view excuses absent keys, not bad ones, so the limits on the count hold here too.
        EXPECT_FALSE(table.DeSerializeFrom(CIncrementalView(record))) << c.count;
        EXPECT_TRUE(table.IsEqual(Mapping({{1, 2}}))) << c.count;
    }
}

// ---------------------------------------------------------------------------------------------

CMIDIRoutingTable Routing(std::vector<Connection> connections)
{
    // Appends straight to the list and bypasses AddConnection. Order, duplicates and mixed
    // channels therefore stay as given, which lets tests start from states that AddConnection
    // would not produce.
    CMIDIRoutingTable table;
    for (const Connection& c : connections)
        table.connections.push_back(c);
    return table;
}

std::vector<Connection> List(const CMIDIRoutingTable& table)
{
    return std::vector<Connection>(table.connections.begin(), table.connections.end());
}

// As with the mapping record, the count and the listed connections are independent, and the
// connections are written in the given order, sorted or not.
CMemDataObject RoutingRecord(bool withCount, std::int32_t count, std::vector<Connection> connections)
{
    CMemDataObject record;
    record.WriteObject("connections", CWriteFunction(
                                          [=](IWriteDataStream& list)
                                          {
                                              if (withCount)
                                                  list.WriteInt("cCount", count);
                                              for (std::size_t i = 0; i < connections.size(); ++i)
                                                  list.WriteObject(("c" + std::to_string(i)).c_str(),
                                                                   connections[i]);
                                              return true;
                                          }));
    return record;
}

// One call of AddConnection: the table before it, the connection added, the expected answer and
// the exact list afterwards, order included.
struct CAddCase
{
    const char* name;
    std::vector<Connection> before;
    Connection added;
    bool answer;
    std::vector<Connection> after;
};

class RoutingAddConnection : public ::testing::TestWithParam<CAddCase>
{
};

TEST_P(RoutingAddConnection, KeepsOneAllChannelsOrDistinctSingleChannels)
{
    const CAddCase& c = GetParam();
    CMIDIRoutingTable table = Routing(c.before);
    EXPECT_EQ(table.AddConnection(c.added), c.answer);
    EXPECT_EQ(List(table), c.after);
}

// All three join port 0 to slot 3 and differ only in the channel, so they compete for the same
// pair of ends. Channel 0 stands for all channels.
const Connection k1305(kPort, 0, kSlot, 3, 5);
const Connection k1307(kPort, 0, kSlot, 3, 7);
const Connection k1300(kPort, 0, kSlot, 3, 0);

// Between the same two ends, a single channel and the all-channels connection push each other out,
// while different single channels live side by side. Adding k1305 to {k1307} puts it in front,
// since the list stays sorted. A negative source or channel is refused and the list is left as it
// was, but a channel of 17 is stored. The function at the end supplies the test names, which gtest
// requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, RoutingAddConnection,
    ::testing::Values(
        CAddCase{"SingleReplacesAll", {k1300}, k1305, true, {k1305}},
        CAddCase{"AllReplacesSingles", {k1305, k1307}, k1300, true, {k1300}},
        CAddCase{"DuplicateRefused", {k1305}, k1305, false, {k1305}},
        CAddCase{"DistinctSinglesKeptInOrder", {k1307}, k1305, true, {k1305, k1307}},
        CAddCase{"OtherEndsUntouched",
                 {Connection(kPort, 1, kSlot, 3, 0)},
                 k1305,
                 true,
                 {k1305, Connection(kPort, 1, kSlot, 3, 0)}},
        CAddCase{"NegativeSourceRefused", {k1300}, Connection(kPort, -1, kSlot, 3, 0), false, {k1300}},
        CAddCase{"NegativeChannelRefused", {}, Connection(kPort, 0, kSlot, 3, -1), false, {}},
        CAddCase{"HighChannelNotRefusedHere",
                 {},
                 Connection(kPort, 0, kSlot, 3, 17),
                 true,
                 {Connection(kPort, 0, kSlot, 3, 17)}},
        CAddCase{"SlotToPort",
                 {k1300},
                 Connection(kSlot, 3, kPort, 2, 0),
                 true,
                 {k1300, Connection(kSlot, 3, kPort, 2, 0)}}),
    [](const ::testing::TestParamInfo<CAddCase>& info) { return std::string(info.param.name); });

TEST(MIDIRoutingTable, OrderIsLexicographicOverTheFields)
{
    // Each neighbouring pair is decided by an earlier field than the last one. Destination 2 comes
    // before 10, so fields compare as numbers and not as text, and source index 1 outweighs the
    // larger destination 10 before it.
    const std::vector<Connection> ordered = {Connection(0, 0, 1, 2, 0), Connection(0, 0, 1, 10, 0),
                                             Connection(0, 1, 1, 0, 0), Connection(1, 0, 0, 0, 0)};
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
    // Adding from last to first means each new connection belongs in front of those already there,
    // so plain appending would end up exactly reversed.
    CMIDIRoutingTable table;
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        ASSERT_TRUE(table.AddConnection(*it));
    EXPECT_EQ(List(table), ordered);
}

TEST(MIDIRoutingTable, RemovesByPattern)
{
    CMIDIRoutingTable table = Routing({Connection(kPort, 0, kSlot, 3, 0), Connection(kPort, 2, kSlot, 3, 4),
                                       Connection(kPort, 2, kSlot, 4, 0), Connection(kSlot, 3, kPort, 0, 0)});
    // In a pattern -1 matches any value, and channel 0 matches every channel. This removes both
    // connections from ports to slot 3, on channels 0 and 4, and keeps the one to slot 4 and the
    // one leaving slot 3.
    EXPECT_TRUE(table.RemoveConnections(Connection(kPort, -1, kSlot, 3, 0)));
    EXPECT_EQ(List(table), (std::vector<Connection>{Connection(kPort, 2, kSlot, 4, 0),
                                                    Connection(kSlot, 3, kPort, 0, 0)}));
    // The same pattern now finds nothing, and the answer is false: it tells whether something was
    // removed.
    EXPECT_FALSE(table.RemoveConnections(Connection(kPort, -1, kSlot, 3, 0)));
    // A channel in the pattern selects only that channel.
    table = Routing({Connection(kPort, 0, kSlot, 1, 0), Connection(kPort, 0, kSlot, 1, 9)});
    // The all-channels connection between the same ends stays, although it covers channel 9 too.
    // The pattern is matched against the stored channel.
    EXPECT_TRUE(table.RemoveConnections(Connection(-1, -1, -1, -1, 9)));
    EXPECT_EQ(List(table), (std::vector<Connection>{Connection(kPort, 0, kSlot, 1, 0)}));
}

TEST(MIDIRoutingTable, AnswersOnlyItsClassIdAndComparesInOrder)
{
    CMIDIRoutingTable table = Routing({k1300});
    const char* classId = Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId;
    EXPECT_EQ(table.GetInterface(classId), static_cast<void*>(&table));
    EXPECT_EQ(table.GetInterface(Runtime::TTypeInfo<IDynamicPropertyValue>::TypeId), nullptr);
    EXPECT_EQ(table.GetInterface(nullptr), nullptr);
    EXPECT_FALSE(table.IsEqual(CParamsMappingTable()));
    EXPECT_FALSE(table.IsEqual(Routing({k1300, k1305})));
    // Both lists hold the same two connections, but the comparison goes position by position.
    // Equal content therefore depends on the tables being kept sorted.
    EXPECT_FALSE(Routing({k1305, k1307}).IsEqual(Routing({k1307, k1305})));
    std::unique_ptr<IDynamicPropertyValue> clone(table.Clone());
    EXPECT_TRUE(table.IsEqual(*clone));

    std::unique_ptr<IDynamicPropertyValue> made(static_cast<IDynamicPropertyValue*>(
        Runtime::CreateObject(classId, Runtime::TTypeInfo<IDynamicPropertyValue>::TypeId)));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsEqual(CMIDIRoutingTable()));
}

TEST(MIDIRoutingTable, RoundTripsThroughXmlAndIsRecreatedByClassId)
{
    CMIDIRoutingTable table;
    for (int slot = 0; slot < 64; ++slot)
        ASSERT_TRUE(table.AddConnection(Connection(kPort, 0, kSlot, slot, 0)));
    // Together with the 64 above, this one and the next make 66 connections, in both directions
    // and with an index and a channel of 16, so the round trip covers more than small values.
    ASSERT_TRUE(table.AddConnection(Connection(kSlot, 5, kPort, 16, 0)));
    ASSERT_TRUE(table.AddConnection(Connection(kPort, 3, kSlot, 9, 16)));
    std::unique_ptr<IDynamicPropertyValue> read = RoundTripThroughXml(table);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->GetInterface(Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId), nullptr);
    EXPECT_TRUE(table.IsEqual(*read));
}

TEST(MIDIRoutingTable, WritesTheConnectionsRecordAndAnswersTheWrites)
{
    // Connections are written in list order, which here is not the sorted order. "c1" is therefore
    // the slot to port connection with destination 2, and "c2" is the one on channel 4.
    const CMIDIRoutingTable table =
        Routing({k1300, Connection(kSlot, 3, kPort, 2, 0), Connection(kPort, 1, kSlot, 0, 4)});
    CMemDataObject record;
    ASSERT_TRUE(table.SerializeTo(record));
    std::int32_t value = 0;
    ASSERT_TRUE(ReadIntAt(record, {"connections", "cCount"}, value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(ReadIntAt(record, {"connections", "c2", "channel"}, value));
    EXPECT_EQ(value, 4);
    ASSERT_TRUE(ReadIntAt(record, {"connections", "c1", "destinationIndex"}, value));
    EXPECT_EQ(value, 2);

    CMemDataObject empty;
    ASSERT_TRUE(CMIDIRoutingTable().SerializeTo(empty));
    // An empty table still writes its count. Without it a full read would fail instead of emptying
    // the table.
    ASSERT_TRUE(ReadIntAt(empty, {"connections", "cCount"}, value));
    EXPECT_EQ(value, 0);

    for (const char* key : {"connections", "cCount", "c1", "sourceType", "channel"})
    {
        CRefusingWriter writer(key);
        EXPECT_FALSE(table.SerializeTo(writer)) << key;
    }
}

TEST(MIDIRoutingTable, ReadingSortsAndKeepsTheStoredCount)
{
    // Out of order in the record: sorted, and equal to the same connections added one by one.
    const std::vector<Connection> stored = {Connection(kSlot, 2, kPort, 0, 0), k1307,
                                            Connection(kPort, 0, kSlot, 1, 0), k1305};
    CMIDIRoutingTable table;
    EXPECT_TRUE(table.DeSerializeFrom(RoutingRecord(true, 4, stored)));
    CMIDIRoutingTable added;
    // None of these four pushes another out, because the two that share their ends use different
    // single channels. The added table thus holds all four, sorted.
    for (const Connection& c : stored)
        ASSERT_TRUE(added.AddConnection(c));
    EXPECT_TRUE(table.IsEqual(added));

    // A shorter record drops the rest; a count of 0 empties.
    EXPECT_TRUE(table.DeSerializeFrom(RoutingRecord(true, 1, {k1300})));
    EXPECT_EQ(List(table), std::vector<Connection>{k1300});
    EXPECT_TRUE(table.DeSerializeFrom(RoutingRecord(true, 0, {})));
    EXPECT_TRUE(table.connections.empty());

    // Duplicates and mixed channels found in a record stay (only the order is restored).
    EXPECT_TRUE(table.DeSerializeFrom(RoutingRecord(true, 3, {k1305, k1300, k1305})));
    // AddConnection would not let these three stand together. Reading does not apply its rules, so
    // a stored table comes back with everything it held.
    EXPECT_EQ(List(table), (std::vector<Connection>{k1300, k1305, k1305}));

    // A missing connection ends the appending: nothing after a gap is taken.
    table = CMIDIRoutingTable();
    EXPECT_FALSE(table.DeSerializeFrom(RoutingRecord(true, 3, {k1300})));
    // Unlike the mapping table, which fills gaps with empty entries, this list ends up shorter
    // than the stored count of 3.
    EXPECT_EQ(List(table), std::vector<Connection>{k1300});

    // No count: a full read fails; an undo snapshot reads the present connections in place.
    table = Routing({k1300, k1307});
    const CMemDataObject noCount = RoutingRecord(false, 0, {Connection(kPort, 5, kSlot, 3, 0)});
    EXPECT_FALSE(table.DeSerializeFrom(noCount));
    EXPECT_EQ(List(table), (std::vector<Connection>{k1300, k1307}));
    // "c0" refers to the position in the list, so it replaces k1300. The list is then sorted
    // again, and the new connection from port 5 moves behind k1307 from port 0.
    EXPECT_TRUE(table.DeSerializeFrom(CIncrementalView(noCount)));
    EXPECT_EQ(List(table), (std::vector<Connection>{k1307, Connection(kPort, 5, kSlot, 3, 0)}));
}

TEST(MIDIRoutingTable, NegativeOrHugeStoredCountsAreRefused)
{
    const std::int32_t refused[] = {-1, INT_MIN, kMaxMIDIConnections + 1, INT_MAX};
    for (std::int32_t count : refused)
    {
        // The wrong order is what makes the check sharp: a refused read that still sorted the list
        // would be noticed.
        CMIDIRoutingTable table = Routing({k1307, k1305}); // deliberately out of order
        const CMemDataObject record = RoutingRecord(true, count, {k1300});
        EXPECT_FALSE(table.DeSerializeFrom(record)) << count;
        EXPECT_EQ(List(table), (std::vector<Connection>{k1307, k1305})) << count;
        EXPECT_FALSE(table.DeSerializeFrom(CIncrementalView(record))) << count;
        EXPECT_EQ(List(table), (std::vector<Connection>{k1307, k1305})) << count;
    }
    // Pins the limit at 17 * 64 * 17 = 18496, so that changing the constant shows up here.
    EXPECT_EQ(kMaxMIDIConnections, 17 * 64 * 17);
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
