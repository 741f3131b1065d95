/*
 * Checks a circular buffer whose size is a power of two, so that an index can be wrapped with a
 * mask. The tests cover how requested sizes are rounded and capped, what a resize keeps and
 * clears, and how copies behave. Reading and writing share one position: a delayed read looks back
 * from it, and a write stores a sample and moves it on.
 */
#include "core/RingBuffer.h"

#include <gtest/gtest.h>

namespace
{

using Velto::Core::TCircularBuffer;

struct SizeCase
{
    int requested;
    int size;
};

class CircularBufferSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P(CircularBufferSize, RoundsToAPowerOfTwo)
{
    TCircularBuffer<float> ring;
    ring.SetCount(8); // start away from the sizes under test
    ring.SetCount(GetParam().requested);
    EXPECT_EQ(ring.GetCount(), GetParam().size);
    // Size minus one has all the low bits set: for size 8 the mask is 7, and index 8 & 7 wraps to
    // 0.
    EXPECT_EQ(ring.GetMask(), GetParam().size - 1);
}

// Requests of zero or less give one element, yet a request for 1 gives 2, so a single element
// cannot be asked for with 1.
INSTANTIATE_TEST_SUITE_P(Sizes, CircularBufferSize,
                         testing::Values(SizeCase{6, 8}, SizeCase{8, 8}, SizeCase{1, 2}, SizeCase{0, 1},
                                         SizeCase{3, 4}, SizeCase{5, 8}, SizeCase{1024, 1024},
                                         SizeCase{1025, 2048}, SizeCase{-5, 1}),
                         [](const testing::TestParamInfo<SizeCase>& info)
                         { return "n" + std::to_string(info.index); });

TEST(TCircularBuffer, HugeRequestsAreCut)
{
    EXPECT_EQ(TCircularBuffer<float>::RoundSize(0x7fffffff), TCircularBuffer<float>::kMaxSize);
    // The next power of two above 1 << 30 is 1 << 31, which does not fit in a signed 32-bit int,
    // hence the cap.
    EXPECT_EQ(TCircularBuffer<float>::RoundSize((1 << 30) + 1), TCircularBuffer<float>::kMaxSize);
}

TEST(TCircularBuffer, DefaultIsOneElement)
{
    TCircularBuffer<float> ring;
    EXPECT_EQ(ring.GetCount(), 1);
    EXPECT_EQ(ring.GetMask(), 0);
    EXPECT_EQ(ring.GetPosition(), 0);
}

TEST(TCircularBuffer, ResizingKeepsThePositionAndStartsFromZeros)
{
    TCircularBuffer<float> ring;
    ring.SetCount(4);
    ring.SetPosition(3);
    ring.SetCount(16);
    EXPECT_EQ(ring.GetPosition(), 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ring.GetBuffer()[i], 0.0f);
}

TEST(TCircularBuffer, DelayLineReadsBeforeWriting)
{
    TCircularBuffer<float> ring;
    ring.SetCount(4);
    ring.Clear();
    ring.SetPosition(0);
    // A 3-sample delay: output the sample of three steps ago, then store the current one.
    const float input[] = {1, 2, 3, 4, 5, 6};
    const float expected[] = {0, 0, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        // The read comes before the write. At i = 3 the samples 1, 2 and 3 are stored, so three
        // steps back is 1. Writing first would shift every result by one sample.
        EXPECT_EQ(ring.GetDelayed(3), expected[i]) << i;
        ring.Write(input[i]);
        EXPECT_EQ(ring.GetWritten(0), input[i]);
    }
    // Looking back counts from the newest sample at 0: after 6 and 5, index 2 is 4.
    EXPECT_EQ(ring.GetWritten(2), 4.0f);
}

TEST(TCircularBuffer, CopiesAreIndependentAndSameSized)
{
    TCircularBuffer<int> ring;
    ring.SetCount(8);
    ring.Clear();
    for (int i = 1; i <= 5; ++i)
        ring.Write(i);

    TCircularBuffer<int> copy(ring);
    EXPECT_EQ(copy.GetCount(), 8);
    EXPECT_EQ(copy.GetPosition(), ring.GetPosition());
    ring.Write(99);
    // The copy has its own position, so the write of 99 to the original does not change what the
    // copy calls newest.
    EXPECT_EQ(copy.GetWritten(0), 5);

    TCircularBuffer<int> single;
    TCircularBuffer<int> singleCopy(single);
    // A copy that passed the count 1 through the rounding of requests would end up with 2
    // elements.
    EXPECT_EQ(singleCopy.GetCount(), 1);

    single = copy;
    // Assignment replaces the target's size as well, from 1 to 8, along with contents and
    // position.
    EXPECT_EQ(single.GetCount(), 8);
    EXPECT_EQ(single.GetWritten(1), 4);
}

} // namespace
