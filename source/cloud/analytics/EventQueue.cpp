/*
 * Keeps events in a bounded first-in, first-out queue and tells listeners when enough pushes or
 * pops have gone by. The queue and the listener set have a mutex each: push and pop change the
 * deque and their counter under the first, release it, and then notify under the second. Restoring
 * and clearing leave both counters as they are.
 */
#include "cloud/analytics/EventQueue.h"

#include "cloud/CloudServiceException.h"

#include <iterator>

namespace cirrel::analytics {

EventQueue::EventQueue(unsigned listenerWakeupThreshold) : m_threshold(listenerWakeupThreshold) {}

void EventQueue::pushLoggedEvent(const lang::analytics::Event& event)
{
    bool notify = false;
    {
        lang::MutexLock lock(m_queueMutex);
        // Dropping the oldest is not a pop: m_popCount stays and no removal is reported.
        if (m_events.size() >= getMaximumSize())
            m_events.pop_front();
        m_events.push_back(event);
        // With a threshold of 50, the 50th push resets the counter to 0 and notifies; the next
        // notice comes 50 pushes later.
        if (++m_pushCount >= m_threshold) {
            m_pushCount = 0;
            notify = true;
        }
    }
    // Outside the queue mutex: a listener may look at the queue.
    if (notify)
        notifyListeners(EventQueueListener::EVENTS_ADDED, "");
}

lang::analytics::Event EventQueue::popLoggedEvent()
{
    bool notify = false;
    lang::analytics::Event event;
    {
        lang::MutexLock lock(m_queueMutex);
        if (m_events.empty())
            throw CloudServiceException("Tried to pop empty queue", -1);
        event = std::move(m_events.front());
        m_events.pop_front();
        if (++m_popCount >= m_threshold) {
            m_popCount = 0;
            notify = true;
        }
    }
    if (notify)
        notifyListeners(EventQueueListener::EVENTS_REMOVED, "");
    return event;
}

void EventQueue::restoreLoggedEvents(std::vector<lang::analytics::Event>&& events)
{
    lang::MutexLock lock(m_queueMutex);
    m_events.insert(m_events.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    events.clear();
    // Trimming from the front hits the restored events first: 30 put back before 990 queued make
    // 1020, and the 20 oldest of the 30 go.
    while (m_events.size() > getMaximumSize())
        m_events.pop_front();
}

unsigned EventQueue::size() const
{
    lang::MutexLock lock(m_queueMutex);
    return static_cast<unsigned>(m_events.size());
}

void EventQueue::clear()
{
    lang::MutexLock lock(m_queueMutex);
    m_events.clear();
}

void EventQueue::addListener(EventQueueListener* listener)
{
    lang::MutexLock lock(m_listenerMutex);
    m_listeners.insert(listener);
}

void EventQueue::removeListener(EventQueueListener* listener)
{
    lang::MutexLock lock(m_listenerMutex);
    m_listeners.erase(listener);
}

void EventQueue::notifyListeners(EventQueueListener::ChangeType change, const std::string&)
{
    // Held for the whole round, so removeListener on another thread waits until the round is over.
    lang::MutexLock lock(m_listenerMutex);
    // A listener may add or remove listeners, itself too, from its call (the mutex is
    // recursive): the round walks a copy and skips whoever left meanwhile.
    const std::set<EventQueueListener*> round = m_listeners;
    for (EventQueueListener* listener : round)
        if (m_listeners.count(listener))
            listener->onEventQueueChanged(change);
}

} // namespace cirrel::analytics
