#include "core/Lock.h"
#include "core/CriticalSection.h"
#include "core/LockableBool.h"

#include <gtest/gtest.h>

#include <linux/futex.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Velto::Core;
using Velto::System::CCriticalSection;
using Velto::System::CLockableBool;

namespace
{

class CCountingLock : public ILock
{
public:
    void Lock() override { log += "L"; }
    void Unlock() override { log += "U"; }
    std::string log;
};

bool LeaveEarly(CCountingLock& lock, bool early)
{
    CAutoLock hold(lock);
    if (early)
        return true;
    lock.log += "-";
    return false;
}

TEST(AutoLock, ReleasesOnEveryWayOut)
{
    CCountingLock lock;
    LeaveEarly(lock, true);
    LeaveEarly(lock, false);
    EXPECT_EQ(lock.log, "LUL-U");
}

TEST(AutoLock, NullLockDoesNothing)
{
    CAutoLock hold(static_cast<ILock*>(nullptr));
    SUCCEED();
}

// Whether another thread could take the lock right now.
bool FreeForOthers(CCriticalSection& lock)
{
    bool acquired = false;
    std::thread other(
        [&]
        {
            acquired = lock.TryLock();
            if (acquired)
                lock.Unlock();
        });
    other.join();
    return acquired;
}

TEST(CriticalSection, IsRecursive)
{
    CCriticalSection lock;
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.TryLock()); // the holder itself never waits
    lock.Unlock();
    lock.Unlock();
    EXPECT_FALSE(FreeForOthers(lock)) << "one level is still held";
    lock.Unlock();
    EXPECT_TRUE(FreeForOthers(lock));
}

TEST(CriticalSection, TryLockFailsAtOnceWhileAnotherThreadHoldsIt)
{
    CCriticalSection lock;
    {
        CAutoLock hold(lock);
        EXPECT_FALSE(FreeForOthers(lock));
    }
    EXPECT_TRUE(FreeForOthers(lock));
}

// The priority boost itself needs real-time privileges; what we can check is that the mutex was
// created recursive and priority-inheriting.
TEST(CriticalSection, AttributesAreRecursiveAndPriorityInheriting)
{
    CCriticalSection lock;
    EXPECT_EQ(lock.GetType(), PTHREAD_MUTEX_RECURSIVE);
    EXPECT_EQ(lock.GetProtocol(), PTHREAD_PRIO_INHERIT);
}

#if defined(__GLIBC__)
// glibc keeps the owner's thread id in the futex word of a priority-inheriting mutex (the kernel
// needs it to boost the owner); a plain mutex keeps a small state there instead. This checks the
// protocol reached the mutex, not only our record of it.
TEST(CriticalSection, FutexWordNamesTheOwnerAsPriorityInheritanceRequires)
{
    CCriticalSection lock;
    ASSERT_EQ(lock.GetProtocol(), PTHREAD_PRIO_INHERIT);
    lock.Lock();
    const pthread_mutex_t* mutex = lock.GetNativeHandle();
    const int owner = mutex->__data.__lock & FUTEX_TID_MASK;
    lock.Unlock();
    EXPECT_EQ(owner, gettid());
}
#endif

TEST(LockableBool, IsALockCarryingItsValue)
{
    CLockableBool processing;
    {
        CAutoLock hold(processing);
        EXPECT_FALSE(processing.GetValue());
        processing.SetValue(true);
    }
    ASSERT_TRUE(processing.TryLock());
    EXPECT_TRUE(processing.GetValue());
    processing.Unlock();
    EXPECT_EQ(processing.GetProtocol(), PTHREAD_PRIO_INHERIT);
}

} // namespace
