#pragma once

#include "lang/Functor.h"
#include "lang/Object.h"

#include <pthread.h>

namespace lang {

// A thread that starts at construction on its own copy of the body. With the
// join flag the destructor waits for it, unless it runs on that thread itself;
// otherwise it is detached and runs on.
// An exception leaving the body is logged and ends the process, except
// lang::ThreadInterruptedException, which ends the thread quietly.
class Thread : public Object
{
public:
    // Throws lang::Exception "Creating thread failed".
    Thread(const Functor& body, bool join);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Called from the thread itself it returns at once; the thread is then
    // detached when this object goes.
    void join();
    // The platform's scheduling priority; 0 once joined.
    int priority() const;
    // Keeps the scheduling policy; the value is passed through unmapped.
    void setPriority(int priority);

    // One nanosleep; an early wake-up by a signal is not resumed.
    static void sleep(unsigned milliseconds);
    static void yield();
    // For spin loops: yields only on a single processor.
    static void busyYield();
    static int hardwareConcurrency();

private:
    void startThread(Functor* body);
    void closeThread();
    static void* executeThread(void* arg);

    pthread_t m_handle;
    bool m_running;
    bool m_join;
};

} // namespace lang
