/*
 * Checks the operations on tables of port connections, first as free functions on bare arrays of
 * two entries and then through AS_Conn by way of its PlugInConn base. Most operations run through
 * RunConnCases, which builds new tables for each case, calls the operation and compares the
 * result, the flag and the entry afterwards. Ports count from 1, so port p lives in entry p - 1.
 * Further tests cover the standard port format, what passes from the first input to the outputs,
 * and tables whose ports reach beyond their entries or which grow on demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "protools/library/shell/PlugInConnections.h"

namespace
{

// One checked operation on a table of two ports whose entry for port 1 may already hold a
// connection: its result, the flag it answers and what the entry of the port holds afterwards.
struct SConnCase
{
    const char* name;
    // Counts from 1: port 1 is entry 0 and port 2 is entry 1, while 0 and 3 are the nearest ports
    // outside the table.
    SInt32 port;
    bool occupied;      // port 1 holds the old connection beforehand
    bool newConnection; // the operation offers a non-null connection
    SInt16 result;
    int flag; // -1: no flag
    enum
    {
        // Compares with the pointer read before the call, so it fits empty and occupied entries
        // alike. For a port outside the table no entry is compared at all.
        kUnchanged,
        kOld,
        kNew,
        kEmpty
    } after;
};

using ConnOperation = std::function<SInt16(SInt32 port, SPlugInConnection* connection, UInt8* flag,
                                           SPlugInConnection** inputs, SPlugInConnection** outputs)>;

// Puts the old connection into both tables when a case is occupied; onOutputs only selects which
// of the two is compared afterwards. Operations on outputs must therefore pass true, or the check
// would look at the inputs they leave alone.
void RunConnCases(const std::string& operationName, const ConnOperation& operation,
                  std::initializer_list<SConnCase> cases, bool onOutputs = false)
{
    for (const SConnCase& c : cases)
    {
        SPlugInConnection old{}, offered{};
        SPlugInConnection* inputs[2] = {c.occupied ? &old : nullptr, nullptr};
        SPlugInConnection* outputs[2] = {c.occupied ? &old : nullptr, nullptr};
        SPlugInConnection** table = onOutputs ? outputs : inputs;
        // The range test comes before the index: port 0 would read entry -1 and port 3 entry 2,
        // both outside the array.
        SPlugInConnection* const before = c.port >= 1 && c.port <= 2 ? table[c.port - 1] : nullptr;
        // Neither 0 nor 1, so an operation that forgets to write its flag fails any case that
        // expects one of them.
        UInt8 flag = 0xEE;
        const SInt16 result = operation(c.port, c.newConnection ? &offered : nullptr, &flag, inputs, outputs);
        const std::string where = operationName + ": " + c.name;
        EXPECT_EQ(result, c.result) << where;
        if (c.flag >= 0)
        {
            EXPECT_EQ(flag, c.flag) << where;
        }
        if (c.port >= 1 && c.port <= 2)
        {
            SPlugInConnection* expected = c.after == SConnCase::kUnchanged ? before
                                          : c.after == SConnCase::kOld     ? &old
                                          : c.after == SConnCase::kNew     ? &offered
                                                                           : nullptr;
            EXPECT_EQ(table[c.port - 1], expected) << where;
        }
    }
}

TEST(PlugInConnectionsTest, CheckedOperationsOnATableOfTwoPorts)
{
    // A port outside the table is no error here: the result is 0 and the flag says not free.
    // ConnIsSet below answers kConnBadPort for the same ports, so the two are not simple
    // opposites.
    RunConnCases("ConnIsFree",
                 [](SInt32 p, SPlugInConnection*, UInt8* f, SPlugInConnection** in, SPlugInConnection**)
                 { return ConnIsFree(p, f, in, 2); },
                 {{"port 0", 0, false, false, 0, 0, SConnCase::kUnchanged},
                  {"port n + 1", 3, false, false, 0, 0, SConnCase::kUnchanged},
                  {"empty", 1, false, false, 0, 1, SConnCase::kUnchanged},
                  {"in use", 1, true, false, 0, 0, SConnCase::kUnchanged}});
    RunConnCases("ConnIsSet",
                 [](SInt32 p, SPlugInConnection*, UInt8* f, SPlugInConnection** in, SPlugInConnection**)
                 { return ConnIsSet(p, f, in, 2); },
                 {{"port 0", 0, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"port n + 1", 3, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"empty", 1, false, false, 0, 0, SConnCase::kUnchanged},
                  {"in use", 1, true, false, 0, 1, SConnCase::kUnchanged}});
    // Clearing an entry that is already empty is reported as kConnNotConnected, not as success.
    // The port 3 case fills port 1, but the port is refused before that matters.
    RunConnCases("ConnClear",
                 [](SInt32 p, SPlugInConnection*, UInt8*, SPlugInConnection** in, SPlugInConnection**)
                 { return ConnClear(p, in, 2); },
                 {{"port 0", 0, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"port n + 1", 3, true, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"empty", 1, false, false, kConnNotConnected, -1, SConnCase::kEmpty},
                  {"in use", 1, true, false, 0, -1, SConnCase::kEmpty}});
    // A non-null connection is refused while the entry is in use, and the old one stays. Offering
    // null to the same entry succeeds and empties it, so replacing a connection takes two calls.
    RunConnCases("ConnSetInput",
                 [](SInt32 p, SPlugInConnection* c, UInt8*, SPlugInConnection** in, SPlugInConnection**)
                 { return ConnSetInput(p, c, in, 2); },
                 {{"port 0", 0, false, true, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"port n + 1", 3, false, true, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"empty", 1, false, true, 0, -1, SConnCase::kNew},
                  {"in use, new one", 1, true, true, kConnInputInUse, -1, SConnCase::kOld},
                  {"in use, null", 1, true, false, 0, -1, SConnCase::kEmpty}});
    RunConnCases(
        "ConnSetOutput",
        [](SInt32 p, SPlugInConnection* c, UInt8*, SPlugInConnection**, SPlugInConnection** out)
        { return ConnSetOutput(p, c, out, 2); },
        {{"port 0", 0, false, true, kConnBadPort, -1, SConnCase::kUnchanged},
         {"in use, new one", 1, true, true, kConnOutputInUse, -1, SConnCase::kOld},
         {"in use, null", 1, true, false, 0, -1, SConnCase::kEmpty}},
        true);

    // The same through the pair of tables behind the abstract interface.
    const auto viaConn = [](auto call)
    {
        // Gives a call on the interface the shape of ConnOperation, so the same runner and case
        // rows serve both the free functions and the class.
        return
            [call](SInt32 p, SPlugInConnection* c, UInt8* f, SPlugInConnection** in, SPlugInConnection** out)
        {
            // The constructor below sets the entries to null, which would undo the occupied state
            // of the case. Entry 0 of each table is saved here and put back afterwards; entry 1
            // needs no saving because the runner leaves it null.
            SPlugInConnection* const keepIn = in[0];
            SPlugInConnection* const keepOut = out[0];
            AS_Conn conn(2, 2, in, out); // empties both tables
            EXPECT_EQ(in[0], nullptr);
            in[0] = keepIn;
            out[0] = keepOut;
            PlugInConn& abstract = conn;
            return call(abstract, p, c, f);
        };
    };
    RunConnCases("IsInputConnected",
                 viaConn([](PlugInConn& c, SInt32 p, SPlugInConnection*, UInt8* f)
                         { return c.IsInputConnected(p, f); }),
                 {{"port 0", 0, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"port n + 1", 3, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
                  {"in use", 1, true, false, 0, 1, SConnCase::kUnchanged}});
    // Follows ConnIsFree, with result 0 and flag 0 outside the table, where IsInputConnected
    // follows ConnIsSet and answers kConnBadPort.
    RunConnCases("IsOutputAvailable",
                 viaConn([](PlugInConn& c, SInt32 p, SPlugInConnection*, UInt8* f)
                         { return c.IsOutputAvailable(p, f); }),
                 {{"port 0", 0, false, false, 0, 0, SConnCase::kUnchanged},
                  {"port n + 1", 3, false, false, 0, 0, SConnCase::kUnchanged},
                  {"empty", 1, false, false, 0, 1, SConnCase::kUnchanged},
                  {"in use", 1, true, false, 0, 0, SConnCase::kUnchanged}},
                 true);
    RunConnCases(
        "ConnectInput",
        viaConn([](PlugInConn& c, SInt32 p, SPlugInConnection* x, UInt8*) { return c.ConnectInput(p, x); }),
        {{"port n + 1", 3, false, true, kConnBadPort, -1, SConnCase::kUnchanged},
         {"in use", 1, true, true, kConnInputInUse, -1, SConnCase::kOld}});
    RunConnCases(
        "ConnectOutput",
        viaConn([](PlugInConn& c, SInt32 p, SPlugInConnection* x, UInt8*) { return c.ConnectOutput(p, x); }),
        {{"in use", 1, true, true, kConnOutputInUse, -1, SConnCase::kOld},
         {"empty", 2, false, true, 0, -1, SConnCase::kNew}},
        true);
    RunConnCases(
        "DisconnectOutput",
        viaConn([](PlugInConn& c, SInt32 p, SPlugInConnection*, UInt8*) { return c.DisconnectOutput(p); }),
        {{"port 0", 0, false, false, kConnBadPort, -1, SConnCase::kUnchanged},
         {"empty", 2, false, false, kConnNotConnected, -1, SConnCase::kEmpty}},
        true);
}

TEST(PlugInConnectionsTest, StandardPortFormat)
{
    SPortFormatRecord record{};
    // Values that differ from zero and from each other, so that a fill which cleared or swapped
    // the host's bytes would show.
    record.fHostBytes[0] = 0x12;
    record.fHostBytes[1] = 0x34;
    EXPECT_EQ(FillStandardPortFormat(5, 6, &record), 0);
    EXPECT_EQ(record.fHostBytes[0], 0x12); // the host's bytes stay
    EXPECT_EQ(record.fHostBytes[1], 0x34);
    EXPECT_EQ(record.fWords[0], 1);
    EXPECT_EQ(record.fWords[1], 2);
    EXPECT_EQ(record.fWords[2], 1);
    EXPECT_EQ(record.fSampleRate, 44100.0f);

    // The rate need not be 44100, but 0 is refused. NaN is accepted: ordered comparisons with NaN
    // are false, so a check rewritten as "not greater than 0" would start to refuse it and fail
    // the third row.
    const struct
    {
        SInt16 words[3];
        float rate;
        SInt16 result;
    } cases[] = {
        {{1, 2, 1}, 48000.0f, 0},
        {{1, 2, 1}, 0.0f, kConnBadFormat},
        {{1, 2, 1}, std::nanf(""), 0},
        {{1, 1, 1}, 44100.0f, kConnBadFormat},
        {{2, 2, 1}, 44100.0f, kConnBadFormat},
    };
    for (const auto& c : cases)
    {
        SPortFormatRecord offered{{0, 0}, {c.words[0], c.words[1], c.words[2]}, c.rate};
        EXPECT_EQ(ValidatePortFormat(0, 0, &offered), c.result) << c.rate;
    }
}

TEST(PlugInConnectionsTest, FormatsAndLengthsPassFromTheFirstInput)
{
    SPlugInConnection in1{}, in2{}, out1{};
    in1.fStreamWords[0] = 7;
    in1.fStreamWords[1] = 8;
    in1.fLength = 32;
    // Differs from the first input's 32, so that a sum that took in the second input would show in
    // the totals below.
    in2.fLength = 5;
    out1.fLength = 1;
    SPlugInConnection* inputs[2] = {};
    SPlugInConnection* outputs[2] = {};
    AS_Conn conn(2, 2, inputs, outputs);
    conn.PropagateFirstInputFormat(); // no first input: nothing
    ASSERT_EQ(conn.ConnectInput(1, &in1), 0);
    ASSERT_EQ(conn.ConnectInput(2, &in2), 0);
    ASSERT_EQ(conn.ConnectOutput(1, &out1), 0);
    conn.PropagateFirstInputFormat();
    EXPECT_EQ(out1.fStreamWords[0], 7);
    EXPECT_EQ(out1.fStreamWords[1], 8);

    // The first input's 32 is added to the total, 100 + 32 = 132, and to the connected output, 1 +
    // 32 = 33. Both inputs end at 0, although the second one's 5 is added nowhere.
    SInt32 total = 100;
    conn.MoveFirstInputLength(&total);
    EXPECT_EQ(total, 132);
    EXPECT_EQ(out1.fLength, 33);
    EXPECT_EQ(in1.fLength, 0);
    EXPECT_EQ(in2.fLength, 0);

    // A pair without input ports has no first input to read.
    AS_Conn none(0, 2, nullptr, outputs);
    // Has to follow the constructor, which empties the table it is given. This is the same outputs
    // array that conn uses, so out1 is put back by hand.
    outputs[0] = &out1;
    none.PropagateFirstInputFormat();
    total = 0;
    none.MoveFirstInputLength(&total);
    EXPECT_EQ(total, 0);
    SInt16 count = -1;
    EXPECT_EQ(none.GetOutputPortCount(&count), 0);
    EXPECT_EQ(count, 2);
}

TEST(PlugInConnectionsTest, RangedAndGrowingTables)
{
    SPlugInConnection old{}, offered{};
    SPlugInConnection* table[2] = {&old, nullptr};
    // Ports 1 and 2 have entries in the table, ports 3 and 4 are valid without one, and port 5 is
    // out of range.
    SRangedConnTable ranged{2, table, 4};
    UInt8 flag = 0;
    EXPECT_EQ(ConnIsFreeRanged(ranged, 3, &flag), 0); // above the lower bound: always free
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ConnIsSetRanged(ranged, 4, &flag), 0);
    EXPECT_EQ(flag, 0);
    // Succeeds although nothing is connected, unlike ConnClear on an empty entry, because port 4
    // has no entry to empty.
    EXPECT_EQ(ConnClearRanged(ranged, 4), 0);
    EXPECT_EQ(ConnIsSetRanged(ranged, 1, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ConnIsSetRanged(ranged, 5, &flag), kConnBadPort);
    EXPECT_EQ(ConnClearRanged(ranged, 1), 0);
    EXPECT_EQ(table[0], nullptr);

    SGrowingConnTable growing;
    growing.upper = 10;
    EXPECT_EQ(SetGrowingEntry(growing, 3, &old), 0);
    // The capacity becomes twice the port that forced the growth: 2 * 3 = 6 here, and 2 * 7 = 14
    // once port 7 no longer fits into 6.
    EXPECT_EQ(growing.capacity, 6);
    EXPECT_EQ(growing.table[2], &old);
    // The entry is in use, so the answer is the status held in the table itself, and the old
    // connection stays, as the check after the growth confirms.
    EXPECT_EQ(SetGrowingEntry(growing, 3, &offered), growing.status);
    EXPECT_EQ(SetGrowingEntry(growing, 7, &offered), 0);
    EXPECT_EQ(growing.capacity, 14);
    EXPECT_EQ(growing.table[2], &old); // kept through the growth
    // One above the upper limit of 10. The limit decides here, not the capacity, which is already
    // 14.
    EXPECT_EQ(SetGrowingEntry(growing, 11, &offered), kConnBadPort);
    EXPECT_EQ(SetGrowingEntry(growing, 0, &offered), kConnBadPort);
    ReleaseGrowingTable(growing);
}

} // namespace
