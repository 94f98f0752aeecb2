#include "lang/analytics.h"
#include "lang/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs f in a child process that a hang cannot outlive; its exit status, or -signal.
int inChildWithin(unsigned seconds, const std::function<int()>& f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Listeners of one hub, each set off by the messages of its own threads: thread i is
// inside listener i % count when all threads are inside, and then removes listener
// (i + 1) % count. One listener removed by both of two threads, two that remove each
// other and a ring of three each ask a wait for a thread that waits for the asker.
struct Ring
{
    struct Hub
    {
        const char* name;
        std::function<void(Ring&, size_t)> add;
        std::function<void(Ring&, size_t)> remove;
        std::function<void(const std::string&)> report;
    };

    Ring(const Hub& hub, size_t count, int threads) : hub(hub), count(count), threads(threads), calls(count) {}

    // Called by listener k with the text its thread sent.
    void called(size_t k, const std::string& text)
    {
        ++calls[k];
        if (text.rfind("t", 0) != 0)
            return;
        const int i = std::stoi(text.substr(1));
        if (static_cast<size_t>(i) % count != k)
            return;
        ++inside;
        while (inside.load() < threads)
            std::this_thread::yield();
        hub.remove(*this, (static_cast<size_t>(i) + 1) % count);
    }

    const Hub& hub;
    size_t count;
    int threads;
    std::atomic<int> inside{0};
    std::vector<std::atomic<int>> calls;
};

struct LogMember : lang::log::Listener
{
    LogMember(Ring& ring, size_t k) : ring(ring), k(k) {}
    void onLogEvent(const lang::log::Event& e) override { ring.called(k, e.message); }
    Ring& ring;
    size_t k;
};

struct AnalyticsMember : lang::analytics::Listener
{
    AnalyticsMember(Ring& ring, size_t k) : ring(ring), k(k) {}
    void onAnalyticsEvent(const lang::analytics::Event& e) override { ring.called(k, e.name); }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    Ring& ring;
    size_t k;
};

template <class Member>
std::vector<std::unique_ptr<Member>>& members()
{
    static std::vector<std::unique_ptr<Member>> all;
    return all;
}

template <class Member>
Member* member(Ring& ring, size_t k)
{
    auto& all = members<Member>();
    while (all.size() <= k)
        all.push_back(std::make_unique<Member>(ring, all.size()));
    return all[k].get();
}

const Ring::Hub kLog{
    "log",
    [](Ring& r, size_t k) { lang::log::addListener(member<LogMember>(r, k)); },
    [](Ring& r, size_t k) { lang::log::removeListener(member<LogMember>(r, k)); },
    [](const std::string& text) { lang::log::log("Hub", __FILE__, __func__, __LINE__, 3, "%s", text.c_str()); },
};

const Ring::Hub kAnalytics{
    "analytics",
    [](Ring& r, size_t k) { lang::analytics::addListener(member<AnalyticsMember>(r, k)); },
    [](Ring& r, size_t k) { lang::analytics::removeListener(member<AnalyticsMember>(r, k)); },
    [](const std::string& text) { lang::analytics::log(text, {}); },
};

// A removal that would wait for a thread waiting on the remover does not wait for it,
// and nothing hangs; once every remove has returned, no listener is called again.
TEST(HubRemoval, ListenersRemovedOnSeveralThreadsAtOnceNeverHang)
{
    const struct
    {
        const char* shape;
        size_t listeners;
        int threads;
    } shapes[] = {
        {"one listener removed by both of its two threads", 1, 2},
        {"two listeners removing each other", 2, 2},
        {"three listeners in a ring", 3, 3},
        {"one listener removed by three threads", 1, 3},
    };
    for (const Ring::Hub* hub : {&kLog, &kAnalytics}) {
        for (const auto& s : shapes) {
            SCOPED_TRACE(std::string(hub->name) + ": " + s.shape);
            const int status = inChildWithin(10, [&] {
                Ring ring(*hub, s.listeners, s.threads);
                for (size_t k = 0; k < s.listeners; ++k)
                    hub->add(ring, k);
                std::vector<std::thread> senders;
                for (int i = 0; i < s.threads; ++i)
                    senders.emplace_back([&, i] { hub->report("t" + std::to_string(i)); });
                for (std::thread& t : senders)
                    t.join();
                std::vector<int> before;
                for (const auto& c : ring.calls)
                    before.push_back(c.load());
                hub->report("after");
                for (size_t k = 0; k < s.listeners; ++k)
                    if (ring.calls[k].load() != before[k])
                        return 10 + static_cast<int>(k);
                return 0;
            });
            EXPECT_EQ(0, status) << (status == -SIGALRM ? "hung" : "a removed listener was called again");
        }
    }
}

// Threads inside listeners of both hubs, each removing a listener another one is
// inside: the waits close a cycle only across the hubs, and none of them is made.
TEST(HubRemoval, ACycleAcrossTheHubsNeverHangs)
{
    struct Member final : lang::log::Listener, lang::analytics::Listener
    {
        bool onLog = true; // the hub this member listens on
        Member* removes = nullptr;
        int thread = 0;
        std::atomic<int>* inside = nullptr;
        int threads = 0;
        std::atomic<int> calls{0};

        void heard(const std::string& text)
        {
            ++calls;
            if (text != "t" + std::to_string(thread))
                return;
            ++*inside;
            while (inside->load() < threads)
                std::this_thread::yield();
            if (removes->onLog)
                lang::log::removeListener(removes);
            else
                lang::analytics::removeListener(removes);
        }
        void onLogEvent(const lang::log::Event& e) override { heard(e.message); }
        void onAnalyticsEvent(const lang::analytics::Event& e) override { heard(e.name); }
        void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    };
    // Each row: the hub of member i (true for log); member i's thread removes member i + 1.
    const struct
    {
        const char* shape;
        std::vector<bool> onLog;
    } shapes[] = {
        {"a log listener removes an analytics listener that removes it", {true, false}},
        {"log, analytics, log in a ring", {true, false, true}},
        {"analytics, log, analytics, log in a ring", {false, true, false, true}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.shape);
        const int status = inChildWithin(10, [&] {
            const int n = static_cast<int>(s.onLog.size());
            std::atomic<int> inside{0};
            std::vector<std::unique_ptr<Member>> all;
            for (int i = 0; i < n; ++i)
                all.push_back(std::make_unique<Member>());
            for (int i = 0; i < n; ++i) {
                Member& m = *all[static_cast<size_t>(i)];
                m.onLog = s.onLog[static_cast<size_t>(i)];
                m.removes = all[static_cast<size_t>((i + 1) % n)].get();
                m.thread = i;
                m.inside = &inside;
                m.threads = n;
                if (m.onLog)
                    lang::log::addListener(&m);
                else
                    lang::analytics::addListener(&m);
            }
            std::vector<std::thread> senders;
            for (int i = 0; i < n; ++i)
                senders.emplace_back([&, i] {
                    const std::string text = "t" + std::to_string(i);
                    if (s.onLog[static_cast<size_t>(i)])
                        lang::log::log("Hub", __FILE__, __func__, __LINE__, 3, "%s", text.c_str());
                    else
                        lang::analytics::log(text, {});
                });
            for (std::thread& t : senders)
                t.join();
            std::vector<int> before;
            for (const auto& m : all)
                before.push_back(m->calls.load());
            lang::log::log("Hub", __FILE__, __func__, __LINE__, 3, "after");
            lang::analytics::log("after", {});
            for (size_t k = 0; k < all.size(); ++k)
                if (all[k]->calls.load() != before[k])
                    return 10 + static_cast<int>(k);
            return 0;
        });
        EXPECT_EQ(0, status) << (status == -SIGALRM ? "hung" : "a removed listener was called again");
    }
}

} // namespace
