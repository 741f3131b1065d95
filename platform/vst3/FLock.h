#pragma once

// The lock of the VST 3 base helpers: a recursive mutex, and a guard that holds it for a scope.

#include "platform/vst3/VST3Types.h"

#include <mutex>

namespace Steinberg::Base::Thread
{

class FLock
{
public:
    explicit FLock(const char8* name = "FLock") : m_name(name) {}
    FLock(const FLock&) = delete;
    FLock& operator=(const FLock&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    // Never waits.
    bool trylock() { return m_mutex.try_lock(); }

    const char8* getName() const { return m_name; }

private:
    std::recursive_mutex m_mutex;
    const char8* m_name;
};

class FGuard
{
public:
    explicit FGuard(FLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~FGuard() { m_lock.unlock(); }
    FGuard(const FGuard&) = delete;
    FGuard& operator=(const FGuard&) = delete;

private:
    FLock& m_lock;
};

} // namespace Steinberg::Base::Thread
