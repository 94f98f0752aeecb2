#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/analytics.h"

#include <map>
#include <mutex>
#include <string>

namespace flurry {

// The outside analytics service: an engine analytics sink while its session runs, and
// direct event logging at any time.
class Flurry : public lang::Object, public lang::analytics::Listener
{
public:
    class Impl;

    // Resolves the agent's Java surface; a Java failure leaves the constructor.
    Flurry();
    ~Flurry() override;

    void startSession(const std::string& apiKey);
    void endSession();
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);
    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const std::string& key, const std::string& value);

    void onAnalyticsEvent(const lang::analytics::Event& event) override;
    void onAnalyticsCommonParameters(const lang::analytics::Event& event) override;

private:
    lang::Ptr<Impl> m_impl;
    // Engine events may be logged from platform callback threads.
    std::mutex m_commonMutex;
    std::map<std::string, std::string> m_common;
};

} // namespace flurry
