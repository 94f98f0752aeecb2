#include "cloud/JsonAccessParser.h"

#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "lang/Math.h"
#include "util/JSON.h"

namespace cirrel {

Tokens JsonAccessParser::parse(const std::string& text) const
{
    std::string access, refresh;
    int expiresIn = 0;
    try {
        util::JSON reply;
        reply.parse(text);
        access = reply.getString("accessToken");
        refresh = reply.getString("refreshToken");
        // A lifetime that no int holds saturates instead of wrapping.
        expiresIn = lang::Math::truncateSaturated<int>(reply.getDouble("expiresIn"));
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("JSON parse error when parsing access response", -1);
    }
    if (access.empty() || refresh.empty())
        throw CloudServiceException("Server responded with empty access token", -1);
    // Without a lifetime the token is used until the server refuses it.
    const long expiration = expiresIn >= 1 ? expiresIn + static_cast<long>(Clock::seconds()) : 0;
    return Tokens(access, refresh, expiration);
}

} // namespace cirrel
