#pragma once

#include "net/HttpResponse.h"

#include <memory>

namespace cirrel {

class NetworkAccessProxy;
class Request;

// The SDK's one HTTP client (Cloud::getClientInstance). Any HTTP status comes
// back as a response; every transport failure becomes CloudServiceException -1.
// Requests go only to https URLs, so no token ever travels in the clear.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Null: a new default proxy. The client owns the proxy it is given and deletes
    // the one it replaces. Only while no request runs.
    void setNetworkAccessProxy(NetworkAccessProxy* proxy);

    net::HttpResponse get(const Request& request);
    net::HttpResponse post(const Request& request);
    // Not supported: always fails.
    net::HttpResponse del(const Request& request);

private:
    std::unique_ptr<NetworkAccessProxy> m_proxy;
};

} // namespace cirrel
