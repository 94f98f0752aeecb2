/*
 * Encodes the pairs in their given order into one query string and appends it to the url after a
 * question mark.
 */
#include "cloud/urlFormatter.h"

#include "cloud/Utils.h"

namespace cirrel {

std::string urlFormatter(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    if (pairs.empty())
        return url;
    std::string query;
    for (const auto& pair : pairs)
        query = Utils::urlEncodePairs(std::move(query), pair);
    return url + "?" + query;
}

} // namespace cirrel
