#include "cloud/Time.h"

#include "cloud/HttpCloudClient.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/Request.h"
#include "cloud/getServiceUrl.h"
#include "util/JSON.h"

#include <cmath>
#include <cstdint>

namespace cirrel {

int Time::get()
{
    const Request request(getServiceUrl(*m_identity, IdentityLevel2::getServiceName()) + "time");
    const net::HttpResponse response =
        HttpCloudClient().get(*m_identity, request, Identity::DEVICE_TOKEN_FALLBACK);
    return parseReply(response.body);
}

int Time::parseReply(const std::string& reply)
{
    util::JSON value;
    try {
        value.parse(reply);
    } catch (const util::JSON::ParseError&) {
        // A cut body, or a page some portal served with 200.
        return -1;
    }
    // Whole seconds after 1970 that fit the result; anything else would move every
    // event by its distance from the device's clock.
    const double time = value.getDouble("time");
    if (!(time >= 1 && time <= INT32_MAX) || time != std::floor(time))
        return -1;
    return static_cast<int>(time);
}

} // namespace cirrel
