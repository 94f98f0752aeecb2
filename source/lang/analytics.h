#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lang::analytics {

struct Event
{
    int64_t time; // wall-clock milliseconds since the epoch, as for log records
    std::string name; // empty for common parameters
    std::map<std::string, std::string> parameters;
};

class Listener
{
public:
    virtual void onAnalyticsEvent(const Event& event) = 0;
    virtual void onAnalyticsCommonParameters(const Event& event) = 0;
    virtual ~Listener() = default;
};

// Delivers to every listener in ascending address order; nothing while none is registered.
void log(const std::string& name, const std::map<std::string, std::string>& parameters);
// Parameters common to later events; merging them is the listeners' business.
void logCommon(const std::map<std::string, std::string>& parameters);

// As for lang::log: the caller keeps ownership, either may be called from inside a
// delivery, and a removed listener is not called again once removeListener has returned.
void addListener(Listener* listener);
void removeListener(Listener* listener);

} // namespace lang::analytics
