#pragma once

#include "cloud/Identity.h"
#include "net/HttpResponse.h"

namespace cirrel {

class HttpClient;
class Request;

// Requests on an identity's behalf: adds its access token, logs it in again and
// resends once when the token is refused (401, 403), and turns every final
// status other than 200 into CloudServiceException with that status.
class HttpCloudClient
{
public:
    HttpCloudClient();
    explicit HttpCloudClient(HttpClient& client) : m_client(&client) {}

    net::HttpResponse get(Identity& identity, const Request& request, Identity::AccessTokenRetrievalMode mode);
    net::HttpResponse post(Identity& identity, const Request& request, Identity::AccessTokenRetrievalMode mode);
    // The transport has no DELETE: always fails with code -1.
    net::HttpResponse del(Identity& identity, const Request& request, Identity::AccessTokenRetrievalMode mode);

private:
    HttpClient* m_client;
};

} // namespace cirrel
