/*
 * Abstract interface for HTTP calls: an implementation supplies get and post, which receive their
 * headers and a timeout in milliseconds with each call.
 */
#pragma once

#include "net/HttpResponse.h"

#include <set>
#include <string>

namespace cirrel {

// The network beneath the SDK's client; replaceable.
class NetworkAccessProxy
{
public:
    virtual net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeoutMs) = 0;
    virtual net::HttpResponse post(const std::string& url, const std::string& body,
                                   const std::set<std::string>& headers, int timeoutMs) = 0;
    // Lets an implementation be deleted through this base.
    virtual ~NetworkAccessProxy() = default;
};

} // namespace cirrel
