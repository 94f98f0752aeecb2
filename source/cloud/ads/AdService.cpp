/*
 * Posts forms to the identity's ad service and provides the check that the identity has one.
 * Posting does not run that check itself; Config's constructor and ConversionTracker::track() run
 * it before anything is sent.
 */
#include "cloud/ads/AdService.h"

#include "cloud/CloudServiceException.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/Request.h"
#include "cloud/getServiceUrl.h"
#include "lang/log.h"

namespace cirrel::ads {

net::HttpResponse postToAdService(Identity& identity, const std::string& path, const FormData& form,
                                  const std::string& headerLine)
{
    Request request(getServiceUrl(identity, "ads") + path);
    request << FormDataBody(form);
    if (!headerLine.empty())
        request << headerLine;
    return HttpCloudClient().post(identity, request, Identity::DEVICE_TOKEN_FALLBACK);
}

void requireAdService(const Identity* identity, const char* tag)
{
    // A null identity is treated like one without the service, so callers need no null check of
    // their own.
    if (identity && identity->isServiceAvailable("ads"))
        return;
    static const char* const message = "Ads service not available (for this id)";
    lang::log::log(tag, __FILE__, "requireAdService", __LINE__, 1, "%s", message);
    throw CloudServiceException(message, -1);
}

} // namespace cirrel::ads
