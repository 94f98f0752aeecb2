#pragma once

#include "lang/Object.h"

#include <map>
#include <string>

namespace ads {

// One ad of the platform ad SDK. Hiding is not here: interstitials cannot be hidden.
class Ad : public lang::Object
{
public:
    ~Ad() override = default;

    virtual void show() = 0;
    virtual void request() = 0;
    virtual void setTargetingParams(const std::map<std::string, std::string>& params) = 0;
    virtual std::string publisherId() const = 0;
    virtual std::string zoneId() const = 0;
    virtual std::string position() const = 0;
};

// The ad wrappers work on this platform.
bool isSupported();
// Switches the SDK's own logging (looked up at every call).
void setSdkLoggingEnabled(bool enabled);
// "key=value,..." in key order; values that strtod reads whole stay bare, others are
// single-quoted as they stand. Empty for an empty map.
std::string formatTargetingParams(const std::map<std::string, std::string>& params);

} // namespace ads
