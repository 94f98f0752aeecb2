/*
 * Runs net::HttpRequest through real transfers against the fixture's local server and checks
 * responses, failures and delegates. Helpers build redirect URLs and take the echo route's replies
 * apart, so a test can see what was really sent. failureOf turns an HttpRequestException into its
 * message, which is mostly compared with libcurl's own text for the expected code. Sender and
 * Observer act as the caller's side of the delegates and must live as long as the transfers that
 * call them. Several tests reuse one request on purpose, because headers, cookies and delegates
 * stay set between transfers.
 */
#include "NetEnvironment.h"

#include "net/HttpRequest.h"
#include "net/HttpRequestException.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nettest::server;

// The bytes of the server's "/large" route.
std::string pattern(size_t size)
{
    std::string s(size, '\0');
    // The i >> 8 term shifts the sequence by one every 256 bytes: index 0 gives 0, index 256 gives
    // (1792 + 1) & 0xFF = 1. Without it each block of 256 would be the same, and a lost or
    // repeated block could go unseen.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
    return s;
}

// Percent-encodes everything but letters, digits and "-._~", so a whole URL can travel as one
// query value. A slash, 0x2F, becomes "%2F".
std::string encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be out of range for isalnum and would index
    // before the start of hex.
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The target may be a path or a full URL, even another redirectTo result. Encoding it keeps its
// own "&to=" from being read as a parameter of the outer redirect, and each level of nesting is
// encoded once more.
std::string redirectTo(const std::string& kind, const std::string& target, int code = 302)
{
    return server().url(kind, "/redirect?code=" + std::to_string(code) + "&to=" + encode(target));
}

// The header lines that the echo route received, between its first line and the blank line.
std::vector<std::string> echoedHeaders(const std::string& body)
{
    std::vector<std::string> lines;
    size_t pos = body.find('\n') + 1;
    // The blank line ends the loop, as its line feed sits right at pos. In "GET /echo\nA: 1\n\n"
    // pos starts at 10, the first end is 14 and gives "A: 1", then pos and end are both 15.
    for (size_t end; (end = body.find('\n', pos)) != std::string::npos && end > pos; pos = end + 1)
        lines.push_back(body.substr(pos, end - pos));
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string curlText(CURLcode code)
{
    return curl_easy_strerror(code);
}

// Runs f and gives the message of its HttpRequestException, or "no failure", which matches no
// expected text and so makes the comparison fail. Exceptions of other types pass through to the
// test.
template <class F>
std::string failureOf(F&& f)
{
    try {
        f();
    } catch (const net::HttpRequestException& e) {
        return e.what();
    }
    return "no failure";
}

class HttpRequestTest : public nettest::NetTest
{
};

TEST_F(HttpRequestTest, AnyStatusComesBackAsAResponse)
{
    struct Case
    {
        const char* kind;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"http", "/status/200", 200, "status 200"},
        {"http", "/status/201", 201, "status 201"},
        {"http", "/status/204", 204, ""},
        {"http", "/missing", 404, "<html><body>No such page</body></html>"},
        {"http", "/status/500", 500, "status 500"},
        {"https", "/status/503", 503, "status 503"},
        {"https", "/status/200", 200, "status 200"},
    };
    for (const Case& c : cases) {
        const std::string url = server().url(c.kind, c.path);
        SCOPED_TRACE(url);
        net::HttpRequest request;
        const net::HttpResponse r = request.get(url);
        EXPECT_EQ(c.status, r.statusCode);
        EXPECT_EQ(c.body, r.body);
        EXPECT_EQ(url, r.effectiveUrl);
        ASSERT_FALSE(r.headers.empty());
        // rfind with position 0 can only match at the start, which makes it a prefix test. It is
        // used this way throughout.
        EXPECT_EQ(0u, r.headers[0].rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0)) << r.headers[0];
        // The blank line that ends the header block is not kept as a header.
        EXPECT_FALSE(r.headers.back().empty());
        for (const std::string& line : r.headers)
            EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
        // The length is that of the expected text, so the 204 case looks for "Content-Length: 0".
        EXPECT_TRUE(contains(r.headers, "Content-Length: " + std::to_string(std::string(c.body).size())));
    }
}

TEST_F(HttpRequestTest, LargeBodiesArriveWhole)
{
    // An odd size is no multiple of any even buffer size, so the last piece is a short one.
    const std::string expected = pattern(3000017);
    for (const char* kind : {"http", "https"}) {
        SCOPED_TRACE(kind);
        net::HttpRequest request;
        const net::HttpResponse r = request.get(server().url(kind, "/large?size=3000017"));
        EXPECT_EQ(200, r.statusCode);
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not two bodies of 3 MB.
        EXPECT_TRUE(r.body == expected) << "body of " << r.body.size() << " bytes differs";
    }
}

TEST_F(HttpRequestTest, ARedirectChainGivesTheFinalResponseAlone)
{
    for (const char* kind : {"http", "https"}) {
        SCOPED_TRACE(kind);
        net::HttpRequest request;
        const net::HttpResponse r = request.get(server().url(kind, "/chain/3"));
        EXPECT_EQ(200, r.statusCode);
        EXPECT_EQ("end of chain", r.body);
        // The chain counts down to 0, and the effective URL is that of its last member, not the
        // one asked for.
        EXPECT_EQ(server().url(kind, "/chain/0"), r.effectiveUrl);
        ASSERT_FALSE(r.headers.empty());
        EXPECT_EQ("HTTP/1.1 200 OK", r.headers[0]);
        EXPECT_TRUE(contains(r.headers, "X-Chain: end"));
        for (const std::string& line : r.headers)
            EXPECT_EQ(std::string::npos, line.find("X-Hop")) << "a redirect's header line was kept";
    }

    net::HttpRequest request;
    // "/chain/30" takes 30 redirects, the most that are followed; one more fails the transfer.
    EXPECT_EQ(200, request.get(server().url("http", "/chain/30")).statusCode);
    EXPECT_EQ(curlText(CURLE_TOO_MANY_REDIRECTS), failureOf([&] { request.get(server().url("http", "/chain/31")); }));
}

TEST_F(HttpRequestTest, ARedirectedPostKeepsItsBodyOnlyWhereTheStatusSaysSo)
{
    // 301, 302 and 303 turn the POST into a GET without a body. 307 and 308 repeat it as it was,
    // which works here because the body is a string that can be sent again.
    struct Case
    {
        int code;
        const char* request;
        bool body;
    } cases[] = {
        {301, "GET /echo", false},
        {302, "GET /echo", false},
        {303, "GET /echo", false},
        {307, "POST /echo", true},
        {308, "POST /echo", true},
    };
    const std::string body = "form=data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        net::HttpRequest request;
        const net::HttpResponse r = request.post(redirectTo("http", "/echo", c.code), body);
        ASSERT_EQ(200, r.statusCode);
        EXPECT_EQ(c.request, r.body.substr(0, r.body.find('\n')));
        // The echo route puts a blank line before the body, so the reply ends in two line feeds
        // and "form=data" only if the body was sent.
        EXPECT_EQ(c.body, r.body.ends_with("\n\n" + body));
    }
}

TEST_F(HttpRequestTest, RedirectsNeverStepDownFromHttps)
{
    const std::string plain = server().url("http", "/status/200");
    const std::string secure = server().url("https", "/status/200");
    const std::string refused = "Redirect from HTTPS to HTTP refused";
    // outcome holds the final URL where the redirect is followed and the failure message where it
    // is not, so one comparison covers both.
    struct Case
    {
        std::string url;
        std::string outcome;
    } cases[] = {
        {redirectTo("http", secure), secure},
        {redirectTo("http", plain), plain},
        {redirectTo("https", secure, 301), secure},
        {redirectTo("https", plain), refused},
        {redirectTo("https", plain, 307), refused},
        // Up to HTTPS and back down within one chain.
        {redirectTo("http", redirectTo("https", plain)), refused},
        {redirectTo("http", "file:///etc/hostname"), curlText(CURLE_UNSUPPORTED_PROTOCOL)},
        {redirectTo("https", "ftp://127.0.0.1/"), curlText(CURLE_UNSUPPORTED_PROTOCOL)},
    };
    // The refusal looks at each step and not just at the first URL: a chain that starts on HTTP,
    // goes up to HTTPS and comes back down ends in the same message as a direct step down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        net::HttpRequest request;
        std::string outcome;
        try {
            const net::HttpResponse r = request.get(c.url);
            EXPECT_EQ(200, r.statusCode);
            outcome = r.effectiveUrl;
        } catch (const net::HttpRequestException& e) {
            outcome = e.what();
        }
        EXPECT_EQ(c.outcome, outcome);
    }
}

TEST_F(HttpRequestTest, CustomHeadersGoOnlyToTheFirstHost)
{
    const std::string echo = "/echo";
    // sent tells whether the header should arrive at the echo route at the end of the chain. A
    // bare path as the target stays on the same host. "localhost" reaches the same machine but is
    // another host name, and so counts as another host.
    struct Case
    {
        std::string url;
        bool sent;
    } cases[] = {
        {server().url("http", echo), true},
        {redirectTo("http", echo), true},
        {redirectTo("http", server().url("http", echo)), true},
        {redirectTo("http", server().url("http", echo, "localhost")), false},
        // Same host name, another port.
        {redirectTo("http", server().url("https", echo)), false},
        // Away and back again.
        {redirectTo("http", server().url("http", "/redirect?to=" + encode(server().url("http", echo)), "localhost")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        net::HttpRequest request;
        request.setHeader("X-Access-Token: secret-token");
        const net::HttpResponse r = request.get(c.url);
        ASSERT_EQ(200, r.statusCode);
        // Once the chain has left the first host the header stays off, even if the last step
        // returns there. Otherwise the host in between could steer where it goes.
        EXPECT_EQ(c.sent, contains(echoedHeaders(r.body), "X-Access-Token: secret-token")) << r.body;
    }
}

TEST_F(HttpRequestTest, HeaderLinesReplaceEachOtherByLowerCasedName)
{
    // Lines are kept under their lower-cased name, so a later one takes the place of an earlier
    // one and is sent in its own spelling. "X-Second:2" is sent with a space after the colon.
    net::HttpRequest request;
    request.setHeader("Content-Type: text/plain");
    request.setHeader("content-type: application/json");
    request.setHeader("X-First: 1");
    request.setHeader("X-Second:2");
    request.setHeader("X-FIRST: 3");
    std::vector<std::string> lines = echoedHeaders(request.post(server().url("http", "/echo"), "{}").body);
    EXPECT_TRUE(contains(lines, "content-type: application/json"));
    EXPECT_TRUE(contains(lines, "X-FIRST: 3"));
    EXPECT_TRUE(contains(lines, "X-Second: 2"));
    for (const char* gone : {"Content-Type: text/plain", "X-First: 1"})
        EXPECT_FALSE(contains(lines, gone)) << gone;

    // The map stays for the next transfer until it is reset.
    lines = echoedHeaders(request.get(server().url("http", "/echo")).body);
    EXPECT_TRUE(contains(lines, "X-FIRST: 3"));
    request.resetHeaders();
    lines = echoedHeaders(request.get(server().url("http", "/echo")).body);
    EXPECT_FALSE(contains(lines, "X-FIRST: 3"));

    // A line without a colon has no name to be kept under and is refused when set, before any
    // transfer.
    EXPECT_EQ("Malformed header X-No-Colon", failureOf([&] { request.setHeader("X-No-Colon"); }));
}

TEST_F(HttpRequestTest, PostSendsTheBodyBytesExactly)
{
    const std::string url = server().url("http", "/echo");
    // An empty body must still go out as a POST of length 0. The second one needs its explicit
    // length of 4, as a plain C string would stop at the zero byte.
    for (const std::string& body : {std::string(), std::string("a\0b\xff", 4), pattern(70000)}) {
        SCOPED_TRACE(body.size());
        net::HttpRequest request;
        const net::HttpResponse r = request.post(url, body);
        ASSERT_EQ(200, r.statusCode);
        EXPECT_EQ(0u, r.body.rfind("POST /echo\n", 0));
        const std::vector<std::string> lines = echoedHeaders(r.body);
        EXPECT_TRUE(contains(lines, "Content-Length: " + std::to_string(body.size())));
        EXPECT_TRUE(contains(lines, "Content-Type: application/x-www-form-urlencoded"));
        // Must hold before the comparison below, where the subtraction would otherwise wrap round
        // to a huge offset.
        ASSERT_GE(r.body.size(), body.size());
        EXPECT_TRUE(r.body.compare(r.body.size() - body.size(), body.size(), body) == 0) << "body differs";
    }
}

// Supplies a text in pieces as small as the room allows, counting its calls.
class Sender
{
public:
    explicit Sender(std::string text) : m_text(std::move(text)) {}

    // Hands out at most 1000 bytes a call, and less if the room or the remaining text is smaller.
    // After the last byte it returns 0. m_pos only moves forward, so a Sender can supply its text
    // once.
    unsigned int send(char* buffer, unsigned int room)
    {
        ++calls;
        const size_t n = std::min<size_t>({room, 1000, m_text.size() - m_pos});
        m_text.copy(buffer, n, m_pos);
        m_pos += n;
        return static_cast<unsigned int>(n);
    }

    int calls = 0;

private:
    std::string m_text;
    size_t m_pos = 0;
};

TEST_F(HttpRequestTest, APostPullsItsBodyFromTheSendDelegateOnce)
{
    const std::string body = pattern(25000);
    Sender sender(body);
    net::HttpRequest request;
    const std::string url = server().url("http", "/echo");
    net::HttpResponse r = request.post(url, static_cast<unsigned int>(body.size()),
                                       lang::MakeDelegate(&sender, &Sender::send));
    ASSERT_EQ(200, r.statusCode);
    EXPECT_TRUE(contains(echoedHeaders(r.body), "Content-Length: 25000"));
    EXPECT_TRUE(r.body.size() >= body.size() && r.body.compare(r.body.size() - body.size(), body.size(), body) == 0);
    // 25000 bytes at no more than 1000 a call take at least 25 calls; a smaller room or a last
    // empty call adds more.
    EXPECT_GE(sender.calls, 25);

    // Taken so that the GET below can be shown not to call the delegate: the body source and its
    // length belong to one post and must not leak into the next transfer.
    const int calls = sender.calls;
    r = request.get(url);
    EXPECT_EQ(0u, r.body.rfind("GET /echo\n", 0));
    EXPECT_FALSE(contains(echoedHeaders(r.body), "Content-Length: 25000"));
    EXPECT_EQ(calls, sender.calls);

    // A redirect that keeps the method would need the body again.
    Sender again(body);
    // A 307 repeats the POST, but the bytes already pulled from the delegate can't be had again,
    // so the transfer fails instead of sending a partial body.
    EXPECT_EQ(curlText(CURLE_SEND_FAIL_REWIND), failureOf([&] {
                  request.post(redirectTo("http", "/echo", 307), static_cast<unsigned int>(body.size()),
                               lang::MakeDelegate(&again, &Sender::send));
              }));
    // An empty delegate has nothing to supply for the 10 bytes announced, which aborts the
    // transfer.
    EXPECT_EQ(curlText(CURLE_ABORTED_BY_CALLBACK), failureOf([&] {
                  request.post(url, 10, net::HttpRequest::SendFunction());
              }));
    // One that turns it into a GET does not.
    Sender turned(body);
    // A 303 drops the body, so nothing has to be rewound and the transfer goes through.
    r = request.post(redirectTo("http", "/echo", 303), static_cast<unsigned int>(body.size()),
                     lang::MakeDelegate(&turned, &Sender::send));
    EXPECT_EQ(0u, r.body.rfind("GET /echo\n", 0));
}

TEST_F(HttpRequestTest, CookiesLiveAsLongAsTheRequest)
{
    net::HttpRequest request;
    net::HttpResponse r = request.get(server().url("http", "/cookies?a=1&b=2"));
    ASSERT_EQ(200, r.statusCode);
    ASSERT_EQ(2u, r.cookies.size());
    // Sorted in a copy, so the test doesn't depend on the order in which the cookies are listed.
    std::vector<std::string> cookies = r.cookies;
    std::sort(cookies.begin(), cookies.end());
    // One line of the cookie-file format each: domain, subdomains, path, secure, expiry, name, value.
    EXPECT_EQ("127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1", cookies[0]);
    EXPECT_EQ("127.0.0.1\tFALSE\t/\tFALSE\t0\tb\t2", cookies[1]);

    // This cookie comes from no response, so it names its own domain and path. It joins the two
    // the server set, which makes three.
    request.addCookie("c=3; domain=127.0.0.1; path=/");
    r = request.get(server().url("http", "/echo"));
    EXPECT_EQ(3u, r.cookies.size());
    // All cookies travel in one header line, in an order the test leaves open, so each is looked
    // for on its own.
    std::string sent;
    for (const std::string& line : echoedHeaders(r.body))
        if (line.rfind("Cookie: ", 0) == 0)
            sent = line;
    for (const char* c : {"a=1", "b=2", "c=3"})
        EXPECT_NE(std::string::npos, sent.find(c)) << sent;

    request.resetCookies();
    r = request.get(server().url("http", "/echo"));
    EXPECT_TRUE(r.cookies.empty());
    EXPECT_EQ(std::string::npos, r.body.find("Cookie:"));

    // Gives the first request a cookie again, so that the empty result below shows that requests
    // don't share theirs.
    request.get(server().url("http", "/cookies?a=1"));
    net::HttpRequest other;
    r = other.get(server().url("http", "/echo"));
    EXPECT_TRUE(r.cookies.empty());
    EXPECT_EQ(std::string::npos, r.body.find("Cookie:"));
}

// Records what the delegates see and answers as told.
class Observer
{
public:
    // Returns false to stop the transfer. The highest values are kept, since the total may be
    // reported as 0 until the length is known. A negative stopAt or throwAt switches that limit
    // off, and the throw is tested first.
    bool progress(double downloadTotal, double downloaded, double, double)
    {
        ++progressCalls;
        total = std::max(total, downloadTotal);
        received = std::max(received, downloaded);
        if (throwAt >= 0 && downloaded >= throwAt)
            throw std::runtime_error("thrown by the delegate");
        return stopAt < 0 || downloaded < stopAt;
    }

    // Once more than takeAll bytes have come in, it reports one byte fewer than it was given,
    // which means that the data was not taken. The bytes are appended even then.
    unsigned int receive(const char* data, unsigned int length)
    {
        body.append(data, length);
        return body.size() > takeAll ? length - 1 : length;
    }

    // The line is recorded before it is refused, so lines holds one more than takeLines
    // afterwards. A blank line has length 0, so for it both answers are the same.
    unsigned int header(const char* data, unsigned int length)
    {
        lines.emplace_back(data, length);
        return lines.size() > takeLines ? 0 : length;
    }

    int progressCalls = 0;
    double total = 0;
    double received = 0;
    double stopAt = -1;
    double throwAt = -1;
    std::string body;
    // No size exceeds SIZE_MAX, so by default nothing is refused.
    size_t takeAll = SIZE_MAX;
    std::vector<std::string> lines;
    size_t takeLines = SIZE_MAX;
};

TEST_F(HttpRequestTest, AProgressDelegateSeesTheTransferAndCanStopIt)
{
    const std::string slow = server().url("http", "/slow");
    Observer observer;
    // The route announces 1 << 24 bytes, far more than 4096, so the stop comes long before the
    // end.
    observer.stopAt = 4096;
    net::HttpRequest request;
    request.setProgressFunction(lang::MakeDelegate(&observer, &Observer::progress));
    EXPECT_EQ(curlText(CURLE_ABORTED_BY_CALLBACK), failureOf([&] { request.get(slow); }));
    EXPECT_EQ(double(1 << 24), observer.total);
    // The count is recorded before the delegate answers, so the call that stopped the transfer is
    // included.
    EXPECT_GE(observer.received, 4096.0);

    // Its own exceptions come out of the transfer as they are.
    Observer thrower;
    thrower.throwAt = 1024;
    request.setProgressFunction(lang::MakeDelegate(&thrower, &Observer::progress));
    // The exception has to cross libcurl's C code, which can't carry it, and still reach the
    // caller with its own type instead of as an aborted transfer.
    EXPECT_THROW(request.get(slow), std::runtime_error);

    // An empty delegate removes the one set before. The unchanged call count shows that the old
    // one is no longer called, and the 200 that the request still works after two broken
    // transfers.
    request.setProgressFunction(net::HttpRequest::ProgressFunction());
    const int calls = thrower.progressCalls;
    EXPECT_EQ(200, request.get(server().url("http", "/large?size=100000")).statusCode);
    EXPECT_EQ(calls, thrower.progressCalls);
}

TEST_F(HttpRequestTest, AReceiveDelegateTakesTheBodyOrEndsTheTransfer)
{
    const std::string url = server().url("https", "/large?size=500000");
    Observer observer;
    net::HttpRequest request;
    request.setReceiveFunction(lang::MakeDelegate(&observer, &Observer::receive));
    net::HttpResponse r = request.get(url);
    EXPECT_EQ(200, r.statusCode);
    // The delegate takes the body in place of the response, so the bytes are not collected twice.
    EXPECT_EQ("", r.body);
    EXPECT_TRUE(observer.body == pattern(500000));

    // A redirect's body is not handed on.
    observer.body.clear();
    // The delegate is still set from the transfer before, hence the clear above: receive only
    // appends.
    r = request.get(server().url("http", "/chain/2"));
    EXPECT_EQ("end of chain", observer.body);

    Observer shortTaker;
    // The body of 500000 bytes passes this mark midway, and the short count that follows becomes a
    // write error.
    shortTaker.takeAll = 100000;
    request.setReceiveFunction(lang::MakeDelegate(&shortTaker, &Observer::receive));
    EXPECT_EQ(curlText(CURLE_WRITE_ERROR), failureOf([&] { request.get(url); }));
}

TEST_F(HttpRequestTest, AWriteHeaderDelegateGetsLinesWithoutTheirEnds)
{
    Observer observer;
    net::HttpRequest request;
    request.setWriteHeaderFunction(lang::MakeDelegate(&observer, &Observer::header));
    const net::HttpResponse r = request.get(server().url("http", "/status/200"));
    EXPECT_EQ(200, r.statusCode);
    // With a header delegate set, the lines go to it alone and the response keeps none.
    EXPECT_TRUE(r.headers.empty());
    ASSERT_GE(observer.lines.size(), 3u);
    EXPECT_EQ(0u, observer.lines.front().rfind("HTTP/1.1 200 OK", 0));
    EXPECT_TRUE(contains(observer.lines, "Content-Length: 10"));
    // Unlike the headers of a response, the delegate's lines include the blank one that ends the
    // block, as an empty string.
    EXPECT_EQ("", observer.lines.back());
    for (const std::string& line : observer.lines)
        EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;

    Observer refuser;
    // The status line is taken and the second line refused, which is why two lines are recorded.
    refuser.takeLines = 1;
    request.setWriteHeaderFunction(lang::MakeDelegate(&refuser, &Observer::header));
    EXPECT_EQ(curlText(CURLE_WRITE_ERROR), failureOf([&] { request.get(server().url("http", "/status/200")); }));
    EXPECT_EQ(2u, refuser.lines.size());
}

TEST_F(HttpRequestTest, LinesEndedByABareLineFeedKeepAllTheirText)
{
    // "X-Short: a" would lose its last letter if two characters were cut from every line on the
    // assumption that it ends in CR and LF.
    const std::vector<std::string> expected = {"HTTP/1.1 200 OK", "Content-Length: 2", "X-Short: a",
                                               "Connection: close"};
    const std::string url = server().url("http", "/bare-lf");
    net::HttpRequest request;
    const net::HttpResponse r = request.get(url);
    EXPECT_EQ(200, r.statusCode);
    EXPECT_EQ("ok", r.body);
    EXPECT_EQ(expected, r.headers);

    Observer observer;
    request.setWriteHeaderFunction(lang::MakeDelegate(&observer, &Observer::header));
    request.get(url);
    std::vector<std::string> withBlank = expected;
    // The delegate also sees the blank line, which the response leaves out.
    withBlank.push_back("");
    EXPECT_EQ(withBlank, observer.lines);
}

TEST_F(HttpRequestTest, AStalledServerIsCutOffByTheTimeLimits)
{
    const std::string timedOut = curlText(CURLE_OPERATION_TIMEDOUT);
    {
        // Accepts and never answers.
        net::HttpRequest request;
        request.setTimeout(1000);
        EXPECT_EQ(timedOut, failureOf([&] { request.get(server().url("http", "/stall")); }));
        EXPECT_EQ(timedOut, failureOf([&] { request.get(server().url("https", "/stall")); }));
    }
    {
        // Stops in the middle of the body, well inside the total limit.
        net::HttpRequest::setDefaultLowSpeedTime(1);
        // Built while the default is 1 and used after it was set back, so the test relies on the
        // constructor taking the value over. Resetting at once keeps the short limit away from
        // later requests.
        net::HttpRequest request;
        net::HttpRequest::setDefaultLowSpeedTime(0);
        EXPECT_EQ(timedOut, failureOf([&] { request.get(server().url("http", "/stall-body")); }));
    }
    {
        // The limit covers the whole redirect chain.
        net::HttpRequest request;
        request.setTimeout(1000);
        // The redirect itself is answered at once; the stall comes in the second step, where the
        // same limit must still be running.
        EXPECT_EQ(timedOut, failureOf([&] { request.get(redirectTo("http", "/stall")); }));
    }
    EXPECT_EQ(60000, net::HttpRequest::defaultTimeout());
    // The default was last set to 0, which brings back 30 and does not switch the limit off.
    EXPECT_EQ(30, net::HttpRequest::defaultLowSpeedTime());
}

TEST_F(HttpRequestTest, CertificatesAreVerifiedAgainstTheCopiedBundle)
{
    const std::string refused = curlText(CURLE_PEER_FAILED_VERIFICATION);
    // outcome is the status code as text or the failure message. The server's own certificate has
    // to hold for both its address and "localhost".
    struct Case
    {
        std::string url;
        std::string outcome;
    } cases[] = {
        {server().url("https", "/status/200"), "200"},
        {server().url("https", "/status/200", "localhost"), "200"},
        // Signed by another CA.
        {server().url("rogue", "/status/200"), refused},
        // Our CA, but for another host name.
        {server().url("wronghost", "/status/200"), refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        net::HttpRequest request;
        std::string outcome;
        try {
            outcome = std::to_string(request.get(c.url).statusCode);
        } catch (const net::HttpRequestException& e) {
            outcome = e.what();
        }
        EXPECT_EQ(c.outcome, outcome);
    }
}

TEST_F(HttpRequestTest, OnlyTheBundleIsTrustedNotTheSystemCaFolder)
{
    // The second CA goes into the CA folder libcurl was built with, hashed as OpenSSL
    // looks certificates up there, in a mount namespace of this thread alone.
    std::string hash;
    ASSERT_EQ(0, testsupport::runCommand("openssl x509 -subject_hash -noout -in " + server().otherCaFile(), &hash));
    // The command's output ends in a line break, which would otherwise become part of the file
    // name below.
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    const std::string ca = testsupport::readText(server().otherCaFile());
    const std::string url = server().url("rogue", "/status/200");

    net::HttpRequest request;
    std::string outcome;
    std::string setup;
    // unshare acts on the calling thread, so a thread of its own keeps the new mount table away
    // from the rest of the process. The join comes before the strings are read, so they need no
    // lock.
    std::thread([&] {
        // The order matters: first a separate namespace, then private propagation for all mounts,
        // so that the tmpfs mounted last can't spread to the namespace outside.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/etc/ssl/certs", "tmpfs", 0, nullptr) != 0) {
            // Kept as text because GTEST_SKIP would only return from this lambda and not from the
            // test.
            setup = std::strerror(errno);
            return;
        }
        // OpenSSL finds a CA in a folder by the hash of its subject with a number appended,
        // starting at ".0".
        testsupport::writeText("/etc/ssl/certs/" + hash + ".0", ca);
        try {
            outcome = std::to_string(request.get(url).statusCode);
        } catch (const net::HttpRequestException& e) {
            outcome = e.what();
        }
    }).join();
    if (!setup.empty())
        GTEST_SKIP() << "no private mount namespace here: " << setup;
    // The CA that signed this server lies in the system folder now, so anything but a verification
    // failure would mean that the folder is consulted.
    EXPECT_EQ(curlText(CURLE_PEER_FAILED_VERIFICATION), outcome);
    // The real folder was never touched.
    EXPECT_NE(0, access(("/etc/ssl/certs/" + hash + ".0").c_str(), F_OK));
}

TEST_F(HttpRequestTest, SchemesOtherThanHttpAndHttpsAreRefusedBeforeAnyConnection)
{
    // A listening socket that nobody should connect to.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back for the
    // URLs.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), size));
    ASSERT_EQ(0, listen(listener, 8));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size));
    const std::string port = std::to_string(ntohs(address.sin_port));

    testsupport::TempDir dir;
    testsupport::writeText(dir.file("secret.txt"), "local file");
    // The upper-case scheme shows that letter case makes no difference. The last entry has no
    // scheme at all; libcurl would guess FTP from a host name that starts with "ftp.".
    const std::string urls[] = {
        "file://" + dir.file("secret.txt"),
        "FILE://" + dir.file("secret.txt"),
        "ftp://127.0.0.1:" + port + "/x",
        "dict://127.0.0.1:" + port + "/d:word",
        "gopher://127.0.0.1:" + port + "/x",
        "ftp.example.invalid:" + port + "/x",
    };
    // One request takes all the refused URLs, so the two transfers at the end also show that a
    // refusal leaves it usable.
    net::HttpRequest request;
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        std::string failure = failureOf([&] { request.get(url); });
        EXPECT_EQ("Unsupported URL scheme in " + url, failure);
        failure = failureOf([&] { request.post(url, "body"); });
        EXPECT_EQ("Unsupported URL scheme in " + url, failure);
    }
    // The kernel completes connections for a listening socket by itself, so an attempt would be
    // waiting here. The socket doesn't block: with an empty queue accept returns at once with
    // EAGAIN.
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_EQ(-1, accepted);
    EXPECT_EQ(EAGAIN, errno);
    if (accepted >= 0)
        close(accepted);
    close(listener);

    // The same request still serves both real schemes.
    EXPECT_EQ(200, request.get(server().url("http", "/status/200")).statusCode);
    EXPECT_EQ(200, request.get(server().url("https", "/status/200")).statusCode);
}

TEST_F(HttpRequestTest, LineBreaksInHeadersAndCookiesAreRefused)
{
    // Covers CR with LF, each of them alone, a break before the name is complete and one at the
    // very end with nothing after it.
    const std::string lines[] = {
        "X-A: a\r\nX-Injected: yes", "X-A: a\nX-Injected: yes", "X-A: a\rX-Injected: yes",
        "X-Injected: yes\r\nX-A: a", "X-A\r\nX-Injected: yes\r\nX-B: b", "X-A: a\r\n",
    };
    net::HttpRequest request;
    // Set before the refused lines, to show below that they leave the stored headers as they were.
    request.setHeader("X-Kept: 1");
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ("Malformed header " + line, failureOf([&] { request.setHeader(line); }));
    }
    for (const std::string cookie : {"a=1\r\nX-Injected: yes", "a=1; Path=/\nX-Injected: yes", "a\r=1"}) {
        SCOPED_TRACE(cookie);
        // A cookie is checked as the Set-Cookie header line it stands for, so the message names
        // that header.
        EXPECT_EQ("Malformed header Set-Cookie: " + cookie, failureOf([&] { request.addCookie(cookie); }));
    }
    // The refusals are only half the proof: the echoed lines show that no part of a refused header
    // or cookie was stored and sent.
    const net::HttpResponse r = request.get(server().url("http", "/echo"));
    const std::vector<std::string> received = echoedHeaders(r.body);
    EXPECT_TRUE(contains(received, "X-Kept: 1"));
    for (const std::string& line : received) {
        EXPECT_EQ(std::string::npos, line.find("X-Injected")) << line;
        EXPECT_NE(0u, line.rfind("X-A", 0)) << line;
        EXPECT_NE(0u, line.rfind("Cookie", 0)) << line;
    }
}

TEST_F(HttpRequestTest, TrailerFieldsFollowTheHeadersOfTheirResponse)
{
    // The checksum field arrives after the chunked body, so it comes last, behind "Connection:
    // close" from the header block. The chunk framing is not part of the body.
    const std::vector<std::string> expected = {"HTTP/1.1 200 OK",   "Transfer-Encoding: chunked", "X-Before: 1",
                                               "Trailer: X-Checksum", "Connection: close",         "X-Checksum: abc"};
    net::HttpRequest request;
    const net::HttpResponse r = request.get(server().url("http", "/trailer"));
    EXPECT_EQ(200, r.statusCode);
    EXPECT_EQ("hello world", r.body);
    EXPECT_EQ(expected, r.headers);
}

} // namespace

// A reply whose header block never ends is cut, whatever libcurl makes of it; a
// whole block with its body is the control.
TEST_F(HttpRequestTest, AReplyCutInsideItsHeaderBlockFails)
{
    const std::string partial = curlText(CURLE_PARTIAL_FILE);
    // The offsets count bytes of the reply. The status line with its CR and LF takes 17,
    // "Content-Length: 2" brings that to 36 and "X-A: 1" to 44; the blank line ends at 46 and the
    // body "ok" at 48. So 27 falls ten bytes into the second line.
    const struct
    {
        int at;
        const char* where;
    } cuts[] = {
        {17, "after the status line"},
        {27, "inside a header line"},
        {36, "after a whole header line"},
        {44, "before the blank line"},
        {45, "inside the blank line"},
        {46, "after the blank line, before the body"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const std::string url = server().url("http", "/cut-headers?at=" + std::to_string(cut.at));
        net::HttpRequest request;
        EXPECT_EQ(partial, failureOf([&] { request.get(url); }));
        // Done again with a header delegate, since the lines then take another path and the cut
        // must be noticed there too.
        Observer observer;
        request.setWriteHeaderFunction(lang::MakeDelegate(&observer, &Observer::header));
        EXPECT_EQ(partial, failureOf([&] { request.get(url); }));
    }
    net::HttpRequest request;
    // All 48 bytes, so the failures above are due to the cuts and not to the route.
    const net::HttpResponse whole = request.get(server().url("http", "/cut-headers?at=48"));
    EXPECT_EQ(200, whole.statusCode);
    EXPECT_EQ("ok", whole.body);
    EXPECT_EQ((std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: 2", "X-A: 1"}), whole.headers);
}

// A body is bounded by what the engine reads at most: past the limit the transfer fails
// as a write failure does, without waiting for the server to end it.
TEST_F(HttpRequestTest, ABodyPastTheLimitFailsTheTransfer)
{
    const size_t limit = net::HttpRequest::MAX_BODY_SIZE;
    net::HttpRequest request;
    // A body of exactly the limit is still accepted; the loop below asks for a single byte more.
    const net::HttpResponse whole =
        request.get(server().url("http", "/flood?close=1&size=" + std::to_string(limit)));
    EXPECT_EQ(200, whole.statusCode);
    EXPECT_EQ(limit, whole.body.size());
    for (const char* kind : {"http", "https"}) {
        SCOPED_TRACE(kind);
        net::HttpRequest flooded;
        // Without "close=1" the end of the transfer has to come from this side: it is cut off when
        // the byte past the limit arrives, with the same error as a receive delegate that refuses
        // data.
        EXPECT_EQ(curlText(CURLE_WRITE_ERROR),
                  failureOf([&] { flooded.get(server().url(kind, "/flood?size=" + std::to_string(limit + 1))); }));
    }
}
