#pragma once

#include <string>
#include <vector>

namespace net {

// The outcome of one exchange, after redirects.
struct HttpResponse
{
    // 0 when no response arrived.
    int statusCode = 0;
    // Raw bytes; empty when a receive delegate took them.
    std::string body;
    std::string effectiveUrl;
    // The final response's header block, status line first, without line ends
    // and without the closing blank line.
    std::vector<std::string> headers;
    // One cookie-file line per cookie the request knows.
    std::vector<std::string> cookies;
};

} // namespace net
