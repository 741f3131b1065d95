/*
 * Checks a pointer holder that deletes its object when its flag says owned and leaves it alone
 * when borrowed, and a variant whose copies clone the object. A tracked value adds one to a
 * counter in the test each time it is destroyed, so the tests can compare the count before and
 * after a Set, a move or the end of a scope. Inner scopes force a holder's destructor to run
 * before the last check.
 */
#include "core/Ownership.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

using Velto::Core::kBorrowed;
using Velto::Core::kOwned;
using Velto::Core::TOwnership;
using Velto::Core::TOwnershipWithClone;

// Counts its own destructions into a shared tally.
class CTrackedValue
{
public:
    explicit CTrackedValue(int* deaths, int value = 0) : m_deaths(deaths), m_value(value) {}
    virtual ~CTrackedValue() { ++*m_deaths; }

    // The clone shares the tally pointer, so its death is counted together with the original's.
    // The caller owns the new object.
    virtual CTrackedValue* Clone() const { return new CTrackedValue(m_deaths, m_value); }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

private:
    // Must point to a counter that outlives the value, since the destructor writes through it; the
    // tests declare the counter first.
    int* m_deaths;
    int m_value;
};

// One Set after an initial state, and what it must delete.
struct SetCase
{
    const char* name;
    std::int32_t firstOwned;
    bool sameObject;
    std::int32_t secondOwned;
    int deathsAfterSet;     // of the first object
    int deathsAfterDestroy; // of both objects, when the holder goes
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.name;
}

class OwnershipSet : public testing::TestWithParam<SetCase>
{
};

TEST_P(OwnershipSet, DeletesOnlyAnOwnedObjectThatIsReplaced)
{
    const SetCase& c = GetParam();
    int deaths = 0;
    CTrackedValue* first = new CTrackedValue(&deaths);
    CTrackedValue* second = c.sameObject ? first : new CTrackedValue(&deaths);
    {
        TOwnership<CTrackedValue> holder(first, c.firstOwned);
        holder.Set(second, c.secondOwned);
        EXPECT_EQ(deaths, c.deathsAfterSet);
        EXPECT_EQ(holder.GetObject(), second);
        EXPECT_EQ(holder.GetOwned(), c.secondOwned);
    }
    EXPECT_EQ(deaths, c.deathsAfterDestroy);
    // Whatever the holder borrowed is still ours.
    if (c.firstOwned == kBorrowed && !c.sameObject)
        delete first;
    // With sameObject both pointers are equal, so the condition above skips first and the object
    // is deleted here at most once. If the last flag was kOwned, the holder has already deleted
    // it.
    if (c.secondOwned == kBorrowed)
        delete second;
}

// The second flag governs the same object from then on: set again as borrowed it survives the
// holder (0, then 0), and set again as owned it dies with it (0, then 1). Replacing an owned
// object by a borrowed one deletes the first at once, giving 1 and still 1.
INSTANTIATE_TEST_SUITE_P(Cases, OwnershipSet,
                         testing::Values(SetCase{"ownedReplacedByNew", kOwned, false, kOwned, 1, 2},
                                         SetCase{"borrowedReplacedByNew", kBorrowed, false, kOwned, 0, 1},
                                         SetCase{"sameObjectAgainOwned", kOwned, true, kOwned, 0, 1},
                                         SetCase{"sameObjectNowBorrowed", kOwned, true, kBorrowed, 0, 0},
                                         SetCase{"sameObjectNowOwned", kBorrowed, true, kOwned, 0, 1},
                                         SetCase{"ownedReplacedByBorrowed", kOwned, false, kBorrowed, 1, 1}),
                         [](const testing::TestParamInfo<SetCase>& info)
                         { return std::string(info.param.name); });

TEST(TOwnership, EmptyHolderOwnsNothingAndDestroysQuietly)
{
    TOwnership<CTrackedValue> holder;
    EXPECT_EQ(holder.GetObject(), nullptr);
    // The flag reads owned by default, so it says nothing about whether an object is present.
    EXPECT_EQ(holder.GetOwned(), kOwned);
    EXPECT_FALSE(holder);
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(holder.GetConst(), nullptr);
}

TEST(TOwnership, SettingNullDeletesAnOwnedObject)
{
    int deaths = 0;
    TOwnership<CTrackedValue> holder(new CTrackedValue(&deaths), kOwned);
    holder.Set(nullptr, kOwned);
    EXPECT_EQ(deaths, 1);
    holder.Reset();
    EXPECT_EQ(deaths, 1);
}

TEST(TOwnership, NamedFactoriesKeepTheFlag)
{
    int deaths = 0;
    // Lives on the stack, so a holder that deleted it would corrupt the program. It dies after the
    // last check, which therefore counts the owned object alone.
    CTrackedValue borrowed(&deaths);
    {
        auto owning = TOwnership<CTrackedValue>::Owning(new CTrackedValue(&deaths));
        auto borrowing = TOwnership<CTrackedValue>::Borrowing(&borrowed);
        EXPECT_TRUE(owning.IsOwned());
        EXPECT_FALSE(borrowing.IsOwned());
        EXPECT_EQ(borrowing.GetOwned(), 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(TOwnership, MoveHandsTheObjectOverOnce)
{
    int deaths = 0;
    {
        TOwnership<CTrackedValue> from(new CTrackedValue(&deaths, 7), kOwned);
        // The move empties from, so one holder is left to delete the 7.
        TOwnership<CTrackedValue> to(std::move(from));
        EXPECT_EQ(from.GetObject(), nullptr);
        EXPECT_EQ(to->GetValue(), 7);

        TOwnership<CTrackedValue> other(new CTrackedValue(&deaths, 8), kOwned);
        other = std::move(to); // the 8 goes
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(other->GetValue(), 7);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(TOwnership, ReleaseGivesUpWithoutDeleting)
{
    int deaths = 0;
    TOwnership<CTrackedValue> holder(new CTrackedValue(&deaths), kOwned);
    CTrackedValue* object = holder.Release();
    EXPECT_EQ(holder.GetObject(), nullptr);
    EXPECT_EQ(deaths, 0);
    delete object;
}

TEST(TOwnership, TypeErasedViewReachesTheObject)
{
    int deaths = 0;
    TOwnership<const CTrackedValue> holder(new CTrackedValue(&deaths, 3), kOwned);
    Velto::Core::IVoid& erased = holder;
    EXPECT_EQ(static_cast<const CTrackedValue*>(erased.GetConst())->GetValue(), 3);
    EXPECT_EQ(erased.Get(), erased.GetConst());
}

TEST(TOwnershipWithClone, CopyOwnsAnIndependentClone)
{
    int deaths = 0;
    CTrackedValue borrowed(&deaths, 5);
    TOwnershipWithClone<CTrackedValue> original(&borrowed, kBorrowed);
    {
        TOwnershipWithClone<CTrackedValue> copy(original);
        ASSERT_NE(copy.GetObject(), nullptr);
        EXPECT_NE(copy.GetObject(), &borrowed);
        EXPECT_EQ(copy.GetOwned(), kOwned);
        copy->SetValue(6);
        EXPECT_EQ(borrowed.GetValue(), 5);
    }
    EXPECT_EQ(deaths, 1); // the clone only
    EXPECT_EQ(original.GetObject(), &borrowed);
}

TEST(TOwnershipWithClone, CopyOfAnEmptyHolderIsEmpty)
{
    TOwnershipWithClone<const CTrackedValue> empty;
    TOwnershipWithClone<const CTrackedValue> copy(empty);
    EXPECT_EQ(copy.GetObject(), nullptr);
    EXPECT_EQ(copy.GetOwned(), kOwned);
}

TEST(TOwnershipWithClone, AssignmentClonesAndDeletesTheOldObject)
{
    int deaths = 0;
    TOwnershipWithClone<const CTrackedValue> source(new CTrackedValue(&deaths, 1), kOwned);
    TOwnershipWithClone<const CTrackedValue> target(new CTrackedValue(&deaths, 2), kOwned);
    target = source;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(target->GetValue(), 1);
    EXPECT_NE(target.GetObject(), source.GetObject());
    // Self-assignment must leave a readable object with the value 1; the test does not say whether
    // it is the same object or a new clone.
    target = target;
    EXPECT_EQ(target->GetValue(), 1);
}

} // namespace
