/*
 * Checks how lists of named shape pointers, plain numbers and named values are written to a stream
 * and read back. A writer stores a count under the prefix plus "Count" and each element under the
 * prefix plus its index, and a reader brings an existing container to that state. The tests
 * contrast a full stream, where a missing entry is an error, with an incremental one, where
 * absence mostly means "unchanged". The shapes count their live instances in static counters, so
 * the fixture can check ownership after each test.
 */
#include "SerializationTestUtil.h"
#include "TestShapes.h"

#include "serialization/ContainerSerializers.h"
#include "serialization/MemDataObject.h"
#include "serialization/NamedValueSerializers.h"

#include <list>

namespace
{

using namespace SerializationTest;
using Velto::Core::CCharString;

using ShapeEntry = TSerializableNamedTypedPointer<IShape>;
using ShapeList = std::list<ShapeEntry>;
using ShapeWriter = TStdContainerSerializer<ShapeList>;
using ShapeReader = TStdContainerDeSerializer<ShapeEntry, ShapeList>;

// Fixture for the tests in this file, including those that use no shapes. The live counters are
// static and shared between tests, so an object lost by one test would also upset the checks of
// the tests after it.
class ContainerSerializersTest : public ::testing::Test
{
protected:
    // Runs after the test body has returned, when the body's local lists, entries and streams are
    // already destroyed. A count other than zero here therefore means an object was lost or
    // released twice.
    void TearDown() override
    {
        EXPECT_EQ(CSquare::live, 0) << "every square freed once";
        EXPECT_EQ(CCircle::live, 0) << "every circle freed once";
    }

    // Builds one entry per size, named by position: Shapes({10, 20}) gives "s0" of size 10 and
    // "s1" of size 20. The entry takes over the raw pointer, so callers free nothing.
    static ShapeList Shapes(std::initializer_list<double> sizes)
    {
        ShapeList list;
        int i = 0;
        for (double size : sizes)
            list.emplace_back(("s" + std::to_string(i++)).c_str(), new CSquare(size));
        return list;
    }
};

TEST_F(ContainerSerializersTest, EmptyListEmptiesAndFrees)
{
    const ShapeList none;
    CMemDataObject stored;
    // With no elements the count is the single value written, which is why the stream then holds
    // exactly one entry.
    ASSERT_TRUE(ShapeWriter(none, "curve").SerializeTo(stored));
    EXPECT_EQ(stored.GetCount(), 1);
    // Starts at -1 so that the expected 0 can come only from the stream.
    std::int32_t count = -1;
    EXPECT_TRUE(stored.ReadInt("curveCount", count));
    EXPECT_EQ(count, 0);

    // A stored count of 0 is a real state, unlike a missing count: the three squares must go, and
    // TearDown confirms that they were freed.
    ShapeList three = Shapes({1, 2, 3});
    ShapeReader reader(three, "curve");
    EXPECT_TRUE(reader.DeSerializeFrom(stored));
    EXPECT_TRUE(three.empty());
}

TEST_F(ContainerSerializersTest, MissingCount)
{
    ShapeList list = Shapes({1, 2});
    CMemDataObject full;
    // Writes an element by hand but no "curveCount". In a full stream the reader cannot tell the
    // size, so it fails and leaves both elements in place.
    ASSERT_TRUE(full.WriteObject("curve0", list.front()));
    EXPECT_FALSE(ShapeReader(list, "curve").DeSerializeFrom(full));
    EXPECT_EQ(list.size(), 2u);

    // In an incremental stream a missing count means the size did not change. The reader keeps its
    // two elements and still looks each one up, so "curve1" updates the second while the absent
    // "curve0" leaves the first at size 1.
    TIncremental<CMemDataObject> changes;
    ShapeEntry changed("renamed", new CSquare(7));
    ASSERT_TRUE(changes.WriteObject("curve1", changed));
    EXPECT_TRUE(ShapeReader(list, "curve").DeSerializeFrom(changes));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().GetValue()->Size(), 1) << "an element the stream does not carry is unchanged";
    EXPECT_STREQ(list.back().GetName(), "renamed");
    EXPECT_EQ(list.back().GetValue()->Size(), 7);
}

TEST_F(ContainerSerializersTest, UpdatesInPlaceAndGrowsOrShrinks)
{
    const ShapeList stored = Shapes({10, 20, 30});
    CMemDataObject stream;
    ASSERT_TRUE(ShapeWriter(stored, "c").SerializeTo(stream));

    ShapeList list = Shapes({1});
    // Kept to compare addresses later: an element whose stored class matches the one it holds is
    // read into the existing object, so pointers held elsewhere stay valid.
    IShape* const firstObject = list.front().GetValue();
    ASSERT_TRUE(ShapeReader(list, "c").DeSerializeFrom(stream));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front().GetValue(), firstObject) << "same class: read in place";
    // Walks 10, 20, 30, which checks the order of the elements as well as their values.
    double expected = 10;
    for (const auto& entry : list)
    {
        EXPECT_EQ(entry.GetValue()->Size(), expected);
        expected += 10;
    }

    // Reads a one-element stream into the list that now has three. The surplus two are dropped and
    // the first takes the new size 5.
    const ShapeList one = Shapes({5});
    CMemDataObject shorter;
    ASSERT_TRUE(ShapeWriter(one, "c").SerializeTo(shorter));
    ASSERT_TRUE(ShapeReader(list, "c").DeSerializeFrom(shorter));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().GetValue()->Size(), 5);
}

// Covers gaps in the elements and counts that cannot be used, on plain ints so that no ownership
// is involved.
TEST_F(ContainerSerializersTest, FullStreamAppendsNothingAfterAFailure)
{
    CMemDataObject stream;
    // The count promises three elements but "n1" is left out. The reader takes n0 = 1, fails at
    // index 1 and stops, so n2 is not appended and the list ends as {1}.
    ASSERT_TRUE(stream.WriteInt("nCount", 3));
    ASSERT_TRUE(stream.WriteInt("n0", 1));
    ASSERT_TRUE(stream.WriteInt("n2", 3));
    std::list<int> numbers;
    // The extra parentheses keep the comma between the template arguments from being taken as a
    // macro argument separator.
    EXPECT_FALSE((TStdContainerDeSerializer<int, std::list<int>>(numbers, "n").DeSerializeFrom(stream)));
    EXPECT_EQ(numbers, std::list<int>{1});

    // The same kind of gap in an incremental stream is no error. Starting from {7}, index 0 is
    // absent and keeps 7, index 1 is new and absent so it holds the default 0, and index 2 reads
    // 3.
    TIncremental<CMemDataObject> incremental;
    ASSERT_TRUE(incremental.WriteInt("nCount", 3));
    ASSERT_TRUE(incremental.WriteInt("n2", 3));
    std::list<int> kept{7};
    EXPECT_TRUE((TStdContainerDeSerializer<int, std::list<int>>(kept, "n").DeSerializeFrom(incremental)));
    EXPECT_EQ(kept, (std::list<int>{7, 0, 3}));

    // Writing the key again replaces the earlier count. A negative count is refused before the
    // list is touched, so it still holds the 1 from the first read.
    ASSERT_TRUE(stream.WriteInt("nCount", -2));
    EXPECT_FALSE((TStdContainerDeSerializer<int, std::list<int>>(numbers, "n").DeSerializeFrom(stream)));
    // This count fits in 32 bits, so it is the reader that has to refuse it, not the integer read.
    ASSERT_TRUE(stream.WriteInt("nCount", 2000000000));
    EXPECT_FALSE((TStdContainerDeSerializer<int, std::list<int>>(numbers, "n").DeSerializeFrom(stream)))
        << "an absurd count is refused at once";
    EXPECT_EQ(numbers, std::list<int>{1});
}

TEST_F(ContainerSerializersTest, NullPointerAndUnknownType)
{
    ShapeEntry empty("none", nullptr);
    CMemDataObject stream;
    ASSERT_TRUE(stream.WriteObject("e", empty));
    // Reads the record by hand to pin its layout: the name beside a nested "value" object, which
    // for a null pointer holds isNull = true and no type.
    CReaderFn layout([](const IReadDataStream& s) {
        EXPECT_EQ(ReadText(s, "name"), "none");
        CReaderFn value([](const IReadDataStream& v) {
            bool isNull = false;
            EXPECT_TRUE(v.ReadBool("isNull", isNull));
            EXPECT_TRUE(isNull);
            EXPECT_EQ(ReadText(v, "type"), "<absent>");
            return true;
        });
        return s.ReadObject("value", value);
    });
    EXPECT_TRUE(stream.ReadObject("e", layout));
    // Reading a null over an existing square succeeds, frees the square and takes the stored name.
    ShapeEntry target("x", new CSquare(1));
    ASSERT_TRUE(stream.ReadObject("e", target));
    EXPECT_EQ(target.GetValue(), nullptr);
    EXPECT_STREQ(target.GetName(), "none");

    // This type can be written but not created again on reading. The read fails, and the target
    // ends with a null pointer instead of its old square, so a caller must not expect the previous
    // object after a failure.
    ShapeEntry unknown("u", new CUnknown(2));
    CMemDataObject unknownStream;
    ASSERT_TRUE(unknownStream.WriteObject("e", unknown));
    ShapeEntry reader("x", new CSquare(1));
    EXPECT_FALSE(unknownStream.ReadObject("e", reader));
    EXPECT_EQ(reader.GetValue(), nullptr) << "the previous square is freed";
}

// Copies own clones: reading into one copy never frees the other's object.
TEST_F(ContainerSerializersTest, CopiesOwnTheirObjects)
{
    ShapeEntry original("a", new CSquare(1));
    ShapeEntry copy(original);
    ASSERT_NE(copy.GetValue(), original.GetValue());
    EXPECT_EQ(copy.GetValue()->Size(), 1);

    // The local circle is destroyed with the test, so the entry gets a heap clone that it can own.
    // Its class differs from the square in the copy, which makes the read replace the object
    // instead of updating it in place.
    const CCircle circle(2);
    const ShapeEntry stored("b", circle.Clone());
    CMemDataObject stream;
    ASSERT_TRUE(stream.WriteObject("e", stored));
    ASSERT_TRUE(stream.ReadObject("e", copy));
    EXPECT_EQ(copy.GetValue()->Size(), 2);
    EXPECT_EQ(original.GetValue()->Size(), 1) << "the original's square is alive and unchanged";

    // Assignment has to clone just as the copy constructor does; a shared pointer value would be
    // freed twice.
    ShapeEntry assigned;
    assigned = original;
    ASSERT_NE(assigned.GetValue(), original.GetValue());
    ShapeList list;
    list.push_back(original);
    // A move hands the object over instead of cloning it, and the source is left with null, which
    // is checked on the next line.
    list.push_back(std::move(assigned));
    EXPECT_EQ(assigned.GetValue(), nullptr);
    // Copying the list copies its entries, so the clones are made element by element.
    ShapeList listCopy = list;
    EXPECT_NE(listCopy.front().GetValue(), list.front().GetValue());
}

TEST_F(ContainerSerializersTest, NamedValues)
{
    // Has a name but no value, to show what is kept when a read succeeds halfway.
    CMemDataObject noValue;
    ASSERT_TRUE(noValue.WriteString("name", "n"));
    TSerializableNamedValue<char*> text("old", CCharString("kept"));
    // The name is read first and stays changed to "n" although the read as a whole fails; the old
    // text survives.
    EXPECT_FALSE(text.DeSerializeFrom(noValue));
    EXPECT_STREQ(text.GetName(), "n");
    EXPECT_STREQ(text.GetValue().GetString(), "kept");
    TIncremental<CMemDataObject> incremental;
    ASSERT_TRUE(incremental.WriteString("name", "n"));
    EXPECT_TRUE(text.DeSerializeFrom(incremental));
    // Numbers differ from text here: a missing value fails in the incremental stream too, and the
    // 5 is kept in both cases.
    TSerializableNamedValue<int> number("i", 5);
    EXPECT_FALSE(number.DeSerializeFrom(noValue));
    EXPECT_FALSE(number.DeSerializeFrom(incremental));
    EXPECT_EQ(number.GetValue(), 5);

    // 0.25 is exact in binary, so the round trip can be compared with plain equality.
    TSerializableNamedValue<double> d("d", 0.25);
    CMemDataObject stream;
    ASSERT_TRUE(d.SerializeTo(stream));
    TSerializableNamedValue<double> back;
    ASSERT_TRUE(back.DeSerializeFrom(stream));
    EXPECT_STREQ(back.GetName(), "d");
    EXPECT_EQ(back.GetValue(), 0.25);

    // The value may itself be a data object. It is then stored as a nested object and its own keys
    // come back with it.
    TSerializableNamedValue<CMemDataObject> nested;
    nested.SetName("state");
    ASSERT_TRUE(nested.GetValue().WriteInt("x", 3));
    CMemDataObject nestedStream;
    ASSERT_TRUE(nested.SerializeTo(nestedStream));
    TSerializableNamedValue<CMemDataObject> nestedBack;
    ASSERT_TRUE(nestedBack.DeSerializeFrom(nestedStream));
    std::int32_t x = 0;
    EXPECT_TRUE(nestedBack.GetValue().ReadInt("x", x));
    EXPECT_EQ(x, 3);
}

} // namespace
