#pragma once

#include "lang/Mutex.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"

#include <deque>
#include <functional>

namespace cirrel::ads {

// Runs queued tasks one at a time, in order, on a worker thread that exists only
// while there is work.
class TaskDispatcher : public lang::Object
{
public:
    TaskDispatcher();
    // Drops the tasks not yet started and waits for the running one.
    ~TaskDispatcher() override;

    // Any thread. A worker that cannot be started throws "Creating thread failed";
    // the task stays queued and the next enqueue tries again.
    void enqueue(std::function<void()> task);

    // The worker's body.
    void run();

private:
    bool m_running;
    lang::Mutex m_mutex;
    lang::Ptr<lang::Thread> m_worker;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace cirrel::ads
