#pragma once

#include "lang/FastDelegate.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "net/HttpResponse.h"

#include <cstddef>
#include <string>

namespace net {

// Blocking HTTP and HTTPS requests on the calling thread. Any HTTP status comes
// back as a response; transport failures throw net::HttpRequestException with
// libcurl's text. One thread at a time per request; the delegates run on it.
//
// Only http and https URLs are fetched (HttpRequestException "Unsupported URL scheme
// in {0}" before anything is sent), and TLS peers are checked against the packaged
// certificate bundle alone. Trailer fields of a chunked body follow the headers.
//
// Redirects are followed, but never from HTTPS to HTTP nor to another scheme,
// and the custom headers go only to the first URL's host and port. Every transfer
// is bounded by a total time limit and ended when it stalls (see the defaults).
class HttpRequest : public lang::Object
{
public:
    // Download total, downloaded, upload total, uploaded -> true to go on.
    using ProgressFunction = lang::FastDelegate4<double, double, double, double, bool>;
    // Data, length -> bytes taken; anything short of length aborts the transfer.
    using ReceiveFunction = lang::FastDelegate2<char const*, unsigned int, unsigned int>;
    // Buffer, room -> bytes supplied, 0 at the end of the body.
    using SendFunction = lang::FastDelegate2<char*, unsigned int, unsigned int>;

    // The longest body a reply may have: room for the largest the engine reads (a cloud
    // value of 16 MiB, in base 64 inside its JSON reply). A longer one fails the transfer.
    static constexpr size_t MAX_BODY_SIZE = size_t(64) << 20;

    // Total time limit of a new request's transfers, redirects included, in
    // milliseconds: 60000 until set; a value <= 0 restores that.
    static void setDefaultTimeout(int milliseconds);
    static int defaultTimeout();
    // A transfer that moves less than one byte per second for this many seconds
    // is ended: 30 until set; a value <= 0 restores that.
    static void setDefaultLowSpeedTime(int seconds);
    static int defaultLowSpeedTime();

    // Throws HttpRequestException "Creating HttpRequest failed"; the first request
    // of the process also copies the certificate bundle and passes out its failure.
    HttpRequest();
    ~HttpRequest() override;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Limits the connection phase only.
    void setConnectionTimeout(int milliseconds);
    // Total time limit of each following transfer; <= 0 takes the default.
    void setTimeout(int milliseconds);

    // "Name: value"; replaces the line stored under the same lower-cased name.
    // Throws HttpRequestException "Malformed header {0}" without a ':' or with a CR
    // or LF anywhere, which would start another header line.
    void setHeader(const std::string& line);
    void resetHeaders();
    // Cookie text as in a Set-Cookie header; a CR or LF in it throws as setHeader does.
    void addCookie(const std::string& cookie);
    void resetCookies();

    // An empty delegate turns progress reports off.
    void setProgressFunction(ProgressFunction function);
    void setReceiveFunction(ReceiveFunction function);
    // Gets each header line without its line end.
    void setWriteHeaderFunction(ReceiveFunction function);

    HttpResponse get(const std::string& url);
    // The body is not copied: it must live until the call returns.
    HttpResponse post(const std::string& url, const std::string& body);
    // Pulls size bytes of body from send.
    HttpResponse post(const std::string& url, unsigned int size, SendFunction send);

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace net
