/*
 * Serves the body of one HTTP GET as an input stream. Both constructors run fetch, so a failed
 * download throws and leaves no stream behind. Afterwards the stream calls go to m_body and need
 * no connection.
 */
#include "net/HttpFileInputStream.h"

#include "net/HttpRequest.h"
#include "net/HttpRequestException.h"

#include <climits>

namespace net {

HttpFileInputStream::HttpFileInputStream(const std::string& url) : io::InputStream(nullptr), m_url(url)
{
    HttpRequest request;
    fetch(request);
}

HttpFileInputStream::HttpFileInputStream(const std::string& url, HttpRequest& request)
    : io::InputStream(nullptr), m_url(url)
{
    // The caller's headers, cookies and time limits apply. A receive function set on the request
    // takes the data instead, leaving this stream empty.
    fetch(request);
}

HttpFileInputStream::~HttpFileInputStream() = default;

void HttpFileInputStream::fetch(HttpRequest& request)
{
    const HttpResponse response = request.get(m_url);
    // Redirects were already followed inside get, so this is the final status; even 204 and 206
    // are refused.
    if (response.statusCode != 200)
        throw HttpRequestException(lang::Format("Creating HttpFileInputStream failed with status: {0} URL: {1}",
                                                response.statusCode, m_url));
    // Stream sizes are 32-bit.
    if (response.body.size() > static_cast<size_t>(INT_MAX))
        throw HttpRequestException(lang::Format("Body of {0} is too large", m_url));
    m_body.reset(response.body.data(), static_cast<int>(response.body.size()));
}

int HttpFileInputStream::read(void* buffer, int size)
{
    return m_body.read(buffer, size);
}

int HttpFileInputStream::skip(int count)
{
    return m_body.skip(count);
}

bool HttpFileInputStream::seek(int offset, SeekMode mode)
{
    return m_body.seek(offset, mode);
}

int HttpFileInputStream::available() const
{
    return m_body.available();
}

std::string HttpFileInputStream::toString() const
{
    return m_url;
}

} // namespace net
