#include "AllocationHook.h"
#include "LockHook.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{

// Plain constant-initialised thread locals: read without any initialisation hook, so the
// allocation functions may run on threads the test did not start, and during thread exit.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
thread_local int t_frees = 0;
thread_local int t_blockingLocks = 0;
// CLockScope's own count, kept apart so that either scope may be open alone.
thread_local bool t_lockCounting = false;
thread_local int t_locks = 0;

void CountBlockingLock() noexcept
{
    if (t_counting)
        ++t_blockingLocks;
    if (t_lockCounting)
        ++t_locks;
}

void CountAllocation() noexcept
{
    if (t_counting)
        ++t_allocations;
}

// Null when out of memory (or the request cannot be met); never throws.
void* TryAllocate(std::size_t size, std::size_t alignment) noexcept
{
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size != 0 ? size : 1);
    if (size > SIZE_MAX - alignment)
        return nullptr;
    // aligned_alloc wants a size that is a whole number of alignments.
    const std::size_t rounded = size == 0 ? alignment : (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

// The throwing forms: retry through the new handler as the library's own operator new does.
void* Allocate(std::size_t size, std::size_t alignment)
{
    CountAllocation();
    while (true)
    {
        if (void* memory = TryAllocate(size, alignment))
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return Allocate(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Out of line, so that the compiler does not pair a new it knows with this free.
__attribute__((noinline)) void Free(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    if (t_counting)
        ++t_frees;
    std::free(memory);
}

constexpr std::size_t Alignment(std::align_val_t alignment) noexcept
{
    return static_cast<std::size_t>(alignment);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size, kPlain);
}
void* operator new[](std::size_t size)
{
    return Allocate(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, Alignment(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, Alignment(alignment));
}

void operator delete(void* memory) noexcept
{
    Free(memory);
}
void operator delete[](void* memory) noexcept
{
    Free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    Free(memory);
}

#if !defined(__SANITIZE_THREAD__)
// The blocking lock calls, passed on to the next definition (the C library's). Looked up on first
// use: these may run before static initialisation, and on threads the test did not start.
namespace
{
template <class Function> Function Next(Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return cached;
}
using MutexLock = int (*)(pthread_mutex_t*);
using RWLock = int (*)(pthread_rwlock_t*);
MutexLock g_mutexLock = nullptr;
RWLock g_readLock = nullptr;
RWLock g_writeLock = nullptr;
// Resolved while the program starts, so that no first lock inside a scope pays for the look-up.
[[maybe_unused]] const bool g_resolved =
    (Next(g_mutexLock, "pthread_mutex_lock"), Next(g_readLock, "pthread_rwlock_rdlock"),
     Next(g_writeLock, "pthread_rwlock_wrlock"), true);
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    CountBlockingLock();
    return Next(g_mutexLock, "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    CountBlockingLock();
    return Next(g_readLock, "pthread_rwlock_rdlock")(lock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    CountBlockingLock();
    return Next(g_writeLock, "pthread_rwlock_wrlock")(lock);
}
#endif

namespace Velto::Tests
{

CAllocationScope::CAllocationScope()
{
    t_allocations = 0;
    t_frees = 0;
    t_blockingLocks = 0;
    t_counting = true;
}
CAllocationScope::~CAllocationScope()
{
    t_counting = false;
}
void CAllocationScope::Pause()
{
    t_counting = false;
}
void CAllocationScope::Resume()
{
    t_counting = true;
}
int CAllocationScope::GetAllocations() const
{
    return t_allocations;
}
int CAllocationScope::GetFrees() const
{
    return t_frees;
}
int CAllocationScope::GetBlockingLocks() const
{
    return t_blockingLocks;
}
int CAllocationScope::GetTotal() const
{
    return t_allocations + t_frees + t_blockingLocks;
}

CLockScope::CLockScope()
{
    t_locks = 0;
    t_lockCounting = true;
}
CLockScope::~CLockScope()
{
    t_lockCounting = false;
}
void CLockScope::Pause()
{
    t_lockCounting = false;
}
void CLockScope::Resume()
{
    t_lockCounting = true;
}
int CLockScope::GetLocks() const
{
    return t_locks;
}

} // namespace Velto::Tests
