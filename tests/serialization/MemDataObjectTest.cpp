/*
 * Exercises an in-memory store of named values through its public calls and pins the answers a
 * caller may rely on. Values go in through typed writes or writer callbacks for nested objects,
 * and come back through reads of the same kind or reader callbacks. Several tests then pass the
 * content through a second object, by SerializeTo and DeSerializeFrom, by copying or by CopyTo,
 * and compare what arrives. Refused operations matter as much as successful ones: the tests check
 * both the returned flag and what is left in the target afterwards.
 */
#include "SerializationTestUtil.h"

#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <string>

namespace
{

using namespace SerializationTest;

TEST(MemDataObject, ReadsNeedTheKindThatWasWritten)
{
    CMemDataObject m;
    ASSERT_TRUE(m.WriteInt("k", 7));
    // Writing under an existing name replaces both value and kind, so the count stays 1 and the
    // integer 7 can no longer be read.
    ASSERT_TRUE(m.WriteString("k", "text"));
    EXPECT_EQ(m.GetCount(), 1);
    // The preset 3 shows that a refused read leaves the output variable alone; callers can
    // therefore load a default before reading.
    std::int32_t i = 3;
    EXPECT_FALSE(m.ReadInt("k", i));
    EXPECT_EQ(i, 3);

    ASSERT_TRUE(m.WriteInt("n", 7));
    // Kinds are matched exactly: a stored 32-bit 7 is not widened to 64 bits, nor converted to a
    // floating type or bool.
    std::int64_t i64 = 5;
    double d = 5;
    float f = 5;
    bool b = false;
    EXPECT_FALSE(m.ReadInt64("n", i64));
    EXPECT_FALSE(m.ReadDouble("n", d));
    EXPECT_FALSE(m.ReadFloat("n", f));
    EXPECT_FALSE(m.ReadBool("n", b));
    EXPECT_EQ(i64, 5);
    EXPECT_EQ(d, 5);
    EXPECT_FALSE(m.ReadInt("missing", i));

    // The callback reports a failure if it runs at all, so this checks that ReadObject refuses a
    // number before calling the reader, not merely that it returns false.
    CReaderFn never([](const IReadDataStream&) {
        ADD_FAILURE() << "a number is no object";
        return true;
    });
    EXPECT_FALSE(m.ReadObject("n", never));
    EXPECT_TRUE(m.RemoveValue("n"));
    // Removing a name that is already gone still answers true; the result doesn't tell whether
    // something was removed.
    EXPECT_TRUE(m.RemoveValue("n"));
    EXPECT_FALSE(m.HasValue("n"));
}

TEST(MemDataObject, NullAndEmptyTexts)
{
    CMemDataObject m;
    // Null and empty texts are distinct stored values. ReadText renders the null one as "<null>",
    // which lets a plain string comparison tell them apart.
    ASSERT_TRUE(m.WriteString("null", nullptr));
    ASSERT_TRUE(m.WriteString("empty", ""));
    EXPECT_EQ(ReadText(m, "null"), "<null>");
    EXPECT_EQ(ReadText(m, "empty"), "");
}

TEST(MemDataObject, ReadDataInto)
{
    CMemDataObject m;
    ASSERT_TRUE(m.WriteData("b", "abcd", 4));
    ASSERT_TRUE(m.WriteData("e", nullptr, 0));
    std::uint32_t length = 0;
    // A null buffer turns the call into a size query: it succeeds and sets length to 4, although
    // length came in as 0.
    EXPECT_TRUE(m.ReadDataInto("b", nullptr, length));
    EXPECT_EQ(length, 4u);
    char small[3];
    // Length is both input and output: it goes in as the capacity, 3, and comes back as the
    // required 4, so a caller can allocate and retry after the failure.
    length = 3;
    EXPECT_FALSE(m.ReadDataInto("b", small, length));
    EXPECT_EQ(length, 4u);
    char exact[4];
    length = 4;
    EXPECT_TRUE(m.ReadDataInto("b", exact, length));
    EXPECT_EQ(std::string(exact, 4), "abcd");
    length = 9;
    EXPECT_TRUE(m.ReadDataInto("e", exact, length));
    EXPECT_EQ(length, 0u);
    // The pointer starts out non-null to prove that reading an empty block succeeds and sets it to
    // null. Callers must go by the result, not the pointer.
    unsigned char* data = reinterpret_cast<unsigned char*>(exact);
    EXPECT_TRUE(m.ReadData("e", data, length));
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(m.WriteData("bad", nullptr, 2));
    EXPECT_FALSE(m.WriteData("bad", "x", -1));
}

TEST(MemDataObject, SerializedFormIsAList)
{
    CMemDataObject m;
    ASSERT_TRUE(m.WriteDouble("x", 0.5));
    ASSERT_TRUE(m.WriteObject("sub", CWriterFn([](IWriteDataStream& s) { return s.WriteBool("y", true); })));

    CMemDataObject list;
    ASSERT_TRUE(m.SerializeTo(list));
    std::int64_t count = 0;
    ASSERT_TRUE(list.ReadInt64("ItemsCount", count));
    EXPECT_EQ(count, 2);
    const std::string first = ReadText(list, "ItemName0");
    const std::string second = ReadText(list, "ItemName1");
    // The order of entries in the list is not fixed, so either one may come first; the index of
    // the nested object is derived from its name below.
    EXPECT_TRUE((first == "x" && second == "sub") || (first == "sub" && second == "x")) << first << second;
    const std::string subItem = first == "sub" ? "Item0" : "Item1";
    CReaderFn item([](const IReadDataStream& s) {
        // Type 0 marks a nested object. Starting from -5 ensures that the 0 was really read from
        // the stream.
        std::int32_t type = -5;
        EXPECT_TRUE(s.ReadInt("type", type));
        EXPECT_EQ(type, 0);
        // A nested object is stored under "value" in the same list layout as its parent, hence its
        // own ItemsCount of 1 for "y".
        CReaderFn nested([](const IReadDataStream& n) {
            std::int64_t nestedCount = 0;
            return n.ReadInt64("ItemsCount", nestedCount) && nestedCount == 1;
        });
        return s.ReadObject("value", nested);
    });
    EXPECT_TRUE(list.ReadObject(subItem.c_str(), item));

    CMemDataObject back;
    // Reading a list replaces the former content instead of merging into it, so this entry has to
    // disappear.
    ASSERT_TRUE(back.WriteInt("stale", 1));
    ASSERT_TRUE(back.DeSerializeFrom(list));
    EXPECT_FALSE(back.HasValue("stale"));
    double x = 0;
    bool y = false;
    CReaderFn sub([&](const IReadDataStream& s) { return s.ReadBool("y", y); });
    EXPECT_TRUE(back.ReadDouble("x", x));
    EXPECT_TRUE(back.ReadObject("sub", sub));
    EXPECT_EQ(x, 0.5);
    EXPECT_TRUE(y);
}

TEST(MemDataObject, BrokenListsReadWhatTheyCan)
{
    CMemDataObject list;
    ASSERT_TRUE(list.WriteInt64("ItemsCount", 3));
    // Builds one list item by letting CDataBuffer write itself, which gives the item the type and
    // value fields that reading expects.
    auto item = [](std::int32_t v) {
        return CWriterFn([v](IWriteDataStream& s) {
            CDataBuffer buffer;
            buffer.SetValue(v);
            return buffer.SerializeTo(s);
        });
    };
    ASSERT_TRUE(list.WriteObject("Item0", item(10)));
    ASSERT_TRUE(list.WriteString("ItemName0", "a"));
    ASSERT_TRUE(list.WriteObject("Item1", item(11))); // no name
    ASSERT_TRUE(list.WriteObject("Item2", item(12)));
    ASSERT_TRUE(list.WriteString("ItemName2", "c"));
    CMemDataObject back;
    // Item1 has no name and is skipped, which makes the result false, yet reading goes on to
    // Item2. Of three announced items two remain, "a" with 10 and "c" with 12, so false does not
    // mean that nothing was loaded.
    EXPECT_FALSE(back.DeSerializeFrom(list));
    EXPECT_EQ(back.GetCount(), 2);
    std::int32_t v = 0;
    EXPECT_TRUE(back.ReadInt("c", v));
    EXPECT_EQ(v, 12);

    // Only the count is overwritten; the items stay valid. The refusal therefore comes from the
    // count itself, and afterwards the two entries loaded earlier are gone too.
    ASSERT_TRUE(list.WriteInt64("ItemsCount", -1));
    EXPECT_FALSE(back.DeSerializeFrom(list));
    ASSERT_TRUE(list.WriteInt64("ItemsCount", CMemDataObject::kMaxItems + 1));
    EXPECT_FALSE(back.DeSerializeFrom(list)) << "an absurd count is refused at once";
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(MemDataObject, TextWithoutTerminatorIsRefused)
{
    CMemDataObject record;
    ASSERT_TRUE(record.WriteInt("type", CDataBuffer::kText));
    // Three bytes leave out the terminating zero, so the block can't be accepted as text. Passing
    // 4 below takes in the zero of the literal.
    ASSERT_TRUE(record.WriteData("value", "abc", 3));
    CDataBuffer buffer;
    EXPECT_FALSE(buffer.DeSerializeFrom(record));
    char* text = nullptr;
    EXPECT_FALSE(buffer.GetValue(text));

    ASSERT_TRUE(record.WriteData("value", "abc", 4));
    EXPECT_TRUE(buffer.DeSerializeFrom(record));
    ASSERT_TRUE(buffer.GetValue(text));
    // GetValue hands out an array the caller must release with delete[]; the unique_ptr takes over
    // that duty.
    std::unique_ptr<char[]> owned(text);
    EXPECT_STREQ(text, "abc");

    ASSERT_TRUE(record.WriteInt("type", 42));
    EXPECT_FALSE(buffer.DeSerializeFrom(record)) << "unknown kind";
    // The buffer held the text "abc" before this read. An unknown kind doesn't keep that state but
    // resets the buffer to kRaw.
    EXPECT_EQ(buffer.GetKind(), CDataBuffer::kRaw);
}

TEST(MemDataObject, CopiesAreDeepAndKeepNullTexts)
{
    CMemDataObject source;
    ASSERT_TRUE(source.WriteString("null", nullptr));
    ASSERT_TRUE(source.WriteInt("n", 1));
    ASSERT_TRUE(source.WriteObject("sub", CWriterFn([](IWriteDataStream& s) { return s.WriteString("inner", nullptr); })));

    CMemDataObject copy(source);
    EXPECT_EQ(ReadText(copy, "null"), "<null>");
    ASSERT_TRUE(copy.WriteInt("n", 2));
    std::int32_t n = 0;
    ASSERT_TRUE(source.ReadInt("n", n));
    EXPECT_EQ(n, 1) << "writing to the copy leaves the source";
    std::string inner;
    CReaderFn sub([&](const IReadDataStream& s) {
        inner = ReadText(s, "inner");
        return true;
    });
    ASSERT_TRUE(copy.ReadObject("sub", sub));
    EXPECT_EQ(inner, "<null>");

    CMemDataObject assigned;
    ASSERT_TRUE(assigned.WriteInt("other", 1));
    // Assignment replaces the whole content, so "other" does not survive next to the copied
    // entries.
    assigned = source;
    EXPECT_FALSE(assigned.HasValue("other"));
    EXPECT_EQ(ReadText(assigned, "null"), "<null>");
    // Clone returns a new object that the caller owns.
    std::unique_ptr<IDataObject> clone(source.Clone());
    EXPECT_EQ(ReadText(*clone, "null"), "<null>");
}

TEST(MemDataObject, CopyToXmlSkipsWhatXmlCannotHold)
{
    CMemDataObject m;
    ASSERT_TRUE(m.WriteString("null", nullptr));
    ASSERT_TRUE(m.WriteInt("a", 1));
    ASSERT_TRUE(m.WriteString("t", "x"));
    CXmlDataObject xml("R");
    // False here means that something was left out, not that copying stopped: the null text is
    // missing from the XML while "a" and "t" arrive.
    EXPECT_FALSE(m.CopyTo(xml));
    EXPECT_FALSE(xml.HasValue("null"));
    EXPECT_TRUE(xml.HasValue("a"));
    EXPECT_TRUE(xml.HasValue("t"));

    CMemDataObject target;
    EXPECT_TRUE(m.CopyTo(target)) << "a memory target keeps null texts";
    EXPECT_EQ(ReadText(target, "null"), "<null>");
}

TEST(MemDataObject, WriteObjectAnswersTheObjectAndKeepsIt)
{
    CMemDataObject m;
    // The writer stores x first and then answers false. WriteObject passes that answer on but does
    // not roll back, so the partly written object stays readable.
    EXPECT_FALSE(m.WriteObject("o", CWriterFn([](IWriteDataStream& s) { return s.WriteInt("x", 1) && false; })));
    std::int32_t x = 0;
    CReaderFn reader([&](const IReadDataStream& s) { return s.ReadInt("x", x); });
    EXPECT_TRUE(m.ReadObject("o", reader));
    EXPECT_EQ(x, 1);
}

// The context travels to every nested object, however it is made.
TEST(MemDataObject, ContextReachesNestedObjects)
{
    // The address is made up; it serves purely as an identity to compare and must not be
    // dereferenced.
    CMemDataObject outer(reinterpret_cast<const IConstNamedAttributes*>(0x1234));
    const IConstNamedAttributes* seen = nullptr;
    ASSERT_TRUE(outer.WriteObject("o", CWriterFn([&](IWriteDataStream& s) {
                    seen = s.GetContext();
                    return true;
                })));
    EXPECT_EQ(seen, outer.GetContext());
    seen = nullptr;
    CReaderFn reader([&](const IReadDataStream& s) {
        seen = s.GetContext();
        return true;
    });
    ASSERT_TRUE(outer.ReadObject("o", reader));
    EXPECT_EQ(seen, outer.GetContext());

    CMemDataObject list;
    ASSERT_TRUE(outer.SerializeTo(list));
    // The list was given no context, so the nested object rebuilt from it has to take the one
    // passed to this constructor.
    CMemDataObject back(outer.GetContext());
    ASSERT_TRUE(back.DeSerializeFrom(list));
    seen = nullptr;
    ASSERT_TRUE(back.ReadObject("o", reader));
    EXPECT_EQ(seen, outer.GetContext());

    CXmlDataObject xml("R");
    EXPECT_EQ(xml.GetContext(), nullptr);
}

} // namespace
