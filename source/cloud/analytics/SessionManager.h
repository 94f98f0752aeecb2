#pragma once

#include "lang/Ptr.h"

#include <map>
#include <memory>
#include <string>

namespace cirrel {
class Identity;
}

namespace cirrel::analytics {

class AnalyticsLogListener;
class EventDispatcher;
class EventQueue;

// The analytics session: the hub's events are queued by the listener and
// uploaded by the dispatcher while listening.
class SessionManager
{
public:
    SessionManager();
    // The identity is not owned and outlives the session (or its resetIdentity).
    // The worker wakes every sleep interval and works once a processing period.
    explicit SessionManager(Identity* identity, unsigned sleepIntervalMs = 1000, unsigned processingPeriodMs = 60000);
    virtual ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    void startListening();
    void stopListening();
    // A new dispatcher for identity over the same queue; the old one first moves
    // the queued events into the file.
    void resetIdentity(Identity* identity);
    // One cycle on the calling thread that takes every queued event.
    void processEvents(int connectionTimeoutMs);

    static void log(const std::string& name, const std::map<std::string, std::string>& parameters);
    static void logCommon(const std::map<std::string, std::string>& parameters);

    EventQueue* queue() const { return m_queue.ptr(); }
    EventDispatcher* dispatcher() const { return m_dispatcher.ptr(); }

private:
    lang::Ptr<EventQueue> m_queue;
    lang::Ptr<EventDispatcher> m_dispatcher;
    std::unique_ptr<AnalyticsLogListener> m_listener;
    bool m_listening = false;
    const unsigned m_sleepInterval = 1000;
    const unsigned m_processingPeriod = 60000;
};

} // namespace cirrel::analytics
