/*
 * Checks when a growable vector and a counted array replace their storage, and which elements
 * survive it. The growth rules are tested first as plain functions from count and capacity to a
 * new capacity, then through SetSize, which applies them. The lifetime tests share one static
 * instance counter, reset before a test and expected to be zero after it, so two of them must not
 * run at once in one process. In the vector tests that counter matches the capacity; in the array
 * tests it matches the count when bounded and the capacity when unbounded.
 */
#include "core/DynamicVector.h"
#include "core/Array.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace Velto::Core;

// Counts live instances, so that construction and destruction in place can be checked.
struct Tracked
{
    static inline int live = 0;
    // Marks a default-constructed element; the tests write other values, so reading -1 shows that
    // a slot was built anew rather than copied.
    int value = -1;

    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    // Must count as well: an implicit copy constructor would skip the increment while the
    // destructor still decrements. Declaring it also suppresses the implicit move, so moved
    // elements are copied and counted here.
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

class VectorElementLifetime : public testing::Test
{
protected:
    void SetUp() override { Tracked::live = 0; }
    // Runs after the test body has returned, when its local containers are already gone. A
    // positive rest means a missed destructor, a negative one a surplus call.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "an element was leaked or destroyed twice"; }
};

struct GrowthCase
{
    int capacity;
    int count;
    int expected;
};

TEST(GrowthStrategy, StepRule)
{
    // Rows read capacity, count, expected, while GetNewCapacity takes the count first. With the
    // default step, one spare slot is tolerated (5 for 4 stays 5) and two are not (5 for 3 becomes
    // 3).
    const GrowthCase cases[] = {
        {5, 4, 5}, {5, 3, 3}, {5, 6, 6}, {5, 9, 9}, {0, 1, 1}, {0, 0, 0}, {2, 0, 0}, {1, 0, 1}, {4, 4, 4},
    };
    const CStepGrowthStrategy step;
    for (const GrowthCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " count " << c.count);
        EXPECT_EQ(step.GetNewCapacity(c.count, c.capacity), c.expected);
    }
    // A larger step grows by the step and keeps spare room before shrinking.
    const CStepGrowthStrategy step4(4);
    // Growth gives 5 + 4 = 9, which covers 6. Below, 3 spare slots stay within the step of 4, but
    // 5 spare slots exceed it and the capacity drops to the count.
    EXPECT_EQ(step4.GetNewCapacity(6, 5), 9);
    EXPECT_EQ(step4.GetNewCapacity(2, 5), 5);
    EXPECT_EQ(step4.GetNewCapacity(0, 5), 0);
}

TEST(GrowthStrategy, ExponentialRule)
{
    // The growing rows agree with adding half and rounding up to a multiple of four: 12 gives 18,
    // then 20; 100 gives 150, then 152. Where that falls short, the count is rounded instead: 4
    // for 9 gives 12.
    const GrowthCase cases[] = {
        {0, 1, 4},   {8, 9, 12}, {12, 8, 12}, {12, 7, 8}, {4, 9, 12}, {12, 13, 20}, {100, 101, 152},
        {100, 2, 4}, {2, 0, 0},  {1, 0, 1},   {0, 0, 0},  {4, 4, 4},  {6, 3, 4},
    };
    const CExpGrowthStrategy exp;
    for (const GrowthCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " count " << c.count);
        EXPECT_EQ(exp.GetNewCapacity(c.count, c.capacity), c.expected);
    }
}

TEST(GrowthStrategy, HugeCapacitiesDoNotOverflow)
{
    const CExpGrowthStrategy exp;
    // Half as much again would be 3000000000, beyond a 32-bit int, so the result must still cover
    // the count instead of turning negative.
    EXPECT_GE(exp.GetNewCapacity(INT32_MAX - 1, 2000000000), INT32_MAX - 1);
    const CStepGrowthStrategy step(1000);
    EXPECT_EQ(step.GetNewCapacity(INT32_MAX, INT32_MAX - 10), INT32_MAX);
}

struct SetSizeCase
{
    int capacity;
    int count;
    bool allowShrink;
    int expectedCapacity;
};

// The rule decides; only the data pointer shows whether the storage was replaced.
TEST(DynamicVector, SetSizeReallocatesOnlyWhenTheRuleAndShrinkFlagSaySo)
{
    // Row three differs from row two only in the flag: the rule would go from 5 to 3, but without
    // permission to shrink the capacity stays at 5. Growth ignores the flag.
    const SetSizeCase cases[] = {
        {5, 4, true, 5}, {5, 3, true, 3}, {5, 3, false, 5}, {5, 6, false, 6},
        {5, 0, true, 0}, {1, 0, true, 1}, {5, 0, false, 5},
    };
    for (const SetSizeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "capacity " << c.capacity << " count " << c.count << " shrink " << c.allowShrink);
        TDynamicVector<int> v(c.capacity);
        const int* before = v.m_pData;
        v.SetSize(c.count, c.allowShrink);
        EXPECT_EQ(v.GetCount(), c.count);
        EXPECT_EQ(v.GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(v.m_pData == before, c.expectedCapacity == c.capacity);
        if (c.expectedCapacity == 0)
        {
            EXPECT_EQ(v.m_pData, nullptr);
        }
    }
}

TEST(DynamicVector, ExponentialVectorFollowsTheStringRule)
{
    // The capacity goes from 0 to 4, then 12. A count of 8 keeps 12 even with shrinking allowed,
    // and 7 is the first count that lets it fall to 8, but only once the flag permits it.
    TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier> v;
    v.SetSize(1, false);
    EXPECT_EQ(v.GetCapacity(), 4);
    v.SetSize(12, false);
    EXPECT_EQ(v.GetCapacity(), 12);
    v.SetSize(8, true);
    EXPECT_EQ(v.GetCapacity(), 12);
    v.SetSize(7, false);
    EXPECT_EQ(v.GetCapacity(), 12);
    v.SetSize(7, true);
    EXPECT_EQ(v.GetCapacity(), 8);
}

TEST_F(VectorElementLifetime, NonCopyingVectorDropsContentOnReallocation)
{
    TNCDynamicVector<Tracked> v(3);
    for (int i = 0; i < 3; ++i)
        v[i].value = i;
    v.SetSize(4, false);
    // The first three slots are back at -1 as well: the new block is default-constructed and
    // nothing is carried over.
    for (const Tracked& t : v)
        EXPECT_EQ(t.value, -1);
    EXPECT_EQ(Tracked::live, 4);
}

TEST_F(VectorElementLifetime, CopyingVectorKeepsContentInOrder)
{
    TDynamicVector<Tracked> v(3);
    for (int i = 0; i < 3; ++i)
        v[i].value = i;
    // Growing from 3 to 5 replaces the block. The count of 5 live instances afterwards proves that
    // the three old elements were destroyed after being copied.
    v.SetSize(5, false);
    ASSERT_EQ(v.GetCount(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i].value, i);
    EXPECT_EQ(v[3].value, -1);
    EXPECT_EQ(Tracked::live, 5);

    // Shrinking keeps the first min(old count, new capacity) elements.
    v.SetSize(2, true);
    ASSERT_EQ(v.GetCapacity(), 2);
    EXPECT_EQ(v[0].value, 0);
    EXPECT_EQ(v[1].value, 1);
    EXPECT_EQ(Tracked::live, 2);
}

TEST(DynamicVector, GrowingWithoutReallocationKeepsSpares)
{
    TDynamicVector<int> v(4);
    v[3] = 42;
    // Only the count drops; slot 3 stays alive in the unchanged block of four. Growing back must
    // not initialise it again, so callers can meet old values there.
    v.SetSize(2, false);
    v.SetSize(4, false);
    EXPECT_EQ(v[3], 42);
}

TEST(DynamicVector, MemoryCopierKeepsNumbers)
{
    const double source[] = {1.5, -2.25, 3.0};
    TDynamicVector<double, CStepGrowthStrategy, TMemoryCopier> v(3, source);
    v.SetSize(10, false);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.25);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_EQ(v[9], 0.0) << "new elements are value-initialised";
}

TEST_F(VectorElementLifetime, CopiesAreIndependentAndExact)
{
    TDynamicVector<Tracked> a(2);
    a[0].value = 7;
    a[1].value = 8;
    a.SetSize(1, false); // capacity stays 2, count 1

    TDynamicVector<Tracked> b(a);
    EXPECT_EQ(b.GetCount(), 1);
    // A copy is sized to the count, 1, not to the source's capacity of 2.
    EXPECT_EQ(b.GetCapacity(), 1);
    EXPECT_EQ(b[0].value, 7);
    b[0].value = 9;
    EXPECT_EQ(a[0].value, 7);

    TDynamicVector<Tracked> c(5);
    c = a;
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c.GetCapacity(), 1) << "assignment may shrink";
    EXPECT_EQ(c[0].value, 7);

    c.Assign(b, false);
    EXPECT_EQ(c[0].value, 9);

    TDynamicVector<Tracked> moved(std::move(c));
    EXPECT_EQ(moved[0].value, 9);
    // The moved-from vector gives up its block and reports itself empty, so its destructor has
    // nothing to release.
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.m_pData, nullptr);
}

TEST(DynamicVector, KeepsItsGrowthStep)
{
    TDynamicVector<int> v{CStepGrowthStrategy(8)};
    v.SetSize(1, false);
    EXPECT_EQ(v.GetCapacity(), 8);
    TDynamicVector<int> copy(v);
    copy.SetSize(2, false);
    // The copy starts with capacity 1, so a step of 8 gives 9. Had the copy fallen back to the
    // default step, the result would be 2.
    EXPECT_EQ(copy.GetCapacity(), 9);
}

// ---------------------------------------------------------------------------------------------
// Array

TEST_F(VectorElementLifetime, BoundedArrayConstructsAndDestroysWithTheCount)
{
    Array<Tracked> a(2);
    EXPECT_EQ(Tracked::live, 2);
    // Reserving in bounded mode adds raw storage only, so the live count stays at 2 until SetCount
    // constructs elements.
    a.Reserve(10);
    EXPECT_EQ(a.GetCapacity(), 10);
    EXPECT_EQ(Tracked::live, 2);
    a.SetCount(5);
    EXPECT_EQ(Tracked::live, 5);
    a.SetCount(1);
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(a.GetCapacity(), 10) << "shrinking keeps the storage";
}

TEST_F(VectorElementLifetime, UnboundedArrayKeepsEverySlotLive)
{
    Array<Tracked> a(2, false);
    a.Reserve(6);
    EXPECT_EQ(Tracked::live, 6);
    a[1].value = 11;
    a.SetCount(4);
    a[3].value = 33;
    a.SetCount(1);
    EXPECT_EQ(Tracked::live, 6);
    a.SetCount(4);
    EXPECT_EQ(a[1].value, 11) << "slots past the count keep their contents";
    EXPECT_EQ(a[3].value, 33);

    // Switching to bounded destroys the two slots past the count of 4; switching back constructs
    // them again, so their former contents can't be relied on.
    a.SetBounded(true);
    EXPECT_EQ(Tracked::live, 4);
    a.SetBounded(false);
    EXPECT_EQ(Tracked::live, 6);
}

struct ArrayGrowCase
{
    bool bounded;
    bool withFill;
};

TEST_F(VectorElementLifetime, SetCountFillsNewElementsAndKeepsOldOnes)
{
    const ArrayGrowCase cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const ArrayGrowCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bounded " << c.bounded << " fill " << c.withFill);
        Array<Tracked> a(2, c.bounded);
        a[0].value = 1;
        a[1].value = 2;
        // Beyond the capacity: reallocates to exactly the count.
        if (c.withFill)
            a.SetCount(5, Tracked(9));
        else
            a.SetCount(5);
        EXPECT_EQ(a.GetCapacity(), 5);
        EXPECT_EQ(a.GetCount(), 5);
        EXPECT_EQ(a[0].value, 1);
        EXPECT_EQ(a[1].value, 2);
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(a[i].value, c.withFill ? 9 : -1);
        // Within the capacity.
        a.SetCount(3);
        if (c.withFill)
            a.SetCount(5, Tracked(4));
        else
            a.SetCount(5);
        // Without a fill both modes give -1 for different reasons: bounded constructs the slot
        // again, unbounded finds the slot that was never written.
        EXPECT_EQ(a[4].value, c.withFill ? 4 : -1);
        EXPECT_EQ(Tracked::live, 5);
    }
}

TEST(Array, UnboundedGrowthWithinCapacityLeavesOldContentsWithoutFill)
{
    Array<int> a(0, false);
    a.Reserve(4);
    a.SetCount(4, 7);
    a.SetCount(1);
    a.SetCount(3);
    // Slot 2 still holds the 7 from the earlier fill. Only passing a fill value, as below,
    // overwrites slots that come back into the count.
    EXPECT_EQ(a[2], 7);
    a.SetCount(1);
    a.SetCount(3, 0);
    EXPECT_EQ(a[2], 0);
}

TEST_F(VectorElementLifetime, CopyAndAssignmentCopyEveryElement)
{
    Array<Tracked> a(3, false);
    a[0].value = 5;
    a.SetCount(1);
    Array<Tracked> b(a);
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.GetCapacity(), 1);
    EXPECT_FALSE(b.IsBounded());
    EXPECT_EQ(b[0].value, 5);

    Array<Tracked> c(4);
    c = a;
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c[0].value, 5);
    c[0].value = 6;
    EXPECT_EQ(a[0].value, 5);
    // The unbounded source keeps all 3 slots alive though its count is 1; the copy and the
    // assigned array add one each, so three of the target's four elements were destroyed.
    EXPECT_EQ(Tracked::live, 3 + 1 + 1);
}

TEST_F(VectorElementLifetime, ReallocateKeepsTheArrayConsistent)
{
    Array<Tracked> a(4);
    for (int i = 0; i < 4; ++i)
        a[i].value = i;
    // Going below the count cuts the count too, keeping the first elements, so the count can't
    // exceed the capacity.
    a.Reallocate(2);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[1].value, 1);
    EXPECT_EQ(Tracked::live, 2);
    a.Reallocate(0);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, HoldsStrings)
{
    Array<std::string> a;
    a.SetCount(3, std::string("x"));
    // Growing past the capacity must relocate real string objects. Some libraries let a short
    // string point into itself, so copying its bytes would leave "x" pointing into the old block.
    a.SetCount(40, std::string(100, 'y'));
    EXPECT_EQ(a[2], "x");
    EXPECT_EQ(a[39].size(), 100u);
}

} // namespace
