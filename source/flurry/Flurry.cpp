/*
 * Hands session calls and events to the JNI implementation, and listens to engine analytics from
 * startSession until endSession or destruction. The shorter logEvent overloads and the engine
 * events all end in the overload that takes a map. Common parameters gathered so far are kept
 * under a mutex and merged into engine events, but not into events logged directly.
 */
#include "flurry/Flurry.h"

#include "flurry/FlurryImpl.h"

namespace flurry {

Flurry::Flurry() : m_impl(new Impl) {}

// Leaves the analytics listeners too, so an owner that forgot endSession() leaves
// nothing behind that a later engine event would reach.
Flurry::~Flurry()
{
    lang::analytics::removeListener(this);
}

void Flurry::startSession(const std::string& apiKey)
{
    m_impl->startSession(apiKey);
    lang::analytics::addListener(this);
}

void Flurry::endSession()
{
    lang::analytics::removeListener(this);
    m_impl->endSession();
}

void Flurry::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
{
    m_impl->logEvent(name, parameters);
}

void Flurry::logEvent(const std::string& name)
{
    logEvent(name, std::map<std::string, std::string>());
}

void Flurry::logEvent(const std::string& name, const std::string& key, const std::string& value)
{
    logEvent(name, std::map<std::string, std::string>{{key, value}});
}

void Flurry::onAnalyticsEvent(const lang::analytics::Event& event)
{
    std::map<std::string, std::string> merged;
    {
        // Copied and unlocked before logging, so the mutex is not held during the Java call.
        std::lock_guard<std::mutex> lock(m_commonMutex);
        merged = m_common;
    }
    // The event's own value wins: common level=1 with an event's level=2 logs level=2.
    for (const auto& [key, value] : event.parameters)
        merged[key] = value;
    logEvent(event.name, merged);
}

void Flurry::onAnalyticsCommonParameters(const lang::analytics::Event& event)
{
    std::lock_guard<std::mutex> lock(m_commonMutex);
    for (const auto& [key, value] : event.parameters)
        m_common[key] = value;
}

} // namespace flurry
