// The data buffer written into streams, read back, and copied under a key.

#include "SerializationTestUtil.h"

#include "core/DataBuffer.h"
#include "core/TypeSerializer.h"
#include "serialization/MemDataObject.h"

namespace
{

using namespace SerializationTest;

// Pins the stored form of a bool: type number 1 and a value of one byte, read back through a
// second buffer.
TEST(DataBufferStream, BoolRecord)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetValue(true));
    CMemDataObject record;
    ASSERT_TRUE(buffer.SerializeTo(record));
    std::int32_t type = 0;
    ASSERT_TRUE(record.ReadInt("type", type));
    EXPECT_EQ(type, 1);
    std::uint32_t size = 0;
    // A null destination asks for the size only, so no memory is needed to check the length.
    ASSERT_TRUE(record.ReadDataInto("value", nullptr, size));
    EXPECT_EQ(size, 1u);

    CDataBuffer back;
    ASSERT_TRUE(back.DeSerializeFrom(record));
    bool value = false;
    ASSERT_TRUE(back.GetValue(value));
    EXPECT_TRUE(value);
}

// A failed read is not a no-op. The buffer still reports the int kind but has lost its 3, so the
// kind alone does not prove that a value is present.
TEST(DataBufferStream, RecordWithoutTypeKeepsTheKind)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetValue(std::int32_t{3}));
    CMemDataObject empty;
    EXPECT_FALSE(buffer.DeSerializeFrom(empty));
    EXPECT_EQ(buffer.GetKind(), CDataBuffer::kInt);
    std::int32_t v = 0;
    EXPECT_FALSE(buffer.GetValue(v)) << "the content is released";
}

// Takes one nested object through four routes: direct reading, an XML record, a copied buffer and
// a copy under a key. The text is cleared before each later read, so an old "v" cannot make a
// check pass.
TEST(DataBufferStream, NestedObjects)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetObject(CWriterFn([](IWriteDataStream& s) { return s.WriteString("k", "v"); })));
    EXPECT_EQ(buffer.GetKind(), CDataBuffer::kObject);
    std::string read;
    // Captures the text by reference, which lets the same reader serve each of the routes below.
    CReaderFn reader([&](const IReadDataStream& s) {
        read = ReadText(s, "k");
        return true;
    });
    EXPECT_TRUE(buffer.GetObject(reader));
    EXPECT_EQ(read, "v");

    CXmlDataObject xml("R");
    ASSERT_TRUE(buffer.SerializeTo(xml));
    CDataBuffer back;
    ASSERT_TRUE(back.DeSerializeFrom(xml));
    read.clear();
    EXPECT_TRUE(back.GetObject(reader));
    EXPECT_EQ(read, "v");

    CDataBuffer copy(buffer);
    // The copy has a nested object of its own, so the two buffers do not depend on each other's
    // lifetime.
    ASSERT_NE(copy.GetNestedObject(), buffer.GetNestedObject());
    read.clear();
    EXPECT_TRUE(copy.GetObject(reader));
    EXPECT_EQ(read, "v");

    CMemDataObject target;
    ASSERT_TRUE(buffer.CopyTo(target, "nested"));
    read.clear();
    EXPECT_TRUE(target.ReadObject("nested", reader));
    EXPECT_EQ(read, "v");
}

// Type 0 announces an object, but the value is a number. The kind is set before the nested read
// fails, which leaves an object buffer whose nested pointer is null; the calls below must cope
// with that state.
TEST(DataBufferStream, FailedNestedReadLeavesNoObjectToReach)
{
    CMemDataObject record;
    ASSERT_TRUE(record.WriteInt("type", 0));
    ASSERT_TRUE(record.WriteInt("value", 1)); // not an object
    CDataBuffer buffer;
    EXPECT_FALSE(buffer.DeSerializeFrom(record));
    EXPECT_EQ(buffer.GetKind(), CDataBuffer::kObject);
    EXPECT_EQ(buffer.GetNestedObject(), nullptr);
    CReaderFn reader([](const IReadDataStream&) { return true; });
    EXPECT_FALSE(buffer.GetObject(reader));
    CMemDataObject out;
    // Copying has no object to hand over and fails, whereas serializing to the same stream
    // succeeds and gives a record that can be read again.
    EXPECT_FALSE(buffer.CopyTo(out, "k"));
    EXPECT_TRUE(buffer.SerializeTo(out)) << "writes an empty object in place of the missing one";
    CDataBuffer back;
    EXPECT_TRUE(back.DeSerializeFrom(out));
}

// One row of the table below: how to fill a buffer, and whether CopyTo is expected to write it.
struct CopyCase
{
    const char* name;
    std::function<void(CDataBuffer&)> set;
    bool copies;
};

TEST(DataBufferStream, CopyToWritesTheKindsThatHoldAValue)
{
    // What decides is the kind, not the length: a buffer made with a size of 4 has bytes but no
    // kind that can be copied, while an empty data block has no bytes and is still written.
    const CopyCase cases[] = {
        {"empty", [](CDataBuffer&) {}, false},
        {"raw bytes", [](CDataBuffer& b) { b = CDataBuffer(4); }, false},
        {"bool", [](CDataBuffer& b) { b.SetValue(false); }, true},
        {"int", [](CDataBuffer& b) { b.SetValue(std::int32_t{-1}); }, true},
        {"int64", [](CDataBuffer& b) { b.SetValue(std::int64_t{-1}); }, true},
        {"float", [](CDataBuffer& b) { b.SetValue(1.5f); }, true},
        {"double", [](CDataBuffer& b) { b.SetValue(1.5); }, true},
        {"text", [](CDataBuffer& b) { b.SetValue("t"); }, true},
        {"empty block", [](CDataBuffer& b) { b.SetData(nullptr, 0); }, true},
    };
    for (const auto& c : cases)
    {
        CDataBuffer buffer;
        c.set(buffer);
        CMemDataObject target;
        EXPECT_EQ(buffer.CopyTo(target, "k"), c.copies) << c.name;
        EXPECT_EQ(target.HasValue("k"), c.copies) << c.name;
        if (c.copies)
        {
            // Looked up only when a copy is expected, since otherwise there is no entry to
            // dereference.
            EXPECT_EQ(target.FindBuffer("k")->GetKind(), buffer.GetKind()) << c.name;
        }
    }
}

// The type serializer over a buffer: its content goes under the base64 key of "content" + id.
TEST(DataBufferStream, TypeSerializedBuffer)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetValue(2.5));
    CMemDataObject record;
    ASSERT_TRUE(CTypeSerializer(&buffer).SerializeTo(record));
    const char* key = "Y29udGVudHtFMzlFRjI2RC1CRUQ1LTQwYTctOEUzRi1GNTYzQjRGQzVDQ0V9";
    // The source text is 7 characters for "content" plus 38 for the braced id, 45 in all. Base64
    // turns each 3 bytes into 4 characters, so this gives 60 with no padding.
    EXPECT_EQ(std::strlen(key), 60u);
    EXPECT_TRUE(record.HasValue(key));
    EXPECT_EQ(ReadText(record, "type"), "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}");
    bool isNull = true;
    EXPECT_TRUE(record.ReadBool("isNull", isNull));
    EXPECT_FALSE(isNull);
    // The key comes back as a new array that the caller owns, hence the array form of the smart
    // pointer.
    std::unique_ptr<char[]> made(MakeContentKey("{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}"));
    EXPECT_STREQ(made.get(), key);
}

} // namespace
