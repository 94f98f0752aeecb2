/*
 * Sends a Request through the current NetworkAccessProxy and gives back whatever response arrives.
 * All three operations meet in one function, which picks the timeout, insists on https and turns
 * exceptions from the exchange into CloudServiceException with code -1. The status is left for the
 * caller to judge.
 */
#include "cloud/HttpClient.h"

#include "cloud/Cloud.h"
#include "cloud/CloudNetworkAccessProxy.h"
#include "cloud/CloudServiceException.h"
#include "cloud/Request.h"
#include "net/HttpRequestException.h"

#include <exception>

namespace cirrel {

namespace {

enum class Method
{
    GET,
    POST,
    DELETE,
};

bool isHttps(const std::string& url)
{
    static const char scheme[] = "https://";
    if (url.size() < sizeof scheme - 1)
        return false;
    for (size_t i = 0; i < sizeof scheme - 1; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

net::HttpResponse execute(NetworkAccessProxy* proxy, Method method, const Request& request)
{
    int timeout = request.getConnectionTimeout();
    // A request's own timeout wins; the process-wide one fills in for 0 only.
    if (timeout == 0 && Cloud::requestTimeout() >= 1)
        timeout = Cloud::requestTimeout();

    net::HttpResponse result;
    try {
        if (method == Method::DELETE)
            throw CloudServiceException("DELETE request not supported yet", -1);
        const std::string url = request.getUrl();
        if (!isHttps(url))
            throw CloudServiceException("Cloud requests go only to https URLs", -1);
        if (method == Method::GET)
            result = proxy->get(url, request.getHeaders(), timeout);
        else
            result = proxy->post(url, request.getBody(), request.getHeaders(), timeout);
    } catch (const net::HttpRequestException& e) {
        throw CloudServiceException("HTTP Exception: " + e.getMessage().format(), -1);
    } catch (const std::exception& e) {
        // The refusals thrown above land here too, as CloudServiceException is a std::exception:
        // the DELETE one leaves as "Standard exception: DELETE request not supported yet".
        throw CloudServiceException(std::string("Standard exception: ") + e.what(), -1);
    } catch (...) {
        throw CloudServiceException("Unknown exception", -1);
    }
    return result;
}

} // namespace

HttpClient::HttpClient() : m_proxy(std::make_unique<CloudNetworkAccessProxy>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::setNetworkAccessProxy(NetworkAccessProxy* proxy)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the proxy and keep a
    // dangling pointer.
    if (proxy == m_proxy.get())
        return;
    if (proxy)
        m_proxy.reset(proxy);
    else
        m_proxy = std::make_unique<CloudNetworkAccessProxy>();
}

net::HttpResponse HttpClient::get(const Request& request)
{
    return execute(m_proxy.get(), Method::GET, request);
}

net::HttpResponse HttpClient::post(const Request& request)
{
    return execute(m_proxy.get(), Method::POST, request);
}

net::HttpResponse HttpClient::del(const Request& request)
{
    return execute(m_proxy.get(), Method::DELETE, request);
}

} // namespace cirrel
