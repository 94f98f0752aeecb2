#pragma once

#include "cloud/NetworkAccessProxy.h"

namespace net {
class HttpRequest;
}

namespace cirrel {

// A connect timeout when timeoutMs > 0, then every header line in set order.
void initializeHttpRequest(int timeoutMs, const std::set<std::string>& headers, net::HttpRequest& request);

// The default network: one fresh net::HttpRequest per exchange.
class CloudNetworkAccessProxy : public NetworkAccessProxy
{
public:
    net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeoutMs) override;
    net::HttpResponse post(const std::string& url, const std::string& body, const std::set<std::string>& headers,
                           int timeoutMs) override;
};

} // namespace cirrel
