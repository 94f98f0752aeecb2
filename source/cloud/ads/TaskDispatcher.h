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
    // Drops the tasks not yet started, and those queued from now on, and waits for
    // the running one; run by that task itself, it ends once the task has ended.
    ~TaskDispatcher() override;

    // Any thread. A worker that cannot be started throws "Creating thread failed";
    // the task stays queued and the next enqueue tries again.
    void enqueue(std::function<void()> task);

private:
    // What the dispatcher shares with its worker. The worker holds it, so that a
    // dispatcher let go by the worker's own task leaves it something to end on.
    struct Queue : lang::Object
    {
        bool running = false;
        bool ending = false;
        lang::Mutex mutex; // guards the three others and the dispatcher's worker
        std::deque<std::function<void()>> tasks;
    };

    // The worker's body.
    static void run(lang::Ptr<Queue> queue);

    lang::Ptr<Queue> m_queue;
    lang::Ptr<lang::Thread> m_worker;
};

} // namespace cirrel::ads
