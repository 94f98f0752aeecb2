/*
 * Completes each logged event with the latest common parameters and queues the result.
 * startListening hands the hub a raw pointer, so this object must outlive its registration.
 */
#include "cloud/analytics/AnalyticsLogListener.h"

#include "cloud/analytics/EventQueue.h"

namespace cirrel::analytics {

void AnalyticsLogListener::onAnalyticsEvent(const lang::analytics::Event& event)
{
    lang::analytics::Event copy = event;
    {
        std::lock_guard<std::mutex> lock(m_commonMutex);
        // insert keeps the event's own value of a key.
        copy.parameters.insert(m_commonParameters.parameters.begin(), m_commonParameters.parameters.end());
    }
    // Pushed after the lock is released, so queue work does not delay onAnalyticsCommonParameters;
    // without a queue the event is dropped.
    if (m_queue)
        m_queue->pushLoggedEvent(copy);
}

void AnalyticsLogListener::onAnalyticsCommonParameters(const lang::analytics::Event& event)
{
    std::lock_guard<std::mutex> lock(m_commonMutex);
    m_commonParameters = event;
}

void AnalyticsLogListener::startListening()
{
    lang::analytics::addListener(this);
}

void AnalyticsLogListener::stopListening()
{
    lang::analytics::removeListener(this);
}

} // namespace cirrel::analytics
