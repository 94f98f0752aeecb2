/*
 * Backs lang::Mutex with a heap-allocated pthread mutex, which is set up before the first lock and
 * destroyed with its MutexImpl.
 */
#include "lang/Mutex.h"

namespace lang {

Mutex::MutexImpl::MutexImpl()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Lets the owning thread lock again; each lock then needs its own unlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::MutexImpl::~MutexImpl()
{
    pthread_mutex_destroy(&mutex);
}

Mutex::Mutex() : m_impl(new MutexImpl)
{
}

void Mutex::lock()
{
    pthread_mutex_lock(&m_impl->mutex);
}

void Mutex::unlock()
{
    pthread_mutex_unlock(&m_impl->mutex);
}

bool Mutex::tryLock()
{
    return pthread_mutex_trylock(&m_impl->mutex) == 0;
}

} // namespace lang
