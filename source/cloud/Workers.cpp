#include "cloud/Workers.h"

#include "lang/Object.h"
#include "lang/Thread.h"

#include <algorithm>
#include <atomic>

namespace cirrel {

struct Workers::Job : lang::Object
{
    explicit Job(const lang::Functor& body) : body(body) {}

    const lang::Functor body;
    std::atomic<bool> done{false};
};

Workers::Workers() = default;

Workers::~Workers()
{
    joinAll();
}

void Workers::run(lang::Ptr<Job> job)
{
    // Also when the body ends by an exception that ends only its thread.
    struct Done
    {
        Job& job;
        ~Done() { job.done = true; }
    } done{*job};
    job->body();
}

void Workers::start(const lang::Functor& body)
{
    releaseFinished();
    lang::Ptr<Job> job(new Job(body));
    lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&Workers::run, job), true));
    m_workers.push_back({job, thread});
}

void Workers::releaseFinished()
{
    // Their bodies have returned: these joins do not wait on the network.
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const Worker& worker) { return worker.job->done.load(); }),
                    m_workers.end());
}

void Workers::joinAll()
{
    m_workers.clear();
}

} // namespace cirrel
