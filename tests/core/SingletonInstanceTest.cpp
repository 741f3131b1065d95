/*
 * Checks a holder that creates a shared instance on first use and deletes it when the last holder
 * that used it goes away. The use count belongs to the holder type, so tests see each other's
 * leftovers and must end with it back at 0.
 */
#include "core/SingletonInstance.h"

#include "core/CriticalSection.h"

#include <gtest/gtest.h>

namespace
{

struct CCountedThing
{
    static inline int alive = 0;
    static inline int made = 0;
    CCountedThing()
    {
        ++alive;
        ++made;
    }
    ~CCountedThing() { --alive; }
};

using THolder = Velto::Core::TSingletonInstance<CCountedThing, Velto::System::CCriticalSection>;

TEST(TSingletonInstance, FirstUseCreatesLastHolderDeletes)
{
    // This total never goes down, so the test compares against its starting value instead of
    // assuming 0.
    const int madeBefore = CCountedThing::made;
    {
        THolder first;
        EXPECT_EQ(CCountedThing::alive, 0) << "nothing is made before first use";
        CCountedThing* instance = first.GetInstance();
        ASSERT_NE(instance, nullptr);
        {
            THolder second;
            EXPECT_EQ(second.GetInstance(), instance);
            EXPECT_EQ(THolder::GetUseCount(), 2);
        }
        // The second holder is gone, but the first still counts, so the instance lives on.
        EXPECT_EQ(CCountedThing::alive, 1);
        EXPECT_EQ(first.GetInstance(), instance) << "using a holder again does not count it twice";
        EXPECT_EQ(THolder::GetUseCount(), 1);
    }
    EXPECT_EQ(CCountedThing::alive, 0);
    EXPECT_EQ(CCountedThing::made, madeBefore + 1);
    EXPECT_EQ(THolder::GetUseCount(), 0);
}

TEST(TSingletonInstance, UnusedHolderChangesNothing)
{
    {
        THolder idle;
        EXPECT_FALSE(idle.IsAcquired());
    }
    EXPECT_EQ(THolder::GetUseCount(), 0);
}

} // namespace
