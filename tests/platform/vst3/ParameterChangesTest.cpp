/*
 * Checks the containers that carry parameter automation into a processing block: a queue of points
 * per parameter, sorted by sample offset, and a list handing out such queues from a fixed pool.
 * Both have a capacity set at construction, and the tests fix what happens when it is reached. The
 * list is filled and cleared once per block and must reuse its memory, so one test checks stale
 * contents and another counts allocations.
 */
#include "platform/vst3/ParameterChanges.h"

#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Reads the queue through its interface only, as a plug-in would, and drops points that cannot be
// read. A missing point therefore shows as a shorter list.
std::vector<std::pair<int32, double>> Points(IParamValueQueue& queue)
{
    std::vector<std::pair<int32, double>> points;
    for (int32 i = 0; i < queue.getPointCount(); ++i)
    {
        int32 offset = 0;
        ParamValue value = 0;
        if (queue.getPoint(i, offset, value) == kResultOk)
            points.emplace_back(offset, value);
    }
    return points;
}

// One sequence of additions with the index reported for each and the points left at the end.
struct SQueueCase
{
    const char* name;
    std::vector<std::pair<int32, double>> added;
    // The index is the place at the time of adding; a later insertion in front can still move the
    // point.
    std::vector<int32> indices; // index answered for each point
    std::vector<std::pair<int32, double>> expected;
};

TEST(ParameterChangesTest, QueueKeepsPointsInOffsetOrder)
{
    // In the "in between" case, 20 first lands at index 1. Then 10 is inserted at 1 as well and
    // pushes it to 2. The last case adds offset 5 twice and ends with two points, the first
    // holding 0.7.
    const SQueueCase cases[] = {
        {"in order", {{0, 0.1}, {10, 0.2}, {20, 0.3}}, {0, 1, 2}, {{0, 0.1}, {10, 0.2}, {20, 0.3}}},
        {"reversed", {{20, 0.3}, {10, 0.2}, {0, 0.1}}, {0, 0, 0}, {{0, 0.1}, {10, 0.2}, {20, 0.3}}},
        {"in between", {{0, 0.1}, {20, 0.3}, {10, 0.2}}, {0, 1, 1}, {{0, 0.1}, {10, 0.2}, {20, 0.3}}},
        {"same offset replaces", {{5, 0.1}, {9, 0.2}, {5, 0.7}}, {0, 1, 0}, {{5, 0.7}, {9, 0.2}}},
    };
    for (const SQueueCase& c : cases)
    {
        ParameterValueQueue queue(7);
        for (std::size_t i = 0; i < c.added.size(); ++i)
        {
            int32 index = -1;
            ASSERT_EQ(queue.addPoint(c.added[i].first, c.added[i].second, index), kResultOk) << c.name;
            EXPECT_EQ(index, c.indices[i]) << c.name << " point " << i;
        }
        EXPECT_EQ(Points(queue), c.expected) << c.name;
        EXPECT_EQ(queue.getParameterId(), 7u);
    }
}

TEST(ParameterChangesTest, FullQueueStillEndsOnTheNewestValue)
{
    // Room for three points, which the loop below fills.
    ParameterValueQueue queue(1, 3);
    int32 index = 0;
    for (int32 offset : {0, 10, 20})
        ASSERT_EQ(queue.addPoint(offset, offset / 100.0, index), kResultOk);
    // Later than all: takes the last point's place.
    ASSERT_EQ(queue.addPoint(30, 0.9, index), kResultOk);
    EXPECT_EQ(index, 2);
    // Earlier than the last: no room, refused.
    EXPECT_EQ(queue.addPoint(5, 0.5, index), kResultFalse);
    // An existing offset is still replaced.
    ASSERT_EQ(queue.addPoint(10, 0.4, index), kResultOk);
    EXPECT_EQ(Points(queue), (std::vector<std::pair<int32, double>>{{0, 0.0}, {10, 0.4}, {30, 0.9}}));
    int32 offset = 0;
    ParamValue value = 0;
    // Valid indices run from 0 to 2, so the count itself is already out of range.
    EXPECT_EQ(queue.getPoint(3, offset, value), kInvalidArgument);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kInvalidArgument);
}

TEST(ParameterChangesTest, OneQueuePerIdentifierFromAFixedPool)
{
    // A pool of three queues. The identifiers are chosen far apart, up to the largest 32-bit
    // value, since an identifier is not an index.
    ParameterChanges changes(3);
    int32 index = -1;
    IParamValueQueue* a = changes.addParameterData(1000, index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0);
    IParamValueQueue* b = changes.addParameterData(7, index);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(index, 1);
    // Asking again for a known identifier returns its existing queue and index and takes nothing
    // from the pool. This must also hold for callers who add points one at a time.
    EXPECT_EQ(changes.addParameterData(1000, index), a);
    EXPECT_EQ(index, 0);
    ASSERT_NE(changes.addParameterData(0xFFFFFFFF, index), nullptr);
    // The pool is used up.
    EXPECT_EQ(changes.addParameterData(5, index), nullptr);
    EXPECT_EQ(changes.getParameterCount(), 3);
    EXPECT_EQ(changes.getParameterData(1), b);
    EXPECT_EQ(changes.getParameterData(3), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);

    // A pool of size zero is valid and refuses each request.
    ParameterChanges none(0);
    EXPECT_EQ(none.addParameterData(1, index), nullptr);
    EXPECT_EQ(none.getParameterCount(), 0);
}

TEST(ParameterChangesTest, ClearDropsEveryQueueAndLookupsStayRight)
{
    // Many identifiers that share index slots, filled and cleared in several rounds: every
    // identifier must find its own queue again, never a stale one.
    constexpr int32 kCount = 64;
    ParameterChanges changes(kCount);
    for (int round = 0; round < 4; ++round)
    {
        std::vector<IParamValueQueue*> queues;
        for (int32 i = 0; i < kCount; ++i)
        {
            // Within a round the identifiers differ by multiples of 1024, so their low ten bits
            // are equal: 0, 7, 14 and 21 in the four rounds. The shifted round number keeps
            // identifiers of different rounds apart.
            const ParamID id = static_cast<ParamID>((i * 1024 + round * 7) ^ (round << 20));
            int32 index = -1;
            IParamValueQueue* queue = changes.addParameterData(id, index);
            ASSERT_NE(queue, nullptr);
            ASSERT_EQ(queue->getParameterId(), id);
            // Queues come back from the pool in later rounds, so points left over from the round
            // before would be seen here.
            EXPECT_EQ(queue->getPointCount(), 0) << "queue " << i << " round " << round;
            int32 pointIndex = 0;
            queue->addPoint(i, i / 100.0, pointIndex);
            queues.push_back(queue);
        }
        // The second pass looks up identifiers after the whole pool is in use, when collisions are
        // at their most frequent. Each must lead to the queue of the first pass, at the position
        // it was added.
        for (int32 i = 0; i < kCount; ++i)
        {
            const ParamID id = static_cast<ParamID>((i * 1024 + round * 7) ^ (round << 20));
            int32 index = -1;
            EXPECT_EQ(changes.addParameterData(id, index), queues[static_cast<std::size_t>(i)]);
            EXPECT_EQ(index, i);
        }
        // Clearing makes the queues unreachable by index as well as setting the count to zero.
        // Pointers taken earlier in the round are not used after this.
        changes.clearQueue();
        EXPECT_EQ(changes.getParameterCount(), 0);
        EXPECT_EQ(changes.getParameterData(0), nullptr);
    }
}

TEST(ParameterChangesTest, FillingAndClearingAllocateNothing)
{
    ParameterChanges changes(100, 8);
    // Opened after the container is built, so the memory reserved by the constructor is not
    // counted.
    Velto::Tests::CAllocationScope scope;
    // Three rounds also cover refilling after a clear, not just the first use.
    for (int block = 0; block < 3; ++block)
    {
        for (ParamID id = 0; id < 100; ++id)
        {
            int32 index = 0;
            IParamValueQueue* queue = changes.addParameterData(id * 31u, index);
            ASSERT_NE(queue, nullptr);
            // The point index overwrites the queue index here, which is harmless because the loop
            // no longer needs it.
            for (int32 offset = 0; offset < 12; ++offset)
                queue->addPoint(offset, 0.5, index);
        }
        changes.clearQueue();
    }
    EXPECT_EQ(scope.GetTotal(), 0);
}

} // namespace
