#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace cirrel {

class Body;
class RequestImpl;

// A cloud request: base URL, query pairs, header lines, body and an own connect
// timeout. Copies are deep.
class Request
{
public:
    explicit Request(const std::string& url);
    Request(const Request& other);
    Request& operator=(const Request& other);
    virtual ~Request();

    // Appends a query pair; names may repeat.
    Request& operator<<(std::pair<std::string, std::string> pair);
    // Adds one header line; an identical line is kept once.
    Request& operator<<(const std::string& line);
    // Adds the body's header lines and appends its text.
    Request& operator<<(const Body& body);

    // The base URL with the query pairs.
    std::string getUrl() const;
    std::string getBody() const;
    const std::set<std::string>& getHeaders() const;
    void setConnectionTimeout(int ms);
    int getConnectionTimeout() const;

private:
    std::unique_ptr<RequestImpl> m_impl;
};

} // namespace cirrel
