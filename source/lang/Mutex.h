#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <pthread.h>

namespace lang {

// Recursive mutex; copies share one underlying mutex.
class Mutex
{
public:
    class MutexImpl : public Object
    {
    public:
        MutexImpl();
        ~MutexImpl() override;
        MutexImpl(const MutexImpl&) = delete;
        MutexImpl& operator=(const MutexImpl&) = delete;

        pthread_mutex_t mutex;
    };

    Mutex();

    void lock();
    void unlock();
    // True when the caller now holds the mutex.
    bool tryLock();

private:
    Ptr<MutexImpl> m_impl;
};

// Holds a lang::Mutex for its scope.
class MutexLock
{
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace lang
