#pragma once

#include "lang/Functor.h"
#include "lang/Ptr.h"

#include <vector>

namespace lang {
class Thread;
}

namespace cirrel {

// Joinable threads whose bodies use their owner: each is kept until its body has
// returned and only then joined, so that starting one never waits for another that
// is still on the network; the destructor waits for those still running. Used from
// one thread.
class Workers
{
public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs body on a thread of its own, after joining those that have ended. Throws
    // lang::Thread's exception when no thread can be made.
    void start(const lang::Functor& body);
    // Joins those whose bodies have returned; never waits for one still running.
    void releaseFinished();
    // Waits for them all.
    void joinAll();

private:
    struct Job;
    static void run(lang::Ptr<Job> job);

    struct Worker
    {
        lang::Ptr<Job> job;
        lang::Ptr<lang::Thread> thread;
    };
    std::vector<Worker> m_workers;
};

} // namespace cirrel
