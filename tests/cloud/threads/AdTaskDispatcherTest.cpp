#include "cloud/ads/TaskDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using cirrel::ads::TaskDispatcher;

// What the tasks and the dispatcher's end report, in order, and waits for one.
class Journal
{
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }

    void waitFor(const std::string& line)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return has(line); });
    }

    bool contains(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return has(line);
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    bool has(const std::string& line) const
    {
        for (const std::string& l : m_lines)
            if (l == line)
                return true;
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Runs its action when it goes: a task whose closure holds one is told when the
// dispatcher lets the task go, run or not.
class OnDestroy
{
public:
    explicit OnDestroy(std::function<void()> action) : m_action(std::make_shared<std::function<void()>>(std::move(action))) {}
    OnDestroy(const OnDestroy&) = default;
    ~OnDestroy()
    {
        // Copies share the action; the last one runs it.
        if (m_action.use_count() == 1 && *m_action)
            (*m_action)();
    }

private:
    std::shared_ptr<std::function<void()>> m_action;
};

// A thread's exit, seen by what it leaves in its thread-local storage: runs after the
// thread's body has returned.
struct ExitNotice
{
    Journal* journal = nullptr;
    ~ExitNotice()
    {
        if (journal)
            journal->add("worker ended");
    }
};
thread_local ExitNotice t_exit;

class Watched : public TaskDispatcher
{
public:
    explicit Watched(Journal& journal) : m_journal(journal) {}
    ~Watched() override { m_journal.add("dispatcher destroyed"); }

private:
    Journal& m_journal;
};

// The last reference is the running task's own: the dispatcher goes on its worker,
// once the task has ended; the queued task is dropped and the worker ends cleanly.
TEST(AdTaskDispatcherEnd, ReleasedByItsOwnTaskItEndsAfterThatTask)
{
    Journal journal;
    lang::Ptr<TaskDispatcher> dispatcher(new Watched(journal));
    std::mutex gate;
    gate.lock();
    dispatcher->enqueue([&, self = dispatcher] {
        t_exit.journal = &journal;
        std::lock_guard<std::mutex> wait(gate);
        journal.add("first ran");
    });
    dispatcher->enqueue([&, dropped = OnDestroy([&] { journal.add("second dropped"); })] { journal.add("second ran"); });
    dispatcher = nullptr;
    gate.unlock();
    journal.waitFor("worker ended");
    EXPECT_EQ((std::vector<std::string>{"first ran", "dispatcher destroyed", "second dropped", "worker ended"}),
              journal.lines());
}

// A task queued while the dispatcher ends is dropped, whoever queues it: neither a
// second worker nor the running one runs it.
TEST(AdTaskDispatcherEnd, ATaskQueuedWhileItEndsIsDropped)
{
    Journal journal;
    lang::Ptr<TaskDispatcher> dispatcher(new Watched(journal));
    TaskDispatcher* raw = dispatcher.ptr();
    dispatcher->enqueue([&] {
        journal.add("first started");
        // The end has begun: the queued task below has been let go.
        journal.waitFor("queued dropped");
        raw->enqueue([&, late = OnDestroy([&] { journal.add("late dropped"); })] { journal.add("late ran"); });
        journal.add("first ended");
    });
    dispatcher->enqueue([&, dropped = OnDestroy([&] { journal.add("queued dropped"); })] { journal.add("queued ran"); });
    journal.waitFor("first started");
    dispatcher = nullptr;
    EXPECT_EQ((std::vector<std::string>{"first started", "dispatcher destroyed", "queued dropped", "late dropped",
                                        "first ended"}),
              journal.lines());
}

} // namespace
