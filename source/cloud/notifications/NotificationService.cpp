/*
 * Posts the device's push token and service ids to the push service, and picks the service part
 * out of received payloads. Both requests build their URL from the identity's "push"
 * configuration. The two payload readers are static and turn a lang::Exception from the JSON code
 * into a log entry and an empty result.
 */
#include "cloud/notifications/NotificationService.h"

#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/Identity.h"
#include "cloud/Request.h"
#include "cloud/Utils.h"
#include "cloud/getServiceUrl.h"
#include "lang/log.h"

namespace cirrel {

namespace {

// Both readers share this, so the log shows the same function name and line for either.
void logBadPayload()
{
    lang::log::log("", __FILE__, "serviceFromRemoteNotification", __LINE__, 1,
                   "Can't parse the JSON layload of a remote notification");
}

} // namespace

NotificationService::NotificationService(Identity* identity, const std::string& pushToken)
    : m_identity(identity), m_pushToken(pushToken)
{
}

// The identity is dereferenced at each request, so it must be non-null and still alive then.
// Callers append the endpoint name as it is, with no separator added.
std::string NotificationService::pushUrl() const
{
    return getServiceUrl(*m_identity, m_identity->getServiceConfiguration("push").getName());
}

void NotificationService::registerDevice()
{
    Request request(pushUrl() + "register");
    FormData form;
    form.append("messageToken", m_pushToken);
    form.append("utcOffset", Utils::getOffsetFromUTC());
    for (const auto& service : m_identity->getAllServiceConfigurations())
        form.append("serviceIds", service.first);
    request << FormDataBody(form);
    HttpCloudClient().post(*m_identity, request, Identity::OWN_TOKEN);
}

void NotificationService::unregisterDevice()
{
    HttpCloudClient().post(*m_identity, Request(pushUrl() + "unregister"), Identity::OWN_TOKEN);
}

std::string NotificationService::serviceIdFromRemoteNotification(const std::string& payload)
{
    try {
        util::JSON value;
        value.parse(payload);
        // A payload that parses but has no such id gives an empty string without a log entry.
        if (value.hasObject("service") && value.get("service").has("id"))
            return value.get("service").getString("id");
    } catch (const lang::Exception&) {
        logBadPayload();
    }
    return std::string();
}

std::map<std::string, util::JSON> NotificationService::serviceInfoFromRemoteNotification(const std::string& payload)
{
    // An empty payload does not reach the parser and is not logged.
    if (payload.empty())
        return {};
    try {
        util::JSON value;
        value.parse(payload);
        if (value.hasObject("service")) {
            const util::JSON::ObjectType& service = value.getObject("service");
            // The members are copied out because the reference points into value, which ends with
            // this block.
            return {service.begin(), service.end()};
        }
    } catch (const lang::Exception&) {
        logBadPayload();
    }
    return {};
}

} // namespace cirrel
