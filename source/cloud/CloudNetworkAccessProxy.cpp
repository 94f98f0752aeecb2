/*
 * Carries out each GET or POST with a new net::HttpRequest, set up by one shared helper, so no
 * header or timeout is carried over from an earlier exchange.
 */
#include "cloud/CloudNetworkAccessProxy.h"

#include "lang/Ptr.h"
#include "net/HttpRequest.h"

namespace cirrel {

void initializeHttpRequest(int timeoutMs, const std::set<std::string>& headers, net::HttpRequest& request)
{
    // With 0 or less the request keeps its own timeout, which is what happens when neither the
    // request nor Cloud sets one.
    if (timeoutMs > 0)
        request.setConnectionTimeout(timeoutMs);
    for (const std::string& line : headers)
        request.setHeader(line);
}

net::HttpResponse CloudNetworkAccessProxy::get(const std::string& url, const std::set<std::string>& headers,
                                               int timeoutMs)
{
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
    initializeHttpRequest(timeoutMs, headers, *request);
    return request->get(url);
}

net::HttpResponse CloudNetworkAccessProxy::post(const std::string& url, const std::string& body,
                                                const std::set<std::string>& headers, int timeoutMs)
{
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
    initializeHttpRequest(timeoutMs, headers, *request);
    return request->post(url, body);
}

} // namespace cirrel
