#include "net/HttpRequest.h"

#include "lang/System.h"
#include "lang/string.h"
#include "net/CertificateCopy.h"
#include "net/HttpRequestException.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace net {

namespace {

const std::string s_packagedCertificates = "data/certificates/cacert.pem";

constexpr int DEFAULT_TIMEOUT_MS = 60000;
constexpr int DEFAULT_LOW_SPEED_TIME_S = 30;
// As libcurl's own limit when it follows redirects.
constexpr int MAX_REDIRECTS = 30;

std::atomic<int> s_timeout{DEFAULT_TIMEOUT_MS};
std::atomic<int> s_lowSpeedTime{DEFAULT_LOW_SPEED_TIME_S};

[[noreturn]] void fail(CURLcode code)
{
    // The text goes in as an argument: a pattern would read its braces and backslashes.
    throw HttpRequestException(lang::Format("{0}", curl_easy_strerror(code)));
}

// Header lines normally end in CR LF, but a bare LF is accepted too.
size_t withoutLineEnd(const char* data, size_t n)
{
    if (n > 0 && data[n - 1] == '\n')
        --n;
    if (n > 0 && data[n - 1] == '\r')
        --n;
    return n;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Endpoint
{
    std::string scheme;
    std::string host;
    std::string port;
};

bool parseUrl(const char* url, Endpoint& out)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || !url || curl_url_set(u.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
        return false;
    auto part = [&u](CURLUPart which, unsigned flags, std::string& text) {
        char* value = nullptr;
        if (curl_url_get(u.get(), which, &value, flags) != CURLUE_OK)
            return false;
        text = lang::string::tolower(value);
        curl_free(value);
        return true;
    };
    return part(CURLUPART_SCHEME, 0, out.scheme) && part(CURLUPART_HOST, 0, out.host) &&
           part(CURLUPART_PORT, CURLU_DEFAULT_PORT, out.port);
}

// The scheme of url in lower case, guessed from the host name as libcurl does when
// there is none; "" for text that is no URL.
std::string schemeOf(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
        return std::string();
    char* value = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &value, 0) != CURLUE_OK)
        return std::string();
    std::string scheme = lang::string::tolower(value);
    curl_free(value);
    return scheme;
}

// A CR or LF would end the line early and start another header of the caller's choosing.
void checkHeaderLine(const std::string& line)
{
    if (line.find_first_of("\r\n") != std::string::npos)
        throw HttpRequestException(lang::Format("Malformed header {0}", line));
}

enum class Method
{
    GET,
    POST,
    // POST whose body comes from the send delegate.
    POST_SEND,
};

} // namespace

namespace detail {

CertificateCopy& processCertificates()
{
    static CertificateCopy certificates(s_packagedCertificates, "cacert.pem");
    return certificates;
}

} // namespace detail

class HttpRequest::Impl : public lang::Object
{
public:
    Impl();
    ~Impl() override = default;

    HttpResponse perform(const std::string& url, Method method);

    static size_t receiveCallback(char* data, size_t size, size_t count, void* self);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t sendCallback(char* buffer, size_t size, size_t count, void* self);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{nullptr, &curl_easy_cleanup};
    std::map<std::string, std::string> headers;
    ProgressFunction progress;
    ReceiveFunction receive;
    ReceiveFunction writeHeader;
    SendFunction send;
    int timeout = defaultTimeout();

private:
    // What the header lines of the current response tell so far.
    struct Hop
    {
        long status = 0;
        bool location = false;
        // A redirect that will be followed: its body is not handed on.
        bool redirecting = false;
        // The blank line after the headers of a final response has passed: more lines
        // are trailer fields. Until then the reply is incomplete.
        bool inTrailers = false;
    };

    HttpResponse* m_response = nullptr;
    Hop m_hop;
    // Thrown by a delegate inside the transfer, rethrown after it.
    std::exception_ptr m_error;
};

HttpRequest::Impl::Impl()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (initialised)
        handle.reset(curl_easy_init());
    if (!handle)
        throw HttpRequestException(lang::Format("Creating HttpRequest failed"));
    CURL* h = handle.get();
    // Cookies in memory only, for the life of the handle.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // Time limits must not raise signals in a threaded process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(defaultLowSpeedTime()));
    // Large bodies come in fewer, larger pieces, as the curl command reads them.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 102400L);

    detail::CertificateCopy& certificates = detail::processCertificates();
    certificates.prepare();
    curl_easy_setopt(h, CURLOPT_CAINFO, certificates.filename().c_str());
    // Only the bundle is trusted, never the CA folder libcurl was built with.
    curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, certificates.filename().c_str());
    curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

// Redirects are followed here rather than by libcurl, which can neither refuse a
// step down from HTTPS in the middle of a chain nor keep custom headers (the
// callers' credentials) from another host.
HttpResponse HttpRequest::Impl::perform(const std::string& url, Method method)
{
    CURL* h = handle.get();
    const int64_t deadline = lang::System::currentTimeMillis() + timeout;
    std::string target = url;
    Endpoint origin;
    bool knownOrigin = false;
    bool sendHeaders = true;

    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https")
        throw HttpRequestException(lang::Format("Unsupported URL scheme in {0}", url));

    for (int redirects = 0;; ++redirects) {
        const int64_t left = deadline - lang::System::currentTimeMillis();
        if (left <= 0)
            fail(CURLE_OPERATION_TIMEDOUT);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        curl_easy_setopt(h, CURLOPT_URL, target.c_str());

        curl_slist* list = nullptr;
        if (sendHeaders) {
            for (const auto& entry : headers) {
                curl_slist* next = curl_slist_append(list, entry.second.c_str());
                if (!next) {
                    curl_slist_free_all(list);
                    throw std::bad_alloc();
                }
                list = next;
            }
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

        HttpResponse response;
        m_response = &response;
        m_hop = Hop();
        m_error = nullptr;
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receiveCallback);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &headerCallback);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        if (method == Method::POST_SEND) {
            curl_easy_setopt(h, CURLOPT_READFUNCTION, &sendCallback);
            curl_easy_setopt(h, CURLOPT_READDATA, this);
        } else {
            curl_easy_setopt(h, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
            curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
        }

        const CURLcode result = curl_easy_perform(h);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_slist_free_all(list);
        m_response = nullptr;
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        if (result != CURLE_OK)
            fail(result);
        // libcurl takes a connection closed inside the header block for a whole reply.
        if (!m_hop.inTrailers)
            fail(CURLE_PARTIAL_FILE);

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = static_cast<int>(status);
        char* effective = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective)
            response.effectiveUrl = effective;
        curl_slist* cookies = nullptr;
        curl_easy_getinfo(h, CURLINFO_COOKIELIST, &cookies);
        for (curl_slist* c = cookies; c; c = c->next)
            response.cookies.emplace_back(c->data);
        curl_slist_free_all(cookies);
        if (!response.headers.empty() && response.headers.back().empty())
            response.headers.pop_back();

        Endpoint here;
        const bool parsed = parseUrl(effective, here);
        if (redirects == 0) {
            origin = here;
            knownOrigin = parsed;
        }
        char* location = nullptr;
        if (m_hop.redirecting)
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (!location)
            return response;

        if (redirects >= MAX_REDIRECTS)
            fail(CURLE_TOO_MANY_REDIRECTS);
        Endpoint next;
        if (!parseUrl(location, next) || (next.scheme != "http" && next.scheme != "https"))
            fail(CURLE_UNSUPPORTED_PROTOCOL);
        if ((!parsed || here.scheme != "http") && next.scheme != "https")
            throw HttpRequestException(lang::Format("Redirect from HTTPS to HTTP refused"));
        if (!knownOrigin || next.host != origin.host || next.port != origin.port)
            sendHeaders = false;
        // A POST becomes a GET after 301, 302 and 303, as libcurl does it; 307 and
        // 308 send the body again, which a send delegate cannot rewind to.
        if (method != Method::GET && (status == 301 || status == 302 || status == 303)) {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            method = Method::GET;
        } else if (method == Method::POST_SEND) {
            fail(CURLE_SEND_FAIL_REWIND);
        }
        target = location;
    }
}

size_t HttpRequest::Impl::receiveCallback(char* data, size_t size, size_t count, void* self)
{
    Impl* impl = static_cast<Impl*>(self);
    const size_t n = size * count;
    if (impl->m_hop.redirecting)
        return n;
    if (!impl->receive) {
        std::string& body = impl->m_response->body;
        // Past the limit libcurl ends the transfer with its write error. The body grows
        // with what arrives, never with what a Content-Length announces.
        if (n > MAX_BODY_SIZE - body.size())
            return 0;
        try {
            body.append(data, n);
        } catch (...) {
            impl->m_error = std::current_exception();
            return 0;
        }
        return n;
    }
    try {
        return impl->receive(data, static_cast<unsigned int>(n));
    } catch (...) {
        impl->m_error = std::current_exception();
        return 0;
    }
}

size_t HttpRequest::Impl::headerCallback(char* data, size_t size, size_t count, void* self)
{
    Impl* impl = static_cast<Impl*>(self);
    const size_t n = size * count;
    const size_t length = withoutLineEnd(data, n);
    const std::string_view line(data, length);
    Hop& hop = impl->m_hop;
    const bool statusLine = startsWithNoCase(line, "http/");
    if (statusLine) {
        hop = Hop();
        const size_t space = line.find(' ');
        if (space != std::string_view::npos)
            for (size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && hop.status < 1000; ++i)
                hop.status = hop.status * 10 + (line[i] - '0');
    } else if (hop.inTrailers) {
        // Trailer fields change neither the status nor where a redirect goes.
    } else if (startsWithNoCase(line, "location:")) {
        hop.location = true;
    } else if (line.empty()) {
        hop.redirecting = isRedirect(hop.status) && hop.location;
        hop.inTrailers = hop.status >= 200;
    }

    if (!impl->writeHeader) {
        std::vector<std::string>& headers = impl->m_response->headers;
        if (!headers.empty() && headers.back().empty()) {
            // A blank line ended an earlier block: a new status line starts the next block
            // (after an interim response), anything else is a trailer field of this one.
            if (statusLine)
                headers.clear();
            else
                headers.pop_back();
        }
        headers.emplace_back(line);
        return n;
    }
    try {
        return impl->writeHeader(data, static_cast<unsigned int>(length)) == length ? n : 0;
    } catch (...) {
        impl->m_error = std::current_exception();
        return 0;
    }
}

size_t HttpRequest::Impl::sendCallback(char* buffer, size_t size, size_t count, void* self)
{
    Impl* impl = static_cast<Impl*>(self);
    // Without a source the announced body can never come.
    if (!impl->send)
        return CURL_READFUNC_ABORT;
    try {
        return impl->send(buffer, static_cast<unsigned int>(size * count));
    } catch (...) {
        impl->m_error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int HttpRequest::Impl::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                        curl_off_t ulNow)
{
    Impl* impl = static_cast<Impl*>(self);
    try {
        return impl->progress(static_cast<double>(dlTotal), static_cast<double>(dlNow), static_cast<double>(ulTotal),
                              static_cast<double>(ulNow))
                   ? 0
                   : 1;
    } catch (...) {
        impl->m_error = std::current_exception();
        return 1;
    }
}

void HttpRequest::setDefaultTimeout(int milliseconds)
{
    s_timeout = milliseconds > 0 ? milliseconds : DEFAULT_TIMEOUT_MS;
}

int HttpRequest::defaultTimeout()
{
    return s_timeout;
}

void HttpRequest::setDefaultLowSpeedTime(int seconds)
{
    s_lowSpeedTime = seconds > 0 ? seconds : DEFAULT_LOW_SPEED_TIME_S;
}

int HttpRequest::defaultLowSpeedTime()
{
    return s_lowSpeedTime;
}

HttpRequest::HttpRequest() : m_impl(new Impl()) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setConnectionTimeout(int milliseconds)
{
    curl_easy_setopt(m_impl->handle.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(milliseconds));
}

void HttpRequest::setTimeout(int milliseconds)
{
    m_impl->timeout = milliseconds > 0 ? milliseconds : defaultTimeout();
}

void HttpRequest::setHeader(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        throw HttpRequestException(lang::Format("Malformed header {0}", line));
    checkHeaderLine(line);
    m_impl->headers[lang::string::tolower(line.substr(0, colon))] = line;
}

void HttpRequest::resetHeaders()
{
    m_impl->headers.clear();
}

void HttpRequest::addCookie(const std::string& cookie)
{
    const std::string line = "Set-Cookie: " + cookie;
    checkHeaderLine(line);
    curl_easy_setopt(m_impl->handle.get(), CURLOPT_COOKIELIST, line.c_str());
}

void HttpRequest::resetCookies()
{
    curl_easy_setopt(m_impl->handle.get(), CURLOPT_COOKIELIST, "ALL");
}

void HttpRequest::setProgressFunction(ProgressFunction function)
{
    CURL* h = m_impl->handle.get();
    m_impl->progress = function;
    if (function) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::progressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, m_impl.ptr());
    } else {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
    }
}

void HttpRequest::setReceiveFunction(ReceiveFunction function)
{
    m_impl->receive = function;
}

void HttpRequest::setWriteHeaderFunction(ReceiveFunction function)
{
    m_impl->writeHeader = function;
}

HttpResponse HttpRequest::get(const std::string& url)
{
    CURL* h = m_impl->handle.get();
    curl_easy_setopt(h, CURLOPT_POST, 0L);
    m_impl->send.clear();
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    return m_impl->perform(url, Method::GET);
}

HttpResponse HttpRequest::post(const std::string& url, const std::string& body)
{
    CURL* h = m_impl->handle.get();
    curl_easy_setopt(h, CURLOPT_POST, 0L);
    m_impl->send.clear();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return m_impl->perform(url, Method::POST);
}

HttpResponse HttpRequest::post(const std::string& url, unsigned int size, SendFunction send)
{
    CURL* h = m_impl->handle.get();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    m_impl->send = send;
    return m_impl->perform(url, Method::POST_SEND);
}

} // namespace net
