/*
 * Tests snapshots that store a state relative to an earlier one. Writing to a snapshot with a base
 * compares each value with the base's entry: equal bits share that entry, other values get their
 * own, and nested objects are compared the same way one level down. A reader sees a complete state
 * in either case. Two neighbouring snapshots can be turned into a difference for an incremental
 * read, and bases are held by shared ownership until they are released. The tests check sharing
 * directly through SharesEntry and use counts, since the values alone would not show it.
 */
#include "serialization/IncrementalMemDataObject.h"
#include "serialization/MemDataObject.h"

#include "SerializationTestUtil.h"
#include "core/StringHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "support/TestValues.h"

namespace
{

using namespace Velto::Serialization;
using SerializationTest::CReaderFn;
using SerializationTest::CWriterFn;
using SerializationTest::ReadText;
using SerializationTest::SameBits;
using Snapshot = std::shared_ptr<CIncrementalMemDataObject>;

// Runs one complete write pass over an optional base. What the pass does not write is absent from
// the snapshot, even if the base has it. Results of the single writes are not checked here.
Snapshot MakeSnapshot(const Snapshot& base, const std::function<void(IWriteDataStream&)>& write)
{
    auto snapshot = std::make_shared<CIncrementalMemDataObject>(base, false, nullptr);
    write(*snapshot);
    return snapshot;
}

// Reports a failed read under its key and then returns -1, so the comparison at the caller fails
// too.
double ReadDoubleOf(const IReadDataStream& stream, const char* key)
{
    double value = -1.0;
    EXPECT_TRUE(stream.ReadDouble(key, value)) << key;
    return value;
}

// Reads one double inside a nested object. The nested read's result is passed on as the result of
// ReadObject, so a missing inner key is reported just like a missing object.
double NestedDouble(const IReadDataStream& stream, const char* object, const char* key)
{
    double value = -1.0;
    CReaderFn reader([&](const IReadDataStream& nested) { return nested.ReadDouble(key, value); });
    EXPECT_TRUE(stream.ReadObject(object, reader)) << object << "." << key;
    return value;
}

// A state of every kind, with a nested object holding two doubles.
void WriteEveryKind(IWriteDataStream& stream, double nestedY)
{
    // Ten bytes with a zero at the front and values above 127, which a text-like treatment of the
    // block would cut or alter. Index 3 is 250 and index 9 is 9, the positions checked after
    // reading.
    const unsigned char bytes[] = {0, 1, 2, 250, 251, 252, 253, 254, 255, 9};
    stream.WriteBool("flag", true);
    stream.WriteInt("int", -7);
    stream.WriteInt64("int64", std::int64_t{1} << 40);
    stream.WriteFloat("float", 0.25f);
    stream.WriteDouble("double", 1e-7);
    stream.WriteString("text", "a text longer than eight bytes");
    stream.WriteString("short", "ab");
    stream.WriteString("null", nullptr);
    stream.WriteData("block", bytes, sizeof bytes);
    stream.WriteData("empty", nullptr, 0);
    stream.WriteObject("nested", CWriterFn(
                                     [nestedY](IWriteDataStream& nested)
                                     {
                                         nested.WriteDouble("x", 0.5);
                                         nested.WriteDouble("y", nestedY);
                                         return true;
                                     }));
}

// The eleven keys of WriteEveryKind. A key added there must be added here as well, because the
// tests compare entry counts with this size.
const std::vector<std::string> kEveryKey = {"flag",  "int",  "int64", "float", "double", "text",
                                            "short", "null", "block", "empty", "nested"};

// Writes the same state twice, the second time over the first. The second snapshot owns no value
// of its own, and yet it must read like a full stream in each kind.
TEST(IncrementalMemDataObject, SameStateSharesEveryEntryAndReadsBack)
{
    const Snapshot base = MakeSnapshot(nullptr, [](IWriteDataStream& s) { WriteEveryKind(s, 2.0); });
    EXPECT_FALSE(base->IsUnchanged()) << "a snapshot without a base is never unchanged";
    const Snapshot same = MakeSnapshot(base, [](IWriteDataStream& s) { WriteEveryKind(s, 2.0); });

    EXPECT_TRUE(same->IsUnchanged());
    // Being unchanged is not the same as being incremental: the snapshot still presents the whole
    // state, so a reader may treat a missing key as missing.
    EXPECT_FALSE(same->IsIncremental());
    EXPECT_EQ(same->GetCount(), static_cast<int>(kEveryKey.size()));
    for (const std::string& key : kEveryKey)
        EXPECT_TRUE(same->SharesEntry(*base, key.c_str())) << key;

    bool flag = false;
    std::int32_t integer = 0;
    std::int64_t integer64 = 0;
    float single = 0;
    EXPECT_TRUE(same->ReadBool("flag", flag) && flag);
    EXPECT_TRUE(same->ReadInt("int", integer));
    EXPECT_EQ(integer, -7);
    EXPECT_TRUE(same->ReadInt64("int64", integer64));
    EXPECT_EQ(integer64, std::int64_t{1} << 40);
    EXPECT_TRUE(same->ReadFloat("float", single));
    EXPECT_EQ(single, 0.25f);
    // Compared by bits because 1e-7 has no exact binary form, so any detour through text or float
    // would show.
    EXPECT_TRUE(SameBits(1e-7, ReadDoubleOf(*same, "double")));
    EXPECT_EQ(ReadText(*same, "text"), "a text longer than eight bytes");
    EXPECT_EQ(ReadText(*same, "short"), "ab");
    EXPECT_EQ(ReadText(*same, "null"), "<null>");
    EXPECT_EQ(NestedDouble(*same, "nested", "y"), 2.0);

    unsigned char* block = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(same->ReadData("block", block, length));
    // ReadData hands over a new array that the caller must free. The owner is set at once, since
    // the raw pointer is reused for the empty block below.
    std::unique_ptr<unsigned char[]> owned(block);
    ASSERT_EQ(length, 10u);
    EXPECT_EQ(block[3], 250);
    // An empty block is a successful read that gives a null pointer and length 0, so there is
    // nothing to free.
    EXPECT_TRUE(same->ReadData("empty", block, length));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0u);
}

// A snapshot copied into a memory object (a slot's record kept whole from an undo state): every
// value of every kind, those it shares with its base and those of nested objects included.
TEST(IncrementalMemDataObject, CopyToWritesEveryValueOfEveryKind)
{
    const Snapshot base = MakeSnapshot(nullptr, [](IWriteDataStream& s) { WriteEveryKind(s, 2.0); });
    // Differs from its base in nested y alone, so most of what is copied below lives in entries
    // shared with the base.
    const Snapshot next = MakeSnapshot(base, [](IWriteDataStream& s) { WriteEveryKind(s, 3.0); });
    // Makes sure the copy really meets a shared entry; without this the test could pass on values
    // the snapshot owns itself.
    ASSERT_TRUE(next->SharesEntry(*base, "text"));
    CMemDataObject copy;
    ASSERT_TRUE(next->CopyTo(copy));
    EXPECT_EQ(copy.GetCount(), static_cast<int>(kEveryKey.size()));

    bool flag = false;
    std::int32_t integer = 0;
    std::int64_t integer64 = 0;
    float single = 0;
    EXPECT_TRUE(copy.ReadBool("flag", flag) && flag);
    EXPECT_TRUE(copy.ReadInt("int", integer));
    EXPECT_EQ(integer, -7);
    EXPECT_TRUE(copy.ReadInt64("int64", integer64));
    EXPECT_EQ(integer64, std::int64_t{1} << 40);
    EXPECT_TRUE(copy.ReadFloat("float", single));
    EXPECT_EQ(single, 0.25f);
    EXPECT_TRUE(SameBits(1e-7, ReadDoubleOf(copy, "double")));
    EXPECT_EQ(ReadText(copy, "text"), "a text longer than eight bytes");
    EXPECT_EQ(ReadText(copy, "null"), "<null>");
    EXPECT_EQ(NestedDouble(copy, "nested", "x"), 0.5);
    // 3.0 is the snapshot's own nested value; the 2.0 of the base would mean the copy had followed
    // the wrong state.
    EXPECT_EQ(NestedDouble(copy, "nested", "y"), 3.0);
    unsigned char* block = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(copy.ReadData("block", block, length));
    std::unique_ptr<unsigned char[]> owned(block);
    ASSERT_EQ(length, 10u);
    EXPECT_EQ(block[9], 9);
    EXPECT_TRUE(copy.ReadData("empty", block, length));
    EXPECT_EQ(length, 0u);
}

// A read succeeds only for the kind and width that were written, with no conversion, and a failed
// read leaves the caller's variable alone.
TEST(IncrementalMemDataObject, ReadsNeedTheKindAndSizeWritten)
{
    CIncrementalMemDataObject object;
    object.WriteInt64("wide", 5);
    object.WriteInt("narrow", 6);
    object.WriteData("block", "abc", 3);

    // The 42s are in none of the entries, so finding them afterwards shows that the failed reads
    // wrote nothing.
    std::int32_t narrow = 42;
    std::int64_t wide = 42;
    double real = 42;
    EXPECT_FALSE(object.ReadInt("wide", narrow)) << "same tag, other size";
    EXPECT_FALSE(object.ReadInt64("narrow", wide));
    EXPECT_FALSE(object.ReadDouble("narrow", real));
    EXPECT_FALSE(object.ReadDouble("missing", real));
    EXPECT_EQ(narrow, 42);
    EXPECT_EQ(wide, 42);
    EXPECT_EQ(real, 42);

    char buffer[3];
    std::uint32_t length = 0;
    // The length works in both directions: it goes in as the room available and comes out as the
    // size needed. A null destination asks for the size, a room of 2 fails but reports 3, and with
    // that 3 the same call succeeds.
    EXPECT_TRUE(object.ReadDataInto("block", nullptr, length));
    EXPECT_EQ(length, 3u);
    length = 2;
    EXPECT_FALSE(object.ReadDataInto("block", buffer, length));
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(object.ReadDataInto("block", buffer, length));
    EXPECT_EQ(std::string(buffer, 3), "abc");

    // The callback must not run at all when the entry is no object, so merely being called counts
    // as a failure.
    CReaderFn never(
        [](const IReadDataStream&)
        {
            ADD_FAILURE() << "a number is not an object";
            return true;
        });
    EXPECT_FALSE(object.ReadObject("narrow", never));
}

// Each case writes one key over a base that holds another value (or the same): whether the
// snapshot shares the base's value, and what reads back.
struct ChangeCase
{
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    // Writes the base snapshot.
    std::function<void(IWriteDataStream&)> before;
    // Writes the snapshot on top of that base, and later a plain object as the reference for
    // reading.
    std::function<void(IWriteDataStream&)> after;
    // Expected result for both the whole snapshot and the entry "v".
    bool unchanged;
};

class IncrementalChange : public testing::TestWithParam<ChangeCase>
{
};

using TessellarTest::kNaN;
using TessellarTest::kNaNf;

// The pairs sit where comparing by value and comparing by bits disagree. 0.0 and -0.0 are equal as
// numbers but differ in the sign bit, so they are not shared; NaN is unequal to itself but has the
// same bits, so it is. The same number in another width or kind counts as a change, and so does an
// empty text over a null one. LongerBlock may read 3 bytes of "ab" because the literal ends with a
// zero byte.
INSTANTIATE_TEST_SUITE_P(
    Values, IncrementalChange,
    testing::Values(ChangeCase{"SameDouble", [](IWriteDataStream& s) { s.WriteDouble("v", 0.5); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", 0.5); }, true},
                    ChangeCase{"NaNOverZero", [](IWriteDataStream& s) { s.WriteDouble("v", 0.0); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", kNaN); }, false},
                    ChangeCase{"ZeroOverNaN", [](IWriteDataStream& s) { s.WriteDouble("v", kNaN); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", 0.0); }, false},
                    ChangeCase{"SameNaN", [](IWriteDataStream& s) { s.WriteDouble("v", kNaN); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", kNaN); }, true},
                    ChangeCase{"NegativeZero", [](IWriteDataStream& s) { s.WriteDouble("v", 0.0); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", -0.0); }, false},
                    ChangeCase{"FloatNaNOverOne", [](IWriteDataStream& s) { s.WriteFloat("v", 1.0f); },
                               [](IWriteDataStream& s) { s.WriteFloat("v", kNaNf); }, false},
                    ChangeCase{"IntOverInt64", [](IWriteDataStream& s) { s.WriteInt64("v", 3); },
                               [](IWriteDataStream& s) { s.WriteInt("v", 3); }, false},
                    ChangeCase{"DoubleOverFloat", [](IWriteDataStream& s) { s.WriteFloat("v", 0.5f); },
                               [](IWriteDataStream& s) { s.WriteDouble("v", 0.5); }, false},
                    ChangeCase{"SameText", [](IWriteDataStream& s) { s.WriteString("v", "abc"); },
                               [](IWriteDataStream& s) { s.WriteString("v", "abc"); }, true},
                    ChangeCase{"EmptyOverNullText", [](IWriteDataStream& s) { s.WriteString("v", nullptr); },
                               [](IWriteDataStream& s) { s.WriteString("v", ""); }, false},
                    ChangeCase{"NullOverNullText", [](IWriteDataStream& s) { s.WriteString("v", nullptr); },
                               [](IWriteDataStream& s) { s.WriteString("v", nullptr); }, true},
                    ChangeCase{"LongerBlock", [](IWriteDataStream& s) { s.WriteData("v", "ab", 2); },
                               [](IWriteDataStream& s) { s.WriteData("v", "ab", 3); }, false},
                    ChangeCase{"NullOverEmptyBlock", [](IWriteDataStream& s) { s.WriteData("v", "", 0); },
                               [](IWriteDataStream& s) { s.WriteData("v", nullptr, 0); }, true},
                    ChangeCase{"NewKey", [](IWriteDataStream& s) { s.WriteBool("other", true); },
                               [](IWriteDataStream& s) { s.WriteBool("v", true); }, false},
                    ChangeCase{"BoolFlipped", [](IWriteDataStream& s) { s.WriteBool("v", true); },
                               [](IWriteDataStream& s) { s.WriteBool("v", false); }, false}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST_P(IncrementalChange, SharesOnlyEqualBits)
{
    const ChangeCase& c = GetParam();
    const Snapshot base = MakeSnapshot(nullptr, c.before);
    const Snapshot next = MakeSnapshot(base, c.after);
    // In these cases one entry decides both answers. For NewKey the base has no "v" to share, and
    // its own key is not written again.
    EXPECT_EQ(next->IsUnchanged(), c.unchanged);
    EXPECT_EQ(next->SharesEntry(*base, "v"), c.unchanged);

    // What reads back is exactly what was written last, bit for bit.
    CIncrementalMemDataObject plain;
    c.after(plain);
    // The two start with different values, so a read that reports success without storing anything
    // cannot pass the comparison. Cases that do not write a double skip this block.
    double expected = 1.0;
    double actual = 2.0;
    if (plain.ReadDouble("v", expected))
    {
        ASSERT_TRUE(next->ReadDouble("v", actual));
        EXPECT_TRUE(SameBits(expected, actual));
    }
}

// Changes a value one level down. The nested entry can no longer be shared, but its siblings and
// the other nested value still are.
TEST(IncrementalMemDataObject, OneNestedChangeSharesEverythingElse)
{
    const Snapshot base = MakeSnapshot(nullptr, [](IWriteDataStream& s) { WriteEveryKind(s, 2.0); });
    const Snapshot next = MakeSnapshot(base, [](IWriteDataStream& s) { WriteEveryKind(s, 3.0); });

    EXPECT_FALSE(next->IsUnchanged());
    for (const std::string& key : kEveryKey)
        EXPECT_EQ(next->SharesEntry(*base, key.c_str()), key != "nested") << key;
    const auto nestedBase = base->GetNestedObject("nested");
    const auto nestedNext = next->GetNestedObject("nested");
    ASSERT_NE(nestedNext, nullptr);
    // The nested snapshot takes the base's nested snapshot as its own base, which is what makes
    // sharing possible inside it.
    EXPECT_EQ(nestedNext->GetBase(), nestedBase.get());
    EXPECT_TRUE(nestedNext->SharesEntry(*nestedBase, "x"));
    EXPECT_FALSE(nestedNext->SharesEntry(*nestedBase, "y"));
    EXPECT_EQ(NestedDouble(*next, "nested", "y"), 3.0);
    // Writing the successor must leave the base's value as it was; otherwise undo would have
    // nothing to return to.
    EXPECT_EQ(NestedDouble(*base, "nested", "y"), 2.0);
}

// A snapshot is defined by its own write pass and not by its base. The keys are also written in
// another order than in the base, which must not disturb the matching.
TEST(IncrementalMemDataObject, KeysNotWrittenAgainAreDropped)
{
    const Snapshot base = MakeSnapshot(nullptr,
                                       [](IWriteDataStream& s)
                                       {
                                           s.WriteDouble("kept", 1.0);
                                           s.WriteDouble("dropped", 2.0);
                                           s.WriteDouble("changed", 3.0);
                                       });
    const Snapshot next =
        MakeSnapshot(base,
                     [](IWriteDataStream& s)
                     {
                         s.WriteDouble("changed", 4.0);
                         s.WriteDouble("kept", 1.0);
                         s.WriteDouble("changed", 5.0); // written twice in one pass: the last value stays
                     });
    // Two keys remain: "dropped" was not written, and writing "changed" twice replaced the value
    // instead of adding an entry.
    EXPECT_EQ(next->GetCount(), 2);
    EXPECT_FALSE(next->HasValue("dropped"));
    EXPECT_TRUE(next->SharesEntry(*base, "kept"));
    EXPECT_EQ(ReadDoubleOf(*next, "changed"), 5.0);
    EXPECT_TRUE(base->HasValue("dropped")) << "the base is never changed by its successor";
    EXPECT_EQ(base->GetCount(), 3);
}

TEST(IncrementalMemDataObject, FailedNestedWriteLeavesTheKeyWithoutValue)
{
    const Snapshot base = MakeSnapshot(
        nullptr, [](IWriteDataStream& s)
        { s.WriteObject("obj", CWriterFn([](IWriteDataStream& n) { return n.WriteInt("a", 1); })); });
    // Built by hand instead of through the helper, because the test needs the result of the nested
    // write.
    auto next = std::make_shared<CIncrementalMemDataObject>(base, false, nullptr);
    EXPECT_FALSE(next->WriteObject("obj", CWriterFn(
                                              [](IWriteDataStream& n)
                                              {
                                                  // Writes the same value as the base before failing,
                                                  // so a match with the base must not bring the object
                                                  // back.
                                                  n.WriteInt("a", 1);
                                                  return false;
                                              })));
    // The key is left empty instead of falling back to the base's object, and the base keeps its
    // own.
    EXPECT_FALSE(next->HasValue("obj"));
    EXPECT_TRUE(base->HasValue("obj"));
}

// Takes the difference in both directions. The two states differ in nested y and in one key that
// exists on one side each.
TEST(IncrementalMemDataObject, DifferenceHoldsOnlyWhatChanged)
{
    const Snapshot older = MakeSnapshot(nullptr,
                                        [](IWriteDataStream& s)
                                        {
                                            WriteEveryKind(s, 2.0);
                                            s.WriteDouble("onlyOlder", 1.0);
                                        });
    const Snapshot newer = MakeSnapshot(older,
                                        [](IWriteDataStream& s)
                                        {
                                            WriteEveryKind(s, 3.0);
                                            s.WriteDouble("onlyNewer", 1.0);
                                        });

    for (bool undo : {true, false})
    {
        SCOPED_TRACE(undo ? "newer to older" : "older to newer");
        CIncrementalMemDataObject difference;
        // Counted on the target side before the difference exists. One more user afterwards proves
        // that the entry was shared, not copied.
        const int nestedUses = (undo ? older : newer)->GetNestedObject("nested")->GetUseCount("y");
        // The first argument is the state to leave and the second the state to reach; the
        // difference carries the values of the second.
        ASSERT_TRUE(undo ? CIncrementalMemDataObject::MakeDifference(*newer, *older, difference)
                         : CIncrementalMemDataObject::MakeDifference(*older, *newer, difference));
        EXPECT_TRUE(difference.IsIncremental());
        EXPECT_EQ(difference.GetCount(), 2) << "the nested object and the key only the target has";
        EXPECT_TRUE(difference.HasValue(undo ? "onlyOlder" : "onlyNewer"));
        // A key that the target lacks is not mentioned in the difference, so an incremental reader
        // gets no sign of its removal.
        EXPECT_FALSE(difference.HasValue(undo ? "onlyNewer" : "onlyOlder"));
        const auto nested = difference.GetNestedObject("nested");
        ASSERT_NE(nested, nullptr);
        EXPECT_TRUE(nested->IsIncremental());
        // The nested object is reduced too: it holds y but not the unchanged x, and is marked
        // incremental for its reader.
        EXPECT_EQ(nested->GetCount(), 1);
        EXPECT_EQ(NestedDouble(difference, "nested", "y"), undo ? 2.0 : 3.0);
        EXPECT_EQ(nested->GetUseCount("y"), nestedUses + 1) << "the difference shares the entry";
    }
}

TEST(IncrementalMemDataObject, DifferenceNeedsNeighbours)
{
    const Snapshot a = MakeSnapshot(nullptr, [](IWriteDataStream& s) { s.WriteInt("v", 1); });
    const Snapshot b = MakeSnapshot(a, [](IWriteDataStream& s) { s.WriteInt("v", 2); });
    const Snapshot c = MakeSnapshot(b, [](IWriteDataStream& s) { s.WriteInt("v", 3); });
    CIncrementalMemDataObject difference;
    difference.WriteInt("untouched", 9);
    // Each snapshot is based on the one before it, so a and c are two steps apart. The call fails
    // and leaves the output as it was, with its one entry and not incremental.
    EXPECT_FALSE(CIncrementalMemDataObject::MakeDifference(*a, *c, difference));
    EXPECT_EQ(difference.GetCount(), 1);
    EXPECT_FALSE(difference.IsIncremental());

    // Everything differs: the difference is complete, so it is not incremental.
    CIncrementalMemDataObject full;
    // The single key differs between b and c, so the result holds the entire target state and may
    // be read as a full stream.
    ASSERT_TRUE(CIncrementalMemDataObject::MakeDifference(*b, *c, full));
    EXPECT_FALSE(full.IsIncremental());
}

TEST(IncrementalMemDataObject, BasesAndSharedValuesOutliveTheirFirstHolder)
{
    Snapshot base = MakeSnapshot(nullptr, [](IWriteDataStream& s) { WriteEveryKind(s, 2.0); });
    // Weak pointers observe the old step without keeping it alive, so expiry shows exactly when
    // its last owner let go.
    const std::weak_ptr<CIncrementalMemDataObject> baseNested = base->GetNestedObject("nested");
    Snapshot next = MakeSnapshot(base, [](IWriteDataStream& s) { WriteEveryKind(s, 3.0); });
    const std::weak_ptr<CIncrementalMemDataObject> weakBase = base;
    // Gives up the test's own reference. From here on the old step lives only through the
    // successor that is based on it.
    base.reset();

    // The nested snapshot's base is held by count, not borrowed.
    ASSERT_FALSE(weakBase.expired());
    ASSERT_FALSE(baseNested.expired());
    EXPECT_EQ(next->GetNestedObject("nested")->GetBase(), baseNested.lock().get());
    EXPECT_EQ(ReadText(*next, "text"), "a text longer than eight bytes");

    // Releasing the bases frees the old step, nested snapshots included.
    next->ReleaseBases();
    EXPECT_TRUE(weakBase.expired());
    EXPECT_TRUE(baseNested.expired());
    EXPECT_EQ(next->GetNestedObject("nested")->GetBase(), nullptr);
    // x was shared with the old step. Its entry has its own count of users, so it survives the
    // snapshot that first held it.
    EXPECT_EQ(NestedDouble(*next, "nested", "x"), 0.5) << "shared values stay with their last holder";

    const std::weak_ptr<CIncrementalMemDataObject> nextNested = next->GetNestedObject("nested");
    // Drops the last owner of the top snapshot; its nested snapshot has to go with it.
    next.reset();
    EXPECT_TRUE(nextNested.expired());
}

// Rewrites a snapshot in place. The base stays attached through Clear, so a second pass can find
// the old entries and share them again.
TEST(IncrementalMemDataObject, ClearAndRewriteSharesWithTheBaseAgain)
{
    const Snapshot base = MakeSnapshot(nullptr,
                                       [](IWriteDataStream& s)
                                       {
                                           s.WriteDouble("a", 1.0);
                                           s.WriteDouble("b", 2.0);
                                       });
    // Differs from the base in a and lacks b, so neither entry is shared before the rewrite.
    const Snapshot next = MakeSnapshot(base, [](IWriteDataStream& s) { s.WriteDouble("a", 5.0); });
    EXPECT_EQ(next->GetCount(), 1);
    next->Clear();
    EXPECT_EQ(next->GetCount(), 0);
    // An emptied snapshot does not count as unchanged, although it has no differing value left.
    EXPECT_FALSE(next->IsUnchanged());
    // Has to come before the new pass: the flag starts afresh here and the following writes decide
    // it. With a = 1 and b = 2 both match the base, so the snapshot ends up unchanged.
    next->ResetUnchanged();
    next->WriteDouble("a", 1.0);
    next->WriteDouble("b", 2.0);
    EXPECT_TRUE(next->IsUnchanged());
    EXPECT_TRUE(next->SharesEntry(*base, "a"));
    EXPECT_TRUE(next->SharesEntry(*base, "b"));
    EXPECT_TRUE(next->RemoveValue("a"));
    // Removing a key that is already gone still reports success, so the result does not tell
    // whether the key existed.
    EXPECT_TRUE(next->RemoveValue("a"));
    EXPECT_FALSE(next->HasValue("a"));
    EXPECT_TRUE(base->HasValue("a"));
}

// Many keys, keys whose hashes are equal, and one change: every key reads back its own value,
// and the change is the only entry not shared.
TEST(IncrementalMemDataObject, LargeStateWithHashCollisions)
{
    // A precondition of the test: if the hash function changes, this fails first and another
    // colliding pair of keys has to be found.
    ASSERT_EQ(Velto::CoreUtilities::Fnv1a32("k32728"), Velto::CoreUtilities::Fnv1a32("k261234"));
    // Writes 2000 numbered keys and the two colliding ones. The second argument picks the change:
    // -1 for none, an index from 0 to 1999 for that key, -2 for the second colliding key.
    auto write = [](IWriteDataStream& s, int changed)
    {
        for (int i = 0; i < 2000; ++i)
            s.WriteDouble(("p" + std::to_string(i)).c_str(), i == changed ? -1.0 : i * 0.5);
        s.WriteInt("k32728", 1);
        s.WriteInt("k261234", changed == -2 ? 20 : 2);
    };
    const Snapshot base = MakeSnapshot(nullptr, [&](IWriteDataStream& s) { write(s, -1); });
    const Snapshot one = MakeSnapshot(base, [&](IWriteDataStream& s) { write(s, 1234); });
    // Based on the previous snapshot, so two things change here: p1234 goes from -1 back to 617,
    // and k261234 goes from 2 to 20.
    const Snapshot collided = MakeSnapshot(one, [&](IWriteDataStream& s) { write(s, -2); });

    EXPECT_EQ(one->GetCount(), 2002);
    for (int i = 0; i < 2000; ++i)
    {
        const std::string key = "p" + std::to_string(i);
        // The expected value depends on the index, so an entry found under the wrong key shows up
        // as a wrong number.
        ASSERT_EQ(ReadDoubleOf(*one, key.c_str()), i == 1234 ? -1.0 : i * 0.5) << key;
        ASSERT_EQ(one->SharesEntry(*base, key.c_str()), i != 1234) << key;
    }
    std::int32_t a = 0;
    std::int32_t b = 0;
    EXPECT_TRUE(collided->ReadInt("k32728", a));
    EXPECT_TRUE(collided->ReadInt("k261234", b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 20);
    // Its partner with the same hash has changed, yet this key still finds its own entry in the
    // base.
    EXPECT_TRUE(collided->SharesEntry(*one, "k32728"));

    CIncrementalMemDataObject difference;
    // Leads back from the last snapshot to the one before, so p1234 is -1 again in the result.
    ASSERT_TRUE(CIncrementalMemDataObject::MakeDifference(*collided, *one, difference));
    EXPECT_EQ(difference.GetCount(), 2) << "p1234 and k261234";
    EXPECT_EQ(ReadDoubleOf(difference, "p1234"), -1.0);

    // Removing one of two keys with equal hashes must not cut off the search for the other.
    collided->RemoveValue("k32728");
    EXPECT_FALSE(collided->HasValue("k32728"));
    EXPECT_TRUE(collided->ReadInt("k261234", b));
}

} // namespace
