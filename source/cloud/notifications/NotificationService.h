#pragma once

#include "util/JSON.h"

#include <map>
#include <string>

namespace cirrel {

class Identity;

// Tells the cloud's push service which push token and services belong to this
// device, or withdraws that; reads the service part of a notification's payload.
// Used by one thread; the requests block.
class NotificationService
{
public:
    // The identity is not owned.
    NotificationService(Identity* identity, const std::string& pushToken);

    // Throw CloudServiceException for a missing push service, a final status
    // other than 200 and transport failures.
    void registerDevice();
    void unregisterDevice();

    // The payload's "service"."id", or "" (a bad payload is logged once).
    static std::string serviceIdFromRemoteNotification(const std::string& payload);
    // The members of the payload's "service" object, or none.
    static std::map<std::string, util::JSON> serviceInfoFromRemoteNotification(const std::string& payload);

private:
    std::string pushUrl() const;

    Identity* m_identity;
    std::string m_pushToken;
};

} // namespace cirrel
