#pragma once

// A holder's handle on one process-wide instance of T shared by every holder of the same type:
// the first use by any holder creates it, destroying the last holder that used it deletes it.
// T is made by `T::CreateInstance ()` when T has one, else by `new T`.
//
// The use count and the instance are guarded by one lock of type Lock shared by all holders of
// the type, so holders on different threads may come and go at the same time.
//
// Threads: a holder itself belongs to one thread at a time; different holders may be used and
// destroyed on different threads. The instance must not be released on a thread that the
// instance's destructor waits for (a message loop's own thread).

#include <cstdint>

namespace Velto::Core
{

template <class T, class Lock>
class TSingletonInstance
{
public:
    TSingletonInstance() = default;
    virtual ~TSingletonInstance() { Release(); }

    TSingletonInstance(const TSingletonInstance&) = delete;
    TSingletonInstance& operator=(const TSingletonInstance&) = delete;

    // Acquires on first use; the shared instance (null only when creation failed).
    T* GetInstance()
    {
        Acquire();
        SharedLock().Lock();
        T* instance = Instance();
        SharedLock().Unlock();
        return instance;
    }
    T* operator->() { return GetInstance(); }

    void Acquire()
    {
        if (m_acquired)
            return;
        m_acquired = true;
        SharedLock().Lock();
        if (UseCount()++ == 0)
            Instance() = CreateInstance();
        SharedLock().Unlock();
    }

    // Drops this holder's use; the last use deletes the instance.
    void Release()
    {
        if (!m_acquired)
            return;
        m_acquired = false;
        T* doomed = nullptr;
        SharedLock().Lock();
        if (--UseCount() == 0)
        {
            doomed = Instance();
            Instance() = nullptr;
        }
        SharedLock().Unlock();
        delete doomed;
    }

    bool IsAcquired() const { return m_acquired; }
    static std::int32_t GetUseCount()
    {
        SharedLock().Lock();
        const std::int32_t count = UseCount();
        SharedLock().Unlock();
        return count;
    }

protected:
    virtual T* CreateInstance()
    {
        if constexpr (requires { T::CreateInstance(); })
            return T::CreateInstance();
        else
            return new T();
    }

private:
    static Lock& SharedLock()
    {
        static Lock lock;
        return lock;
    }
    static std::int32_t& UseCount()
    {
        static std::int32_t count = 0;
        return count;
    }
    static T*& Instance()
    {
        static T* instance = nullptr;
        return instance;
    }

    bool m_acquired = false;
};

} // namespace Velto::Core
