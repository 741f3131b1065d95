/*
 * Hands prepared groups to the library's entry code and checks that code without a bundle or a
 * host. A test that wants a plug-in opened first leaves a group in NextTestGroup(), from which
 * CreatePlugInGroup takes it; looking up a routine needs no group. The current group and the lock
 * level are process-wide, so a test closes what it opens.
 */
#include <gtest/gtest.h>

#include <set>

#include "protools/library/TestGroup.h"
#include "protools/library/entry/HostRoutines.h"

CProcessGroupInterface* CreatePlugInGroup()
{
    CProcessGroupInterface* group = NextTestGroup();
    // Cleared so that a group is given out once: a second open without a new one gets null and
    // answers -7003.
    NextTestGroup() = nullptr;
    return group;
}

namespace
{

TEST(EntryTest, RoutineLookup)
{
    const std::set<std::uint32_t> unsupported = {11, 13, 21, 26, 34, 60, 61, 106, 107};
    int routines = 0;
    for (std::uint32_t selector = 0; selector < 200; ++selector)
    {
        // A non-null start value shows that a failed lookup clears the pointer.
        void* routine = reinterpret_cast<void*>(1);
        const std::int32_t result = GetRoutineBySelector(selector, &routine);
        const bool known = selector <= 173 && unsupported.count(selector) == 0;
        EXPECT_EQ(result, known ? 0 : -9007) << selector;
        EXPECT_EQ(routine != nullptr, known) << selector;
        routines += known ? 1 : 0;
    }
    EXPECT_EQ(routines, 165);
    void* routine = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetRoutineBySelector(0xFFFFFFFFu, &routine), -9007);
    EXPECT_EQ(routine, nullptr);
}

TEST(EntryTest, RoutinesWithoutAGroupAnswerInsteadOfCrashing)
{
    ASSERT_EQ(GetCurrentPlugInGroup(), nullptr);
    void* routine = nullptr;
    ASSERT_EQ(GetRoutineBySelector(22, &routine), 0);
    SInt16 count = 5;
    EXPECT_EQ(reinterpret_cast<SInt32 (*)(SInt16*)>(routine)(&count), -7003);
    EXPECT_EQ(count, 5);
}

TEST(EntryTest, NewPlugInOwnsExactlyOneGroup)
{
    NextTestGroup() = new CTestGroup();
    EXPECT_EQ(NewMachOPlugIn(nullptr), 0);
    EXPECT_NE(GetCurrentPlugInGroup(), nullptr);
    EXPECT_EQ(GetHostCallLockLevel(), 99); // set by the group's constructor
    CloseMachOPlugIn();
    EXPECT_EQ(GetCurrentPlugInGroup(), nullptr);
    EXPECT_EQ(NewMachOPlugIn(nullptr), -7003);
    CloseMachOPlugIn();
}

} // namespace
