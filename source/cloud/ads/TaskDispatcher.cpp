#include "cloud/ads/TaskDispatcher.h"

#include "lang/Functor.h"

#include <utility>

namespace cirrel::ads {

TaskDispatcher::TaskDispatcher() : m_running(false) {}

TaskDispatcher::~TaskDispatcher()
{
    lang::Ptr<lang::Thread> worker;
    {
        lang::MutexLock lock(m_mutex);
        m_running = false;
        m_tasks.clear();
        worker = std::move(m_worker);
    }
    // Released outside the lock: the worker takes it to find the queue empty.
    worker = nullptr;
}

void TaskDispatcher::enqueue(std::function<void()> task)
{
    lang::Ptr<lang::Thread> previous;
    {
        lang::MutexLock lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_running)
            return;
        m_running = true;
        previous = std::move(m_worker);
        try {
            m_worker = new lang::Thread(lang::Functor(&TaskDispatcher::run, this), true);
        } catch (...) {
            m_running = false;
            throw;
        }
    }
    // The previous worker has left its loop; joining it may wait for its last steps.
    previous = nullptr;
}

void TaskDispatcher::run()
{
    for (;;) {
        std::function<void()> task;
        {
            lang::MutexLock lock(m_mutex);
            if (m_tasks.empty()) {
                m_running = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace cirrel::ads
