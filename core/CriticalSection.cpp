#include "core/CriticalSection.h"

#include <cassert>

namespace Velto::System
{

namespace
{

// Creates the mutex with the given protocol; answers the pthread_mutex_init result and the
// attributes actually set.
int InitMutex(pthread_mutex_t& mutex, int protocol, int& type, int& actualProtocol)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return -1;
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol(&attributes, protocol);
    pthread_mutexattr_gettype(&attributes, &type);
    pthread_mutexattr_getprotocol(&attributes, &actualProtocol);
    const int result = pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return result;
}

} // namespace

CCriticalSection::CCriticalSection()
{
    // Systems without priority-inheriting futexes refuse the protocol; a plain recursive mutex is
    // better than none.
    if (InitMutex(m_mutex, PTHREAD_PRIO_INHERIT, m_type, m_protocol) != 0)
    {
        const int result = InitMutex(m_mutex, PTHREAD_PRIO_NONE, m_type, m_protocol);
        // If you hit this, the system cannot create even a recursive mutex.
        assert(result == 0);
        (void)result;
    }
}

CCriticalSection::~CCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

void CCriticalSection::Lock()
{
    [[maybe_unused]] const int result = pthread_mutex_lock(&m_mutex);
    // If you hit this, the recursion count overflowed or the mutex was destroyed.
    assert(result == 0);
}

void CCriticalSection::Unlock()
{
    [[maybe_unused]] const int result = pthread_mutex_unlock(&m_mutex);
    // If you hit this, a thread unlocked a mutex it does not hold.
    assert(result == 0);
}

bool CCriticalSection::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

} // namespace Velto::System
