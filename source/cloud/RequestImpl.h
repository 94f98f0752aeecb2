/*
 * Gathers the parts of a request: query pairs, header lines and text build up through the add
 * methods, and the URL is put together only when asked for.
 */
#pragma once

#include "cloud/Body.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cirrel {

// The state of a cirrel::Request.
class RequestImpl
{
public:
    explicit RequestImpl(const std::string& url) : url(url) {}

    void addPair(std::pair<std::string, std::string> pair) { queryPairs.push_back(std::move(pair)); }
    void addHeader(const std::string& line) { headerLines.insert(line); }
    void addBody(const Body& body);

    std::string getUrl() const;
    const std::string& getBody() const { return body; }
    const std::set<std::string>& getHeaders() const { return headerLines; }
    void setConnectionTimeout(int ms) { connectionTimeout = ms; }
    int getConnectionTimeout() const { return connectionTimeout; }

    std::string url;
    // A vector, as it keeps insertion order and repeated names: adding a=1 and then a=2 keeps
    // both.
    std::vector<std::pair<std::string, std::string>> queryPairs;
    // Whole lines are compared, so two lines with the same header name but different values both
    // stay.
    std::set<std::string> headerLines;
    std::string body;
    // Milliseconds; 0: the SDK's setting applies.
    int connectionTimeout = 0;
};

} // namespace cirrel
