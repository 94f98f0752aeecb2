/*
 * Forwards each call to a RequestImpl held by pointer, so callers of the class do not see its
 * fields. The << overloads return the request itself and so chain: a pair goes to the query, a
 * string to the headers, a Body to both headers and text. Copying clones the RequestImpl, so two
 * requests share no state.
 */
#include "cloud/Request.h"

#include "cloud/RequestImpl.h"

namespace cirrel {

Request::Request(const std::string& url) : m_impl(std::make_unique<RequestImpl>(url)) {}

Request::Request(const Request& other) : m_impl(std::make_unique<RequestImpl>(*other.m_impl)) {}

Request& Request::operator=(const Request& other)
{
    // Copy first: safe when other is this request.
    auto copy = std::make_unique<RequestImpl>(*other.m_impl);
    // The old state is dropped only here, once the copy exists, so an exception while copying
    // leaves this request unchanged.
    m_impl = std::move(copy);
    return *this;
}

Request::~Request() = default;

Request& Request::operator<<(std::pair<std::string, std::string> pair)
{
    m_impl->addPair(std::move(pair));
    return *this;
}

Request& Request::operator<<(const std::string& line)
{
    m_impl->addHeader(line);
    return *this;
}

Request& Request::operator<<(const Body& body)
{
    m_impl->addBody(body);
    return *this;
}

std::string Request::getUrl() const
{
    return m_impl->getUrl();
}

std::string Request::getBody() const
{
    return m_impl->getBody();
}

const std::set<std::string>& Request::getHeaders() const
{
    return m_impl->getHeaders();
}

void Request::setConnectionTimeout(int ms)
{
    m_impl->setConnectionTimeout(ms);
}

int Request::getConnectionTimeout() const
{
    return m_impl->getConnectionTimeout();
}

} // namespace cirrel
