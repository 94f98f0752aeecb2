#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace lang {

// The listeners of a process-wide hub, called from any thread in ascending address
// order. No lock is held while a listener runs, so a listener may add or remove
// listeners (itself included) from inside its call. After remove returns, no
// delivery calls the listener again and no other thread is inside it, so its owner
// may destroy it; calls the removing thread is itself inside are left to return, and
// so are those of a thread whose own remove waits, directly or through others, for
// the remover: waiting for it could never end.
template <class L>
class ListenerSet
{
public:
    // active mirrors whether the set holds a listener, for a lock-free first test.
    explicit ListenerSet(std::atomic<bool>& active) : m_active(active) {}
    ListenerSet(const ListenerSet&) = delete;
    ListenerSet& operator=(const ListenerSet&) = delete;

    void add(L* listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.insert(listener);
        m_active.store(true, std::memory_order_release);
    }

    // True when this removal emptied the set.
    bool remove(L* listener)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool emptied = m_listeners.erase(listener) != 0 && m_listeners.empty();
        if (m_listeners.empty())
            m_active.store(false, std::memory_order_release);
        // Another thread's remove may have taken it out while it still runs elsewhere.
        Wait wait{listener, std::this_thread::get_id(), m_waits};
        m_waits = &wait;
        // A new wait may close a cycle that lets others go.
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !mustWait(wait); });
        for (Wait** w = &m_waits; *w; w = &(*w)->next)
            if (*w == &wait) {
                *w = wait.next;
                break;
            }
        return emptied;
    }

    // Calls f with each listener. The next one is looked up after each call, so one
    // removed meanwhile is skipped; an exception from f ends the walk.
    template <class F>
    void forEach(F&& f)
    {
        L* previous = nullptr;
        for (bool first = true;; first = false) {
            Call call{nullptr, std::this_thread::get_id(), nullptr, nullptr};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto next = first ? m_listeners.begin() : m_listeners.upper_bound(previous);
                if (next == m_listeners.end())
                    return;
                previous = call.listener = *next;
                link(call);
            }
            const Unlink unlink{*this, call};
            f(*call.listener);
        }
    }

private:
    // A listener being called, kept on the calling thread's stack.
    struct Call
    {
        L* listener;
        std::thread::id thread;
        Call* prev;
        Call* next;
    };

    // A remove waiting for other threads' calls of its listener to end; a thread
    // waits in one remove at a time.
    struct Wait
    {
        L* listener;
        std::thread::id thread;
        Wait* next;
        bool reached = false;
    };

    struct Unlink
    {
        ListenerSet& set;
        Call& call;
        ~Unlink()
        {
            std::lock_guard<std::mutex> lock(set.m_mutex);
            (call.prev ? call.prev->next : set.m_calls) = call.next;
            if (call.next)
                call.next->prev = call.prev;
            if (set.m_waits)
                set.m_changed.notify_all();
        }
    };

    void link(Call& call)
    {
        call.next = m_calls;
        if (m_calls)
            m_calls->prev = &call;
        m_calls = &call;
    }

    Wait* waitOf(std::thread::id thread) const
    {
        for (Wait* w = m_waits; w; w = w->next)
            if (w->thread == thread)
                return w;
        return nullptr;
    }

    // Whether thread's remove waits, directly or through other removes, for target.
    // Marks the removes reached; allocates nothing, so it cannot fail inside the wait.
    bool waitsFor(std::thread::id thread, std::thread::id target) const
    {
        const Wait* start = waitOf(thread);
        if (!start)
            return false;
        for (Wait* w = m_waits; w; w = w->next)
            w->reached = w == start;
        for (bool grew = true; grew;) {
            grew = false;
            for (const Wait* w = m_waits; w; w = w->next) {
                if (!w->reached)
                    continue;
                for (const Call* c = m_calls; c; c = c->next) {
                    if (c->listener != w->listener || c->thread == w->thread)
                        continue;
                    if (c->thread == target)
                        return true;
                    Wait* next = waitOf(c->thread);
                    if (next && !next->reached)
                        grew = next->reached = true;
                }
            }
        }
        return false;
    }

    // A call of the listener on another thread is waited for, unless that thread
    // itself waits for this one.
    bool mustWait(const Wait& wait) const
    {
        for (const Call* c = m_calls; c; c = c->next)
            if (c->listener == wait.listener && c->thread != wait.thread && !waitsFor(c->thread, wait.thread))
                return true;
        return false;
    }

    std::atomic<bool>& m_active;
    std::mutex m_mutex;
    // Told when a call ends or a remove starts to wait.
    std::condition_variable m_changed;
    std::set<L*, std::less<L*>> m_listeners;
    Call* m_calls = nullptr;
    Wait* m_waits = nullptr;
};

} // namespace lang
