#pragma once

// The lock interface and its scoped holder.
//
// Threads: an ILock is shared between threads by nature; whoever locks it unlocks it on the same
// thread. A CAutoLock lives on one thread's stack.

namespace Velto::Core
{

class ILock
{
public:
    // Blocks until the calling thread holds the lock.
    virtual void Lock() = 0;
    // Releases one level held by the calling thread.
    virtual void Unlock() = 0;
    virtual ~ILock() = default;
};

// Holds a lock for the life of a local object, so that every way out of the scope releases it.
// A null lock makes it do nothing, for code whose lock is optional.
class CAutoLock
{
public:
    explicit CAutoLock(ILock* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    explicit CAutoLock(ILock& lock) : CAutoLock(&lock) {}

    virtual ~CAutoLock()
    {
        if (m_lock)
            m_lock->Unlock();
    }

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILock* m_lock; // not owned
};

} // namespace Velto::Core
