#pragma once

#include "cloud/analytics/EventQueueListener.h"
#include "lang/Mutex.h"
#include "lang/Object.h"
#include "lang/analytics.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace cirrel::analytics {

// The analytics events waiting for upload, oldest first; at most 1000, the
// oldest dropped when full. Listeners hear of every threshold-th push and pop.
class EventQueue : public lang::Object
{
public:
    explicit EventQueue(unsigned listenerWakeupThreshold);

    void pushLoggedEvent(const lang::analytics::Event& event);
    // The oldest event; throws CloudServiceException -1 when empty.
    lang::analytics::Event popLoggedEvent();
    // Events taken out that went nowhere, back at the front in their order; without
    // notification. When that makes the queue overfull, its oldest go, as at a push.
    void restoreLoggedEvents(std::vector<lang::analytics::Event>&& events);
    unsigned size() const;
    bool isEmpty() const { return size() == 0; }
    bool isFull() const { return size() == getMaximumSize(); }
    static unsigned getMaximumSize() { return 1000; }
    unsigned getListenerWakeupThreshold() const { return m_threshold; }
    // Without notification.
    void clear();

    void addListener(EventQueueListener* listener);
    void removeListener(EventQueueListener* listener);
    void notifyListeners(EventQueueListener::ChangeType change, const std::string& message);

private:
    mutable lang::Mutex m_listenerMutex;
    mutable lang::Mutex m_queueMutex;
    std::set<EventQueueListener*> m_listeners;
    std::deque<lang::analytics::Event> m_events;
    unsigned m_pushCount = 0;
    unsigned m_popCount = 0;
    const unsigned m_threshold;
};

} // namespace cirrel::analytics
