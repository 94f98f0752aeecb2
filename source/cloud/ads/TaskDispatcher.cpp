#include "cloud/ads/TaskDispatcher.h"

#include "lang/Functor.h"

#include <utility>

namespace cirrel::ads {

TaskDispatcher::TaskDispatcher() : m_queue(new Queue) {}

TaskDispatcher::~TaskDispatcher()
{
    std::deque<std::function<void()>> dropped;
    lang::Ptr<lang::Thread> worker;
    {
        lang::MutexLock lock(m_queue->mutex);
        m_queue->ending = true;
        dropped.swap(m_queue->tasks);
        worker = std::move(m_worker);
    }
    // Outside the lock: what a dropped task holds may queue again, and is dropped too.
    dropped.clear();
    // Waits for the running task. When that task let the dispatcher go, this is its
    // own worker, which cannot wait for itself: it finds the end and stops.
    worker = nullptr;
}

void TaskDispatcher::enqueue(std::function<void()> task)
{
    lang::Ptr<lang::Thread> previous;
    {
        lang::MutexLock lock(m_queue->mutex);
        // Queued while the dispatcher ends: dropped with the argument, after the lock.
        if (m_queue->ending)
            return;
        m_queue->tasks.push_back(std::move(task));
        if (m_queue->running)
            return;
        m_queue->running = true;
        previous = std::move(m_worker);
        try {
            m_worker = new lang::Thread(lang::Functor(&TaskDispatcher::run, m_queue), true);
        } catch (...) {
            m_queue->running = false;
            throw;
        }
    }
    // The previous worker has left its loop; joining it may wait for its last steps.
    previous = nullptr;
}

void TaskDispatcher::run(lang::Ptr<Queue> queue)
{
    for (;;) {
        std::function<void()> task;
        {
            lang::MutexLock lock(queue->mutex);
            if (queue->ending || queue->tasks.empty()) {
                queue->running = false;
                return;
            }
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        task();
        // The task's values may hold the last reference to the dispatcher.
        task = nullptr;
    }
}

} // namespace cirrel::ads
