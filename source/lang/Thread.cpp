/*
 * Runs a copied functor on a POSIX thread and settles what becomes of the thread's handle. The
 * constructor passes a heap copy to the new thread, which owns and deletes it; the destructor
 * joins if asked to, then detaches whatever is still marked running. m_running means that the
 * handle is neither joined nor detached, not that the body is still executing, and the handle is
 * used only while it is set.
 */
#include "lang/Thread.h"

#include "lang/AutoreleasePool.h"
#include "lang/Exception.h"
#include "lang/ThreadInterruptedException.h"
#include "lang/log.h"

#include "cpu-features.h"

#include <sched.h>
#include <time.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace lang {
namespace {

int processorCount()
{
    static const int count = [] {
        int n = android_getCpuCount();
        return n > 0 ? n : 1;
    }();
    return count;
}

// Taken at load time, as the count is only read afterwards.
[[maybe_unused]] const int s_processors = processorCount();

} // namespace

Thread::Thread(const Functor& body, bool join) : m_handle(), m_running(false), m_join(join)
{
    startThread(new Functor(body));
}

Thread::~Thread()
{
    if (m_join)
        join();
    closeThread();
}

void Thread::startThread(Functor* body)
{
    std::unique_ptr<Functor> owned(body);
    if (pthread_create(&m_handle, nullptr, &Thread::executeThread, body) != 0)
        throw Exception(Format("Creating thread failed"));
    // The new thread owns the functor from here, so deleting it here too would free it twice. When
    // creation fails, owned still deletes it during the throw.
    owned.release();
    m_running = true;
}

void Thread::closeThread()
{
    if (m_running) {
        pthread_detach(m_handle);
        m_running = false;
    }
}

void* Thread::executeThread(void* arg)
{
    std::unique_ptr<Functor> body(static_cast<Functor*>(arg));
    try {
        // Lives inside the try block, so the pool ends before the functor does.
        AutoreleasePool pool;
        (*body)();
    } catch (const ThreadInterruptedException&) {
    } catch (const std::exception& e) {
        log::log("", __FILE__, __func__, __LINE__, 1, "Unhandled exception, terminating. Exception message: %s",
                 e.what());
        std::fflush(stdout);
        std::terminate();
    } catch (...) {
        log::log("", __FILE__, __func__, __LINE__, 1, "Unhandled exception, terminating");
        std::fflush(stdout);
        std::terminate();
    }
    return nullptr;
}

void Thread::join()
{
    // A thread cannot wait for itself: it stays running, and the destructor detaches it.
    if (!m_running || pthread_equal(m_handle, pthread_self()))
        return;
    // A failed join leaves m_running set, so the destructor still detaches the handle.
    if (pthread_join(m_handle, nullptr) == 0)
        m_running = false;
}

int Thread::priority() const
{
    if (!m_running)
        return 0;
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(m_handle, &policy, &param);
    return param.sched_priority;
}

void Thread::setPriority(int priority)
{
    if (!m_running)
        return;
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(m_handle, &policy, &param);
    param.sched_priority = priority;
    pthread_setschedparam(m_handle, policy, &param);
}

void Thread::sleep(unsigned milliseconds)
{
    timespec ts;
    // 1500 ms becomes 1 s and 500,000,000 ns; nanosleep rejects a tv_nsec of a full second.
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

void Thread::yield()
{
    sched_yield();
}

void Thread::busyYield()
{
    if (hardwareConcurrency() == 1)
        yield();
}

int Thread::hardwareConcurrency()
{
    return processorCount();
}

} // namespace lang
