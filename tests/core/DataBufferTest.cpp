// The data buffer on its own; its streams and nested objects are tested with the serialization
// library (tests/serialization).

#include "core/DataBuffer.h"
#include "core/ObjectsFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

using Velto::Serialization::CDataBuffer;
using Velto::Serialization::ISerialize;
using Velto::Serialization::IWriteDataStream;

// Tells whether the buffer can be read as T. The type picks the GetValue overload, and the value
// itself is dropped.
template <class T>
bool Reads(const CDataBuffer& buffer)
{
    T value{};
    return buffer.GetValue(value);
}

TEST(DataBuffer, NewBufferHoldsNothing)
{
    CDataBuffer buffer;
    // The kind of a new buffer is already kRaw, yet GetData fails below, so the kind alone does
    // not show that a block was stored.
    EXPECT_EQ(buffer.GetKind(), CDataBuffer::kRaw);
    EXPECT_FALSE(Reads<bool>(buffer));
    EXPECT_FALSE(Reads<std::int32_t>(buffer));
    EXPECT_FALSE(Reads<std::int64_t>(buffer));
    EXPECT_FALSE(Reads<float>(buffer));
    EXPECT_FALSE(Reads<double>(buffer));
    char* text = nullptr;
    EXPECT_FALSE(buffer.GetValue(text));
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    EXPECT_FALSE(buffer.GetData(data, size));
    EXPECT_FALSE(buffer.IsEqual(0));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    // An unset buffer differs even from an empty block; after SetData(nullptr, 0) the same
    // comparison is true, as the Blocks test shows.
    EXPECT_FALSE(buffer.IsEqual(nullptr, 0));
}

TEST(DataBuffer, EachKindReadsOnlyAsItself)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetValue(std::int32_t{7}));
    std::int32_t i = 0;
    ASSERT_TRUE(buffer.GetValue(i));
    EXPECT_EQ(i, 7);
    // Reading does not widen or convert: a stored 32-bit 7 is not available as a 64-bit 7, and the
    // comparison with a 64-bit 7 fails as well.
    EXPECT_FALSE(Reads<std::int64_t>(buffer));
    EXPECT_FALSE(Reads<float>(buffer));
    EXPECT_FALSE(Reads<bool>(buffer));
    EXPECT_TRUE(buffer.IsEqual(std::int32_t{7}));
    EXPECT_FALSE(buffer.IsEqual(std::int64_t{7}));

    // Two to the power of 40 does not fit in 32 bits, so a value cut short on the way in or out
    // would be noticed.
    ASSERT_TRUE(buffer.SetValue(std::int64_t{1} << 40));
    EXPECT_FALSE(Reads<std::int32_t>(buffer));
    EXPECT_TRUE(buffer.IsEqual(std::int64_t{1} << 40));
    ASSERT_TRUE(buffer.SetValue(true));
    EXPECT_TRUE(buffer.IsEqual(true));
    EXPECT_FALSE(buffer.IsEqual(false));
    ASSERT_TRUE(buffer.SetValue(0.25f));
    EXPECT_TRUE(buffer.IsEqual(0.25f));
    // 0.25 is exact in both float and double, so it is the kind that makes these unequal and not
    // rounding.
    EXPECT_FALSE(buffer.IsEqual(0.25));
}

TEST(DataBuffer, FloatingPointEquality)
{
    CDataBuffer buffer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(buffer.SetValue(nan));
    // The == operator is false for two NaNs, so the buffer needs a rule of its own here; without
    // it, storing the same NaN again would look like a change each time.
    EXPECT_TRUE(buffer.IsEqual(nan)) << "an unchanged NaN is not a change";
    EXPECT_FALSE(buffer.IsEqual(0.5)) << "NaN is not equal to a number";
    ASSERT_TRUE(buffer.SetValue(0.5));
    EXPECT_FALSE(buffer.IsEqual(nan));
    ASSERT_TRUE(buffer.SetValue(-0.0));
    // The two zeros differ in their sign bit, so comparing the raw bytes would fail here.
    EXPECT_TRUE(buffer.IsEqual(0.0));
}

TEST(DataBuffer, Texts)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetValue(static_cast<const char*>(nullptr)));
    // Starts as a non-null pointer that is never dereferenced, so the null seen afterwards must
    // have been written by GetValue.
    char* text = reinterpret_cast<char*>(&buffer);
    ASSERT_TRUE(buffer.GetValue(text));
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    // A null text and an empty text are two different values, and neither equals the other.
    EXPECT_FALSE(buffer.IsEqual(""));

    ASSERT_TRUE(buffer.SetValue(""));
    // The size counts the terminator: 1 for the empty text here, 4 for "abc" below, and a null
    // text is told apart from both.
    EXPECT_EQ(buffer.GetSize(), 1u);
    EXPECT_TRUE(buffer.IsEqual(""));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const char*>(nullptr)));

    ASSERT_TRUE(buffer.SetValue("abc"));
    EXPECT_EQ(buffer.GetSize(), 4u);
    ASSERT_TRUE(buffer.GetValue(text));
    // GetValue hands out a copy that the caller must release with delete[].
    std::unique_ptr<char[]> owned(text);
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(buffer.IsEqual("abc"));
    EXPECT_FALSE(buffer.IsEqual("abd"));
}

TEST(DataBuffer, Blocks)
{
    CDataBuffer buffer;
    ASSERT_TRUE(buffer.SetData(nullptr, 0));
    // The pointer and the size start with values that cannot be the answer, so the null and the 0
    // below prove that both outputs were written.
    unsigned char* data = reinterpret_cast<unsigned char*>(&buffer);
    std::int32_t size = 5;
    ASSERT_TRUE(buffer.GetData(data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    std::uint32_t length = 9;
    // A null destination is fine when there is nothing to copy, and the length still changes from
    // 9 to 0.
    EXPECT_TRUE(buffer.CopyData(nullptr, length));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(buffer.IsEqual(nullptr, 0));

    const unsigned char ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(buffer.SetData(ten, 10));
    unsigned char four[4];
    length = 4;
    // Four bytes are too few for ten. The call fails but sets the length to 10, so a caller can
    // learn the needed size and try again.
    EXPECT_FALSE(buffer.CopyData(four, length));
    EXPECT_EQ(length, 10u);
    unsigned char all[12];
    length = 12;
    // On input the length is the room available, 12; on success it becomes the number of bytes
    // stored, 10.
    EXPECT_TRUE(buffer.CopyData(all, length));
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::memcmp(all, ten, 10), 0);
    EXPECT_TRUE(buffer.IsEqual(ten, 10));
    // The first nine bytes match, so only the length makes this comparison fail.
    EXPECT_FALSE(buffer.IsEqual(ten, 9));
    // Null is accepted only together with a size of 0, and a negative size is refused even with
    // valid data.
    EXPECT_FALSE(buffer.SetData(nullptr, 3));
    EXPECT_FALSE(buffer.SetData(ten, -1));
}

TEST(DataBuffer, CopiesAreIndependent)
{
    CDataBuffer original;
    ASSERT_TRUE(original.SetValue("shared?"));
    CDataBuffer copy(original);
    ASSERT_TRUE(original.SetValue("changed"));
    EXPECT_TRUE(copy.IsEqual("shared?"));
    CDataBuffer nullText;
    nullText.SetValue(static_cast<const char*>(nullptr));
    // The assignment must replace the old text and carry over the null as null, not turn it into
    // an empty text.
    copy = nullText;
    EXPECT_EQ(copy.GetKind(), CDataBuffer::kText);
    EXPECT_TRUE(copy.IsEqual(static_cast<const char*>(nullptr)));
}

TEST(DataBuffer, RegisteredByItsId)
{
    // The factory returns a new object that the caller owns. The made object must report the same
    // id it was created by.
    std::unique_ptr<CDataBuffer> made(
        static_cast<CDataBuffer*>(Velto::Runtime::CreateObject("{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), CDataBuffer::kRaw);
    EXPECT_STREQ(made->GetTypeId(), "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}");
}

// Core alone has no data object to nest: the buffer says so instead of pretending.
TEST(DataBuffer, NestedObjectsNeedTheSerializationLibrary)
{
    class CNothing : public virtual ISerialize
    {
    public:
        bool SerializeTo(IWriteDataStream&) const override { return true; }
    };
    // What SetObject can do depends on how the test program is linked: once a maker is registered
    // the refusal below no longer holds, so the test steps aside.
    if (Velto::Serialization::GetDataObjectMaker() != nullptr)
        GTEST_SKIP() << "linked with the serialization library";
    CDataBuffer buffer;
    EXPECT_FALSE(buffer.SetObject(CNothing()));
    EXPECT_EQ(buffer.GetNestedObject(), nullptr);
}

} // namespace
