#include "lang/event.h"

#include "lang/Mutex.h"

#include <atomic>
#include <iterator>
#include <limits>

namespace lang::event {
namespace {

constinit std::atomic<event_id_t> s_nextId{1};

// The target of an entry cancelled while a pass walks the queue: it is due at once,
// runs nothing and leaves with the pass's due entries.
constexpr event_id_t DROPPED = -1;

struct Entry
{
    float remaining;
    event_id_t target; // beside remaining, where it costs no room
    std::function<void()> action;
};

struct Queue
{
    Mutex mutex; // guards pending only
    std::vector<Entry> pending;
    std::vector<Entry> active;
    size_t cursor = 0;
    int passes = 0; // process calls running now, nested ones included
    unsigned long clears = 0;
    Ptr<Link> runLink; // the run handler's subscription during a pass
};

// Never destroyed: detached workers may still post while the process exits, after
// every static object is gone.
Queue& queue()
{
    static Queue* q = new Queue;
    return *q;
}

void runHandler(std::function<void()> function)
{
    if (!function)
        throw std::bad_function_call();
    function();
}

// Unsubscribes the run handler when the outermost pass ends, also by an exception.
class PassScope
{
public:
    explicit PassScope(Queue& q) : m_queue(q) { ++m_queue.passes; }
    ~PassScope()
    {
        if (--m_queue.passes == 0)
            m_queue.runLink = nullptr;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    Queue& m_queue;
};

} // namespace

Link::Link(StatusFunction statusFunction) : m_statusFunction(std::move(statusFunction)), m_status(DISCONNECTED)
{
}

Link::~Link()
{
    // A link without a status function has nothing to end, and must not throw here.
    if (m_statusFunction)
        disconnect();
}

void Link::connect()
{
    m_status = m_statusFunction(*this, CONNECTED);
}

void Link::disconnect()
{
    m_status = m_statusFunction(*this, DISCONNECTED);
}

namespace detail {

event_id_t getNextID()
{
    return s_nextId.fetch_add(1, std::memory_order_relaxed);
}

void destructLink(Link* link)
{
    link->m_status = Link::DESTRUCTED;
}

void addQueue(float delay, std::function<void()> action, event_id_t target)
{
    Queue& q = queue();
    MutexLock lock(q.mutex);
    q.pending.push_back(Entry{delay, target, std::move(action)});
}

void removeQueued(event_id_t target)
{
    // Ids given out are positive; the others name nothing that can be taken out.
    if (target <= 0)
        return;
    Queue& q = queue();
    // One entry at a time, its action destroyed once the queues are consistent and the
    // mutex is free: its captured values may post, cancel or clear again.
    const auto find = [target](const std::vector<Entry>& entries) {
        size_t i = 0;
        while (i < entries.size() && entries[i].target != target)
            ++i;
        return i;
    };
    for (;;) {
        std::function<void()> gone;
        {
            MutexLock lock(q.mutex);
            const size_t i = find(q.pending);
            if (i == q.pending.size())
                break;
            gone = std::move(q.pending[i].action);
            q.pending.erase(q.pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (size_t i = find(q.active); i < q.active.size(); i = find(q.active)) {
        const std::function<void()> gone = std::move(q.active[i].action);
        if (q.passes == 0 && q.cursor == 0) {
            q.active.erase(q.active.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // A pass walks the active entries by index, or will resume one that failed:
            // the entry stays in place until that pass ends.
            q.active[i].target = DROPPED;
            q.active[i].remaining = -std::numeric_limits<float>::infinity();
        }
    }
}

unsigned long clearCount()
{
    return queue().clears;
}

size_t queueLength()
{
    Queue& q = queue();
    size_t n = 0;
    {
        MutexLock lock(q.mutex);
        n = q.pending.size();
    }
    for (const Entry& e : q.active)
        n += static_cast<bool>(e.action);
    return n;
}

} // namespace detail

void process(float dt)
{
    Queue& q = queue();
    {
        MutexLock lock(q.mutex);
        if (!q.pending.empty()) {
            q.active.insert(q.active.end(), std::make_move_iterator(q.pending.begin()),
                            std::make_move_iterator(q.pending.end()));
            q.pending.clear();
        }
    }
    // Nothing can run: no subscription, and nothing allocated.
    if (q.active.empty())
        return;

    // Time does not run back: a dt below 0 or not a number counts as none, so what is
    // due still runs and nothing waits longer.
    const float elapsed = dt > 0.0f ? dt : 0.0f;
    PassScope pass(q);
    while (q.cursor < q.active.size()) {
        Entry& entry = q.active[q.cursor++];
        entry.remaining -= elapsed;
        if (!(entry.remaining <= 0.0f) || entry.target == DROPPED)
            continue;
        if (!entry.action)
            throw std::bad_function_call();
        // The action leaves the queue before it runs: a nested process may move the
        // queue and clearEvents may empty it while the action is still running.
        std::function<void()> action = std::move(entry.action);
        if (!q.runLink)
            q.runLink = listen(RUN, &runHandler);
        action();
    }
    if (q.passes == 1) {
        std::erase_if(q.active, [](const Entry& e) { return e.remaining <= 0.0f; });
        q.cursor = 0;
    }
}

void clearEvents()
{
    Queue& q = queue();
    ++q.clears;
    // Dropped entries are destroyed once both queues are consistent and the mutex
    // is free: their captured values may post or clear again.
    std::vector<Entry> droppedActive;
    droppedActive.swap(q.active);
    std::vector<Entry> droppedPending;
    {
        MutexLock lock(q.mutex);
        droppedPending.swap(q.pending);
    }
    q.cursor = 0;
}

} // namespace lang::event
