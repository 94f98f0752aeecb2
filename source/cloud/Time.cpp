#include "cloud/Time.h"

#include "cloud/HttpCloudClient.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/Request.h"
#include "cloud/getServiceUrl.h"
#include "util/JSON.h"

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
        return 0;
    }
    return static_cast<int>(value.getInt64("time"));
}

} // namespace cirrel
