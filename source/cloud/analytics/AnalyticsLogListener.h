#pragma once

#include "lang/analytics.h"

#include <mutex>

namespace cirrel::analytics {

class EventQueue;
class SessionManager;

// Puts every event logged through the engine's hub into the queue, with the
// common parameters it lacks. Events may come from any thread.
class AnalyticsLogListener : public lang::analytics::Listener
{
public:
    AnalyticsLogListener() = default;
    AnalyticsLogListener(SessionManager* manager, EventQueue* queue) : m_manager(manager), m_queue(queue) {}

    void onAnalyticsEvent(const lang::analytics::Event& event) override;
    // Replaces the common parameters.
    void onAnalyticsCommonParameters(const lang::analytics::Event& event) override;

    void startListening();
    void stopListening();

private:
    std::mutex m_commonMutex;
    lang::analytics::Event m_commonParameters{};
    [[maybe_unused]] SessionManager* m_manager = nullptr;
    EventQueue* m_queue = nullptr;
};

} // namespace cirrel::analytics
