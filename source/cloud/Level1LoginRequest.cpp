/*
 * Performs the device login and returns the tokens it brings. The constructor only stores its
 * arguments; execute signs the client id, fills the form, posts it through the shared client,
 * checks the status and leaves the body to JsonAccessParser. Execute changes no field, so it can
 * be called again and then signs and sends anew.
 */
#include "cloud/Level1LoginRequest.h"

#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpClient.h"
#include "cloud/JsonAccessParser.h"
#include "cloud/Request.h"
#include "cloud/StringProtector.h"
#include "lang/Format.h"

namespace cirrel {

Level1LoginRequest::Level1LoginRequest(const std::string& serverUrl, const std::string& clientId,
                                       const std::string& clientVersion, const std::string& persistentGuid,
                                       const std::string& deviceType, const std::string& osName,
                                       const std::string& osVersion, const std::string& clientSecret,
                                       const std::string& distributionChannel, const std::string& locale,
                                       const std::string& utcOffset, const std::string& definition,
                                       const std::string& buildId)
    : m_serverUrl(serverUrl),
      m_clientId(clientId),
      m_clientVersion(clientVersion),
      m_persistentGuid(persistentGuid),
      m_deviceType(deviceType),
      m_osName(osName),
      m_osVersion(osVersion),
      m_clientSecret(clientSecret),
      m_distributionChannel(distributionChannel),
      m_locale(locale),
      m_utcOffset(utcOffset),
      m_definition(definition),
      m_buildId(buildId)
{
}

Tokens Level1LoginRequest::execute() const
{
    // Signature and salt come from one call and belong together: the form has to carry the salt
    // returned with this very signature.
    const auto [signature, salt] = StringProtector::createSignature(m_clientSecret, m_clientId);
    FormData form;
    form.append("clientId", m_clientId);
    form.append("clientSignature", signature);
    form.append("clientSalt", salt);
    form.append("clientVersion", m_clientVersion);
    form.append("persistentGuid", m_persistentGuid);
    form.append("deviceType", m_deviceType);
    form.append("os", m_osName);
    form.append("osVersion", m_osVersion);
    // Pointers to the fields, which outlive this local table, so no string is copied.
    const std::pair<const char*, const std::string*> optional[] = {
        {"distributionChannel", &m_distributionChannel},
        {"locale", &m_locale},
        {"utcOffset", &m_utcOffset},
        {"definition", &m_definition},
        {"buildId", &m_buildId},
    };
    // An empty value is left out rather than sent as an empty field: with only the locale set, the
    // form gains just "locale".
    for (const auto& [name, value] : optional)
        if (!value->empty())
            form.append(name, *value);

    Request request(m_serverUrl + "/identity/2.0/access");
    request << FormDataBody(form);
    const net::HttpResponse response = Cloud::getClientInstance()->post(request);
    // Any other status fails, other 2xx codes included. The exception carries the status as its
    // code, so a 403 arrives as 403, apart from the -1 that the parser uses for an unusable body.
    if (response.statusCode != 200)
        throw CloudServiceException(lang::Format("Login level 1 failure: {0}", response.statusCode).format(),
                                    response.statusCode);
    return JsonAccessParser().parse(response.body);
}

} // namespace cirrel
