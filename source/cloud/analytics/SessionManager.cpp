/*
 * Ties an event queue, the listener that fills it and the dispatcher that empties it into a
 * session that can be started and stopped. Both users are given the queue's pointer, which sets
 * the order of construction and teardown. A default-constructed session has none of the three, and
 * its start, stop, identity change and processing do nothing.
 */
#include "cloud/analytics/SessionManager.h"

#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "lang/analytics.h"

namespace cirrel::analytics {

namespace {

constexpr unsigned WAKEUP_THRESHOLD = 50;

} // namespace

SessionManager::SessionManager() = default;

// Members are initialised in the order of their declaration, so the queue exists before its two
// users. The dispatcher takes the intervals from the parameters because the members holding them
// are set after it.
SessionManager::SessionManager(Identity* identity, unsigned sleepIntervalMs, unsigned processingPeriodMs)
    : m_queue(new EventQueue(WAKEUP_THRESHOLD)),
      m_dispatcher(new EventDispatcher(identity, m_queue.ptr(), sleepIntervalMs, processingPeriodMs)),
      m_listener(std::make_unique<AnalyticsLogListener>(this, m_queue.ptr())),
      m_sleepInterval(sleepIntervalMs),
      m_processingPeriod(processingPeriodMs)
{
}

SessionManager::~SessionManager()
{
    stopListening();
    // The listener and the dispatcher go before the queue they were given.
    m_listener.reset();
    m_dispatcher = nullptr;
    m_queue = nullptr;
}

void SessionManager::startListening()
{
    if (m_listening || !m_listener)
        return;
    // The worker first: when it cannot be made, no listener is left registered
    // with the hub past this session's end.
    m_dispatcher->start();
    m_listener->startListening();
    m_listening = true;
}

void SessionManager::stopListening()
{
    if (!m_listening)
        return;
    // The listener goes first, so that the hub no longer feeds the queue while the dispatcher
    // stops.
    m_listener->stopListening();
    m_dispatcher->stop();
    m_listening = false;
}

void SessionManager::resetIdentity(Identity* identity)
{
    if (!m_queue)
        return;
    // The old dispatcher ends (and flushes) before the new one starts.
    m_dispatcher = nullptr;
    m_dispatcher = new EventDispatcher(identity, m_queue.ptr(), m_sleepInterval, m_processingPeriod);
    // Without listening, the new dispatcher stays unstarted until startListening.
    if (m_listening)
        m_dispatcher->start();
}

void SessionManager::processEvents(int connectionTimeoutMs)
{
    if (m_dispatcher)
        m_dispatcher->processPendingEvents(0.0f, connectionTimeoutMs);
}

void SessionManager::log(const std::string& name, const std::map<std::string, std::string>& parameters)
{
    lang::analytics::log(name, parameters);
}

void SessionManager::logCommon(const std::map<std::string, std::string>& parameters)
{
    lang::analytics::logCommon(parameters);
}

} // namespace cirrel::analytics
