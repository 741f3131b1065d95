/*
 * Checks a byte stream with one cursor shared by reading, writing and seeking. It works in two
 * modes: over memory of its own that grows with writes, or over a caller's block whose size is
 * fixed. The tests cover content and cursor after each kind of call, the difference between
 * reading nothing and failing, and the refusals that must leave data and position alone. The last
 * one covers reference counting.
 */
#include "platform/vst3/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Steinberg;

namespace
{

// Reads from the cursor onwards, at most max bytes, and shrinks the result to the count the stream
// reported. A failed read gives an empty vector.
std::vector<char> ReadRest(IBStream& stream, int32 max = 1024)
{
    std::vector<char> bytes(static_cast<std::size_t>(max));
    int32 read = -1;
    if (stream.read(bytes.data(), max, &read) != kResultOk)
        read = 0;
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

TEST(MemoryStreamTest, GrowingStreamKeepsWhatWasWrittenAndRewinds)
{
    MemoryStream stream;
    std::vector<char> payload(10000);
    // The pattern repeats only after 256 bytes, so bytes lost or shifted by a small amount when
    // the memory grows show up in the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7);
    int32 written = 0;
    ASSERT_EQ(stream.write(payload.data(), 3, &written), kResultOk);
    EXPECT_EQ(written, 3);
    // The second write has to continue at the cursor, at offset 3, and make the stream grow while
    // keeping the first three bytes.
    ASSERT_EQ(stream.write(payload.data() + 3, 9997, &written), kResultOk);
    EXPECT_EQ(stream.getSize(), 10000);
    ASSERT_EQ(std::memcmp(stream.getData(), payload.data(), payload.size()), 0);

    int64 pos = -1;
    ASSERT_EQ(stream.tell(&pos), kResultOk);
    EXPECT_EQ(pos, 10000);
    // At the end nothing reads, and that is no error: the count read says so.
    char byte = 0;
    int32 read = -1;
    EXPECT_EQ(stream.read(&byte, 1, &read), kResultOk);
    EXPECT_EQ(read, 0);
    // Seeking past the end is allowed and moves the cursor without changing the size.
    ASSERT_EQ(stream.seek(20000, kIBSeekSet, &pos), kResultOk);
    read = -1;
    EXPECT_EQ(stream.read(&byte, 1, &read), kResultOk) << "past the end";
    EXPECT_EQ(read, 0);

    // Two readers read the same bytes after a rewind.
    for (int reader = 0; reader < 2; ++reader)
    {
        ASSERT_EQ(stream.seek(0, kIBSeekSet, &pos), kResultOk);
        EXPECT_EQ(pos, 0);
        std::vector<char> back(payload.size());
        ASSERT_EQ(stream.read(back.data(), static_cast<int32>(back.size()), &read), kResultOk);
        EXPECT_EQ(read, 10000);
        EXPECT_EQ(back, payload);
    }
}

TEST(MemoryStreamTest, OverACallersBlockReadsItWithoutOwningIt)
{
    char block[] = {'a', 'b', 'c', 'd', 'e'};
    MemoryStream stream(block, sizeof(block));
    EXPECT_FALSE(stream.ownsMemory());
    EXPECT_EQ(stream.getData(), block);

    // A read past the end gives what is there.
    char buffer[8] = {};
    int32 read = 0;
    ASSERT_EQ(stream.read(buffer, 8, &read), kResultOk);
    EXPECT_EQ(read, 5);
    EXPECT_EQ(std::memcmp(buffer, block, 5), 0);

    // Writing within the block is allowed; past it nothing is written at all.
    ASSERT_EQ(stream.seek(-2, kIBSeekEnd, nullptr), kResultOk);
    char xy[] = {'x', 'y', 'z'};
    int32 written = -1;
    EXPECT_EQ(stream.write(xy, 3, &written), kResultFalse);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(std::memcmp(block, "abcde", 5), 0);
    ASSERT_EQ(stream.write(xy, 2, &written), kResultOk);
    EXPECT_EQ(std::memcmp(block, "abcxy", 5), 0);
    EXPECT_EQ(stream.getSize(), 5);
    // A caller's block cannot be enlarged, so a larger size is refused.
    EXPECT_FALSE(stream.setSize(10));
}

TEST(MemoryStreamTest, SeekModesAndRefusals)
{
    MemoryStream stream;
    char data[] = "0123456789";
    ASSERT_EQ(stream.write(data, 10, nullptr), kResultOk);

    // The cases run in order on one stream, so each relative seek starts where the case before
    // left the cursor.
    struct SSeek
    {
        int64 pos;
        int32 mode;
        tresult result;
        int64 expected; // cursor afterwards
    };
    // With ten bytes the cursor goes 4, 4+2=6, 10-1=9. The refused seeks then leave it at 9: below
    // zero from the cursor and from the start, an unknown mode, and a sum that would overflow 64
    // bits.
    const SSeek cases[] = {
        {4, kIBSeekSet, kResultOk, 4},       {2, kIBSeekCur, kResultOk, 6},      {-1, kIBSeekEnd, kResultOk, 9},
        {-20, kIBSeekCur, kInvalidArgument, 9}, {-1, kIBSeekSet, kInvalidArgument, 9}, {0, 7, kInvalidArgument, 9},
        {INT64_MAX, kIBSeekCur, kInvalidArgument, 9}, {0, kIBSeekEnd, kResultOk, 10},
    };
    for (const SSeek& c : cases)
    {
        EXPECT_EQ(stream.seek(c.pos, c.mode, nullptr), c.result) << c.pos << " mode " << c.mode;
        int64 pos = -1;
        stream.tell(&pos);
        EXPECT_EQ(pos, c.expected) << c.pos << " mode " << c.mode;
    }

    // A write after a seek past the end leaves zeros in the gap.
    ASSERT_EQ(stream.seek(13, kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(stream.write(data, 1, nullptr), kResultOk);
    ASSERT_EQ(stream.getSize(), 14);
    // The literal is split because a 0 directly after the last escape would be read as part of
    // that octal escape.
    EXPECT_EQ(std::memcmp(stream.getData() + 10, "\0\0\0" "0", 4), 0);

    stream.seek(8, kIBSeekSet, nullptr);
    EXPECT_EQ(ReadRest(stream), (std::vector<char>{'8', '9', 0, 0, 0, '0'}));
}

TEST(MemoryStreamTest, BadArgumentsAreRefused)
{
    MemoryStream stream;
    int32 count = -1;
    EXPECT_EQ(stream.write(nullptr, 4, &count), kInvalidArgument);
    // The count is set even on refusal, so a caller who reads only the count sees zero.
    EXPECT_EQ(count, 0);
    char byte = 'q';
    EXPECT_EQ(stream.write(&byte, -1, &count), kInvalidArgument);
    EXPECT_EQ(stream.read(nullptr, 4, &count), kInvalidArgument);
    EXPECT_EQ(stream.read(&byte, -4, &count), kInvalidArgument);
    EXPECT_EQ(stream.tell(nullptr), kInvalidArgument);
    EXPECT_EQ(stream.getSize(), 0);
    // A write that would pass the largest size writes nothing.
    ASSERT_EQ(stream.seek(MemoryStream::kMaxSize, kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(stream.write(&byte, 1, &count), kResultFalse);
    EXPECT_EQ(stream.getSize(), 0);
    // A null block is an empty stream.
    MemoryStream empty(nullptr, 100);
    EXPECT_EQ(empty.getSize(), 0);
    count = -1;
    EXPECT_EQ(empty.read(&byte, 1, &count), kResultOk);
    EXPECT_EQ(count, 0);
}

TEST(MemoryStreamTest, AnswersIBStreamAndDiesAtTheLastRelease)
{
    auto* stream = new MemoryStream();
    void* obj = nullptr;
    ASSERT_EQ(stream->queryInterface(IBStream::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IBStream*>(stream));
    EXPECT_EQ(stream->queryInterface(FUID(1, 2, 3, 4), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The successful query added a second reference and the refused one added none, so two
    // releases reach zero.
    EXPECT_EQ(stream->release(), 1u);
    EXPECT_EQ(stream->release(), 0u); // freed: the leak checker would report otherwise
}

} // namespace
