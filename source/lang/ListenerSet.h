#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace lang {

namespace detail {

// A listener being called, kept on the calling thread's stack.
struct ListenerCall
{
    const void* set;
    const void* listener;
    std::thread::id thread;
    ListenerCall* prev;
    ListenerCall* next;
};

// A remove waiting for other threads' calls of its listener to end; a thread waits in
// one remove at a time.
struct ListenerWait
{
    const void* set;
    const void* listener;
    std::thread::id thread;
    ListenerWait* next;
    bool reached = false;
};

// The calls and waits of every set in the process under one mutex, so that a remove
// sees a cycle that runs through other hubs too.
struct ListenerWaits
{
    std::mutex mutex;
    // Told when a call ends or a remove starts to wait.
    std::condition_variable changed;
    ListenerCall* calls = nullptr;
    ListenerWait* waits = nullptr;

    ListenerWait* waitOf(std::thread::id thread) const
    {
        for (ListenerWait* w = waits; w; w = w->next)
            if (w->thread == thread)
                return w;
        return nullptr;
    }

    // Whether thread's remove waits, directly or through other removes, for target.
    // Marks the removes reached; allocates nothing, so it cannot fail inside the wait.
    bool waitsFor(std::thread::id thread, std::thread::id target) const
    {
        const ListenerWait* start = waitOf(thread);
        if (!start)
            return false;
        for (ListenerWait* w = waits; w; w = w->next)
            w->reached = w == start;
        for (bool grew = true; grew;) {
            grew = false;
            for (const ListenerWait* w = waits; w; w = w->next) {
                if (!w->reached)
                    continue;
                for (const ListenerCall* c = calls; c; c = c->next) {
                    if (c->set != w->set || c->listener != w->listener || c->thread == w->thread)
                        continue;
                    if (c->thread == target)
                        return true;
                    ListenerWait* next = waitOf(c->thread);
                    if (next && !next->reached)
                        grew = next->reached = true;
                }
            }
        }
        return false;
    }

    // A call of the listener on another thread is waited for, unless that thread
    // itself waits for this one.
    bool mustWait(const ListenerWait& wait) const
    {
        for (const ListenerCall* c = calls; c; c = c->next)
            if (c->set == wait.set && c->listener == wait.listener && c->thread != wait.thread &&
                !waitsFor(c->thread, wait.thread))
                return true;
        return false;
    }
};

// Never destroyed: a hub may deliver from another static's destructor.
inline ListenerWaits& listenerWaits()
{
    static ListenerWaits* const waits = new ListenerWaits;
    return *waits;
}

} // namespace detail

// The listeners of a process-wide hub, called from any thread in ascending address
// order. No lock is held while a listener runs, so a listener may add or remove
// listeners (itself included) from inside its call. After remove returns, no
// delivery calls the listener again and no other thread is inside it, so its owner
// may destroy it; calls the removing thread is itself inside are left to return, and
// so are those of a thread whose own remove waits, directly or through others, for
// the remover: waiting for it could never end. Every set records its calls and waits
// in one place, so such a cycle is seen whichever hubs it runs through.
// What the wait cannot see: a remover that holds a lock of its own which the
// listener it waits for is waiting to take. That still hangs; remove with no such
// lock held.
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
        detail::ListenerWaits& shared = detail::listenerWaits();
        std::lock_guard<std::mutex> lock(shared.mutex);
        m_listeners.insert(listener);
        m_active.store(true, std::memory_order_release);
    }

    // True when this removal emptied the set.
    bool remove(L* listener)
    {
        detail::ListenerWaits& shared = detail::listenerWaits();
        std::unique_lock<std::mutex> lock(shared.mutex);
        const bool emptied = m_listeners.erase(listener) != 0 && m_listeners.empty();
        if (m_listeners.empty())
            m_active.store(false, std::memory_order_release);
        // Another thread's remove may have taken it out while it still runs elsewhere.
        detail::ListenerWait wait{this, listener, std::this_thread::get_id(), shared.waits};
        shared.waits = &wait;
        // A new wait may close a cycle that lets others go.
        shared.changed.notify_all();
        shared.changed.wait(lock, [&] { return !shared.mustWait(wait); });
        for (detail::ListenerWait** w = &shared.waits; *w; w = &(*w)->next)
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
        detail::ListenerWaits& shared = detail::listenerWaits();
        L* previous = nullptr;
        for (bool first = true;; first = false) {
            detail::ListenerCall call{this, nullptr, std::this_thread::get_id(), nullptr, nullptr};
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                const auto next = first ? m_listeners.begin() : m_listeners.upper_bound(previous);
                if (next == m_listeners.end())
                    return;
                previous = *next;
                call.listener = previous;
                call.next = shared.calls;
                if (shared.calls)
                    shared.calls->prev = &call;
                shared.calls = &call;
            }
            const Unlink unlink{shared, call};
            f(*previous);
        }
    }

private:
    struct Unlink
    {
        detail::ListenerWaits& shared;
        detail::ListenerCall& call;
        ~Unlink()
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            (call.prev ? call.prev->next : shared.calls) = call.next;
            if (call.next)
                call.next->prev = call.prev;
            if (shared.waits)
                shared.changed.notify_all();
        }
    };

    std::atomic<bool>& m_active;
    std::set<L*, std::less<L*>> m_listeners;
};

} // namespace lang
