/*
 * Merges a body's header lines and text into the request, and has urlFormatter build the URL anew
 * at each call.
 */
#include "cloud/RequestImpl.h"

#include "cloud/urlFormatter.h"

namespace cirrel {

void RequestImpl::addBody(const Body& b)
{
    for (const std::string& line : b.getHeaders())
        headerLines.insert(line);
    body += b.getBody();
}

std::string RequestImpl::getUrl() const
{
    return urlFormatter(url, queryPairs);
}

} // namespace cirrel
