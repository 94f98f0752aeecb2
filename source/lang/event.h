#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lang::event {

using event_id_t = int32_t;

class Link;

namespace detail {

// Ids are 1, 2, 3, ... in drawing order, never reused; usable from any static initialiser.
event_id_t getNextID();
void destructLink(Link* link);

} // namespace detail

// Names one kind of occurrence; handlers have signature Sig. Copies name the same event.
template <class Sig>
class Event
{
public:
    Event() : m_id(detail::getNextID()) {}
    // An event with a known id (0 names none yet).
    constexpr explicit Event(event_id_t id) noexcept : m_id(id) {}

    constexpr event_id_t id() const noexcept { return m_id; }

    friend constexpr bool operator==(const Event& a, const Event& b) noexcept { return a.m_id == b.m_id; }
    friend constexpr bool operator<(const Event& a, const Event& b) noexcept { return a.m_id < b.m_id; }

private:
    event_id_t m_id;
};

// An event of one source object: each (id, source) pair has its own handlers.
template <class Sig>
class SourcedEvent
{
public:
    SourcedEvent() : m_id(detail::getNextID()), m_source(nullptr) {}
    constexpr SourcedEvent(event_id_t id, const void* source) noexcept : m_id(id), m_source(source) {}
    // The same event for another source.
    constexpr SourcedEvent(const SourcedEvent& event, const void* source) noexcept
        : m_id(event.m_id), m_source(source)
    {
    }
    SourcedEvent(const SourcedEvent&) = default;
    SourcedEvent& operator=(const SourcedEvent&) = default;

    constexpr event_id_t id() const noexcept { return m_id; }
    constexpr const void* source() const noexcept { return m_source; }

    friend bool operator==(const SourcedEvent& a, const SourcedEvent& b) noexcept
    {
        return a.m_id == b.m_id && a.m_source == b.m_source;
    }
    friend bool operator<(const SourcedEvent& a, const SourcedEvent& b) noexcept
    {
        if (a.m_id != b.m_id)
            return a.m_id < b.m_id;
        return std::less<const void*>()(a.m_source, b.m_source);
    }

private:
    event_id_t m_id;
    const void* m_source;
};

// A subscription. Releasing the last reference ends it.
class Link : public Object
{
public:
    enum Status
    {
        CONNECTED = 0,
        DISCONNECTED = 1,
        DESTRUCTED = 2
    };
    // Called with the link and the requested status; returns the new status.
    using StatusFunction = std::function<Status(Link&, Status)>;

    explicit Link(StatusFunction statusFunction);
    ~Link() override;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Both throw std::bad_function_call when the status function is empty.
    void connect();
    void disconnect();
    Status status() const noexcept { return m_status; }

private:
    friend void detail::destructLink(Link* link);

    StatusFunction m_statusFunction;
    Status m_status;
};

namespace detail {

template <class Sig>
class EventHandle : public Object
{
public:
    EventHandle(Link* link, std::function<Sig> handler) : link(link), handler(std::move(handler)) {}
    ~EventHandle() override
    {
        if (link)
            destructLink(link);
    }

    // Not counted; null once the link has let go of this handle.
    Link* link;
    std::function<Sig> handler;
};

// One event's handles in subscription order. While a call of the event runs,
// disconnected handles are only marked (link null) and leave when the last call ends,
// so the running call's indices and the running handler stay valid.
template <class Sig>
class HandlerList : public std::vector<Ptr<EventHandle<Sig>>>
{
public:
    int calling = 0;
    bool dirty = false;
};

template <class Sig>
void removeHandles(HandlerList<Sig>& list, const Link* link)
{
    // One at a time: releasing a handle runs its handler's destructor, which may
    // reach this list again, so the list is consistent before each release.
    for (;;) {
        size_t i = 0;
        while (i < list.size() && list[i]->link != link)
            ++i;
        if (i == list.size())
            return;
        Ptr<EventHandle<Sig>> removed = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

template <class Sig>
class CallScope
{
public:
    explicit CallScope(HandlerList<Sig>& list) : m_list(list) { ++m_list.calling; }
    ~CallScope()
    {
        if (--m_list.calling == 0 && m_list.dirty) {
            m_list.dirty = false;
            removeHandles(m_list, static_cast<const Link*>(nullptr));
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    HandlerList<Sig>& m_list;
};

template <class Sig>
Link::Status changeStatus(HandlerList<Sig>& list, const std::function<Sig>& handler, Link& link,
                          Link::Status request)
{
    const Link::Status current = link.status();
    if (request == Link::CONNECTED && current == Link::DISCONNECTED) {
        list.push_back(Ptr<EventHandle<Sig>>(new EventHandle<Sig>(&link, handler)));
        return Link::CONNECTED;
    }
    if (request == Link::DISCONNECTED && current == Link::CONNECTED) {
        if (list.calling > 0) {
            for (auto& h : list)
                if (h->link == &link) {
                    h->link = nullptr;
                    list.dirty = true;
                }
        } else {
            removeHandles(list, &link);
        }
        return Link::DISCONNECTED;
    }
    return current;
}

// The handler list of an event; with create false, null for an event that has none.
// One map per event kind and signature, created at first use; a list never moves
// and is never removed before the maps are destroyed at exit.
template <template <class> class E, class Sig>
HandlerList<Sig>* getStorage(const E<Sig>& event, bool create)
{
    static std::map<E<Sig>, HandlerList<Sig>> storage;
    auto it = storage.find(event);
    if (it != storage.end())
        return &it->second;
    if (!create)
        return nullptr;
    return &storage[event];
}

} // namespace detail

// Subscribes a copy of handler; the returned link is connected.
template <template <class> class E, class Sig, class F>
Ptr<Link> listen(const E<Sig>& event, const F& handler)
{
    detail::HandlerList<Sig>* list = detail::getStorage(event, true);
    std::function<Sig> fn(handler);
    Ptr<Link> link(new Link([list, fn](Link& l, Link::Status request) {
        return detail::changeStatus(*list, fn, l, request);
    }));
    link->connect();
    return link;
}

// Runs the event's handlers now, in subscription order. Handlers connected during
// the call are not run by it; handlers disconnected before their turn are skipped.
template <template <class> class E, class Sig, class... Args>
void call(const E<Sig>& event, Args&&... args)
{
    detail::HandlerList<Sig>* list = detail::getStorage(event, false);
    if (!list)
        return;
    detail::CallScope<Sig> scope(*list);
    const size_t count = list->size();
    for (size_t i = 0; i < count && i < list->size(); ++i) {
        detail::EventHandle<Sig>* handle = (*list)[i].ptr();
        if (!handle->link)
            continue;
        if (!handle->handler)
            throw std::bad_function_call();
        handle->handler(args...);
    }
}

// The timed queue ---------------------------------------------------------

namespace detail {

// Appends (delay, action) to the pending queue; any thread. target names the event
// the action delivers, for cancel; 0 names none.
void addQueue(float delay, std::function<void()> action, event_id_t target = 0);
// Drops the entries of target unrun; frame thread.
void removeQueued(event_id_t target);
// The entries waiting, posted and not yet run; frame thread.
size_t queueLength();
// How often clearEvents has dropped the queue; frame thread. Bookkeeping kept beside
// the queue knows by it that its entries went unrun.
unsigned long clearCount();

template <class Sig>
constexpr event_id_t targetOf(const Event<Sig>& event) noexcept
{
    return event.id() > 0 ? event.id() : 0;
}
// Sources share the id: their entries are not told apart.
template <class Sig>
constexpr event_id_t targetOf(const SourcedEvent<Sig>&) noexcept
{
    return 0;
}

// Copies the event and the arguments, as the signature's parameter types without
// references, so the entry never refers to the poster's variables.
template <template <class> class E, class R, class... P, class... Args>
std::function<void()> makeAction(const E<R(P...)>& event, Args&&... args)
{
    static_assert(sizeof...(P) == sizeof...(Args), "wrong number of event arguments");
    return [event, values = std::tuple<std::decay_t<P>...>(std::forward<Args>(args)...)]() mutable {
        std::apply([&event](auto&... v) { call(event, v...); }, values);
    };
}

} // namespace detail

// Delivers at the next process pass; any thread.
template <template <class> class E, class Sig, class... Args>
void post(const E<Sig>& event, Args&&... args)
{
    detail::addQueue(0.0f, detail::makeAction(event, std::forward<Args>(args)...), detail::targetOf(event));
}

// Delivers in the first pass that counts delay seconds down to 0 or below; any thread.
template <template <class> class E, class Sig, class... Args>
void postDelay(float delay, const E<Sig>& event, Args&&... args)
{
    detail::addQueue(delay, detail::makeAction(event, std::forward<Args>(args)...), detail::targetOf(event));
}

// Takes the event's deliveries still queued out of the queue, unrun, also from inside
// a pass; frame thread.
template <class Sig>
void cancel(const Event<Sig>& event)
{
    detail::removeQueued(event.id());
}

// Posting RUN with a function runs the function on the frame thread at the next pass.
inline const Event<void(std::function<void()>)> RUN;

// One pass of the timed queue, on the frame thread: brings in what was posted,
// counts every entry down by dt and runs the due ones in queue order. Entries
// posted meanwhile wait for the next pass. When an entry throws, the exception
// leaves at once; the next pass resumes after the failed entry, and neither it nor
// the ones before it run again.
// Called from inside a running entry, process continues the current pass: it
// brings in what was posted, counts down and runs the entries not yet visited,
// and the outer pass then ends without visiting them again.
void process(float dt);

// Drops every queued entry unrun. Called from inside a running entry, the rest of
// the pass is dropped too; the running entry itself finishes normally.
void clearEvents();

} // namespace lang::event
