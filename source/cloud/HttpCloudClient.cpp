#include "cloud/HttpCloudClient.h"

#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/HttpClient.h"
#include "cloud/Request.h"
#include "net/HttpStatusCode.h"

namespace cirrel {

namespace {

using Send = net::HttpResponse (HttpClient::*)(const Request&);

net::HttpResponse send(HttpClient& client, Send operation, Identity& identity, const Request& request,
                       Identity::AccessTokenRetrievalMode mode)
{
    // A fresh copy for every send, so token lines never pile up on the caller's request.
    auto withToken = [&] {
        Request copy(request);
        copy << ("X-Access-Token: " + identity.getAccessToken(mode));
        return copy;
    };
    auto refused = [](int status) { return status == 401 || status == 403; };
    net::HttpResponse response;
    bool sent = false;
    try {
        response = (client.*operation)(withToken());
        sent = true;
    } catch (const CloudServiceException& e) {
        // Refused on the way to the token (an identity that asks the server about its
        // account first): the same one login as a refusal of the request.
        if (!refused(e.code))
            throw;
    }
    if (!sent || refused(response.statusCode)) {
        identity.login();
        response = (client.*operation)(withToken());
    }
    if (response.statusCode != 200)
        throw CloudServiceException(net::toString(static_cast<net::HttpStatusCode>(response.statusCode)), response.statusCode);
    return response;
}

} // namespace

HttpCloudClient::HttpCloudClient() : m_client(Cloud::getClientInstance()) {}

net::HttpResponse HttpCloudClient::get(Identity& identity, const Request& request,
                                       Identity::AccessTokenRetrievalMode mode)
{
    return send(*m_client, &HttpClient::get, identity, request, mode);
}

net::HttpResponse HttpCloudClient::post(Identity& identity, const Request& request,
                                        Identity::AccessTokenRetrievalMode mode)
{
    return send(*m_client, &HttpClient::post, identity, request, mode);
}

net::HttpResponse HttpCloudClient::del(Identity& identity, const Request& request,
                                       Identity::AccessTokenRetrievalMode mode)
{
    return send(*m_client, &HttpClient::del, identity, request, mode);
}

} // namespace cirrel
