/*
 * Tests the HTTP client behind the cloud SDK at two depths. With a RecordingProxy installed, calls
 * end in a vector and nothing is sent; with the default network, real requests reach the fake
 * cloud and are read back from its journal. Every test works on the one global client, so a proxy
 * or timeout set in one would carry over to the next unless TearDown put it back. Failures must
 * surface as CloudServiceException with code -1, whereas HTTP error statuses are ordinary results.
 */
#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/CompressGzip.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpClient.h"
#include "cloud/NetworkAccessProxy.h"
#include "cloud/ProtoBufBody.h"
#include "cloud/Request.h"

#include "net/HttpRequest.h"
#include "support/cloud/FakeCloud.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>

namespace {

using testsupport::fakeCloud;
using Reply = testsupport::FakeCloud::Reply;
using Lines = std::set<std::string>;

cirrel::HttpClient& client()
{
    return *cirrel::Cloud::getClientInstance();
}

struct Call
{
    std::string method;
    std::string url;
    std::string body;
    Lines headers;
    int timeout = 0;
};

// Records what the client hands down; answers 299 with "recorded".
class RecordingProxy : public cirrel::NetworkAccessProxy
{
public:
    // Holds the vector by reference, so the vector must outlive the proxy. The client deletes the
    // proxy, and the optional flag lets a test see when.
    RecordingProxy(std::vector<Call>& calls, bool* deleted = nullptr) : m_calls(calls), m_deleted(deleted) {}
    ~RecordingProxy() override
    {
        if (m_deleted)
            *m_deleted = true;
    }

    net::HttpResponse get(const std::string& url, const Lines& headers, int timeoutMs) override
    {
        m_calls.push_back({"GET", url, "", headers, timeoutMs});
        return answer();
    }
    net::HttpResponse post(const std::string& url, const std::string& body, const Lines& headers,
                           int timeoutMs) override
    {
        m_calls.push_back({"POST", url, body, headers, timeoutMs});
        return answer();
    }

private:
    // A status the tests queue nowhere else, so it shows that the answer came from this proxy.
    static net::HttpResponse answer()
    {
        net::HttpResponse r;
        r.statusCode = 299;
        r.body = "recorded";
        return r;
    }

    std::vector<Call>& m_calls;
    bool* m_deleted;
};

// Each test starts and ends with the default network under the global client.
class HttpClientTest : public testsupport::FakeCloudTest
{
protected:
    void TearDown() override
    {
        // Makes the client delete a proxy the test left behind. That proxy refers to the calls
        // vector of this fixture, so it has to go before the fixture does.
        client().setNetworkAccessProxy(nullptr);
        // Undoes the short limit of the held-request test, which applies to the whole process.
        net::HttpRequest::setDefaultTimeout(0);
        testsupport::FakeCloudTest::TearDown();
    }

    // The CloudServiceException -1 that call throws; its text.
    static std::string failure(const std::function<void()>& call)
    {
        // Checks the code here so that callers compare only the text. Other exception types pass
        // through and fail the test.
        try {
            call();
        } catch (const cirrel::CloudServiceException& e) {
            EXPECT_EQ(-1, e.code) << e.what();
            return e.what();
        }
        ADD_FAILURE() << "no CloudServiceException";
        return "";
    }

    std::vector<Call> calls;
};

// Runs before anything in this binary sets the SDK timeout: ctest runs each test
// in a process of its own.
TEST_F(HttpClientTest, ConnectTimeoutIsTheRequestsOwnElseTheSettingElseNone)
{
    // The unset state cannot be brought back with setRequestTimeout, since passing 0 stores 30000.
    // This test therefore has to see it before any other code sets a value.
    ASSERT_EQ(0, cirrel::Cloud::requestTimeout()) << "the SDK timeout was set before this test";
    client().setNetworkAccessProxy(new RecordingProxy(calls));
    // Sends one GET and one POST, which must pass down the same timeout. The proxy has then
    // recorded at least two calls, so the index size() - 2 is valid.
    auto timeoutOf = [&](int own) {
        cirrel::Request r("https://cloud.test/t");
        r.setConnectionTimeout(own);
        client().get(r);
        client().post(r);
        EXPECT_EQ(calls[calls.size() - 2].timeout, calls.back().timeout);
        return calls.back().timeout;
    };
    EXPECT_EQ(0, timeoutOf(0));
    EXPECT_EQ(5000, timeoutOf(5000));
    // Only 0 means that the request has no timeout of its own; a negative value is handed down
    // unchanged.
    EXPECT_EQ(-5, timeoutOf(-5));

    // Settings of zero or below are replaced by 30000, while 1 is already kept as it is. The
    // setter returns the value it stored.
    const struct
    {
        int set;
        int stored;
    } settings[] = {{0, 30000}, {-5, 30000}, {1, 1}, {1234, 1234}};
    for (const auto& s : settings) {
        EXPECT_EQ(s.stored, cirrel::Cloud::setRequestTimeout(s.set));
        EXPECT_EQ(s.stored, cirrel::Cloud::requestTimeout());
        EXPECT_EQ(s.stored, timeoutOf(0));
        EXPECT_EQ(5000, timeoutOf(5000));
        EXPECT_EQ(-5, timeoutOf(-5));
    }
}

TEST_F(HttpClientTest, HandsTheRequestToTheProxyAndItsAnswerBack)
{
    client().setNetworkAccessProxy(new RecordingProxy(calls));
    cirrel::Request r("https://cloud.test/state");
    // The operator sorts by type: a pair becomes a query parameter, a string a header line, and a
    // body object the POST body.
    r << std::make_pair(std::string("q"), std::string("1 2")) << "X-A: 1";
    cirrel::FormData form;
    form.append("key", "v");
    r << cirrel::FormDataBody(form);

    const net::HttpResponse got = client().get(r);
    EXPECT_EQ(299, got.statusCode);
    EXPECT_EQ("recorded", got.body);
    client().post(r);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("GET", calls[0].method);
    EXPECT_EQ("", calls[0].body);
    EXPECT_EQ("POST", calls[1].method);
    EXPECT_EQ("key=v", calls[1].body);
    // Both methods get the same escaped URL, with the space as %20. The header set must match
    // exactly, so the form body adds no line of its own at this level.
    for (const Call& c : calls) {
        EXPECT_EQ("https://cloud.test/state?q=1%202", c.url);
        EXPECT_EQ(Lines{"X-A: 1"}, c.headers);
    }
}

TEST_F(HttpClientTest, ProxyIsReplacedKeptOrRenewedAndDeletedByTheClient)
{
    bool firstDeleted = false, secondDeleted = false;
    auto* first = new RecordingProxy(calls, &firstDeleted);
    client().setNetworkAccessProxy(first);
    // Setting the same proxy again must not delete it. The get below would otherwise run on a dead
    // object.
    client().setNetworkAccessProxy(first);
    EXPECT_FALSE(firstDeleted);
    client().get(cirrel::Request("https://cloud.test/a"));
    EXPECT_EQ(1u, calls.size());

    // The client owns the proxy it was given and deletes the old one as soon as another takes its
    // place.
    client().setNetworkAccessProxy(new RecordingProxy(calls, &secondDeleted));
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    client().get(cirrel::Request("https://cloud.test/b"));
    ASSERT_EQ(2u, calls.size());

    // Null brings back the real network: the fake cloud sees the request.
    client().setNetworkAccessProxy(nullptr);
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(404, client().get(cirrel::Request(fakeCloud().url("/c"))).statusCode);
    // The removed proxy saw nothing of the last request; the 404 came from the fake cloud.
    EXPECT_EQ(2u, calls.size());
    ASSERT_EQ(1u, fakeCloud().journal().size());
}

TEST_F(HttpClientTest, DeleteAndPlainUrlsFailBeforeAnythingIsSent)
{
    client().setNetworkAccessProxy(new RecordingProxy(calls));
    // DELETE is refused before the scheme is looked at, so its text is the same for https and
    // http. For GET and POST, any scheme other than https fails, and so does a URL without one.
    const struct
    {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[] { client().del(cirrel::Request("https://cloud.test/x")); },
         "Standard exception: DELETE request not supported yet"},
        {[] { client().del(cirrel::Request("http://cloud.test/x")); },
         "Standard exception: DELETE request not supported yet"},
        {[] { client().get(cirrel::Request("http://cloud.test/x")); },
         "Standard exception: Cloud requests go only to https URLs"},
        {[] { client().post(cirrel::Request("HTTP://cloud.test/x")); },
         "Standard exception: Cloud requests go only to https URLs"},
        {[] { client().post(cirrel::Request("ftp://cloud.test/x")); },
         "Standard exception: Cloud requests go only to https URLs"},
        {[] { client().get(cirrel::Request("cloud.test/x")); },
         "Standard exception: Cloud requests go only to https URLs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, failure(c.call));
    // None of the refused calls reached the proxy, so the checks run before anything is handed
    // down.
    EXPECT_TRUE(calls.empty());
    // The scheme is matched in any case.
    client().get(cirrel::Request("HTTPS://cloud.test/x"));
    EXPECT_EQ(1u, calls.size());
}

TEST_F(HttpClientTest, GetAndPostReachTheCloudAsBuilt)
{
    fakeCloud().queue({"GET", "/identity/2.0/config", 200, {"X-Reply: yes"}, "{\"ok\":true}"});
    cirrel::Request get(fakeCloud().url("/identity/2.0/config"));
    // The name b is added twice with a in between, to show that parameters keep their order and
    // duplicates and that an empty value is still sent as "a=".
    get << std::make_pair(std::string("b"), std::string("2 & 3")) << std::make_pair(std::string("a"), std::string(""))
        << std::make_pair(std::string("b"), std::string("\xC3\xA9")) << "X-Access-Token: t0ken" << "X-Other: 1";
    const net::HttpResponse answer = client().get(get);
    EXPECT_EQ(200, answer.statusCode);
    EXPECT_EQ("{\"ok\":true}", answer.body);
    EXPECT_THAT(answer.headers, testing::Contains("X-Reply: yes"));

    cirrel::FormData form;
    form.append("clientId", "Catapax");
    form.append("note", "a+b");
    cirrel::Request post(fakeCloud().url("/nowhere/state"));
    post << std::make_pair(std::string("force"), std::string("1")) << cirrel::FormDataBody(form);
    EXPECT_EQ(404, client().post(post).statusCode);

    // The length is needed because the second byte is zero and would end the literal after one
    // byte.
    const std::string proto("\x08\x00\x12\x03gz\xFF", 7);
    const cirrel::ProtoBufBody protoBody(proto);
    cirrel::Request upload(fakeCloud().url("/collector/events"));
    upload << cirrel::CompressGzip(protoBody);
    client().post(upload);

    const auto journal = fakeCloud().journal();
    ASSERT_EQ(3u, journal.size());
    const auto& g = journal[0];
    EXPECT_EQ("GET", g.method);
    // Escaping works byte by byte: a space becomes %20, '&' becomes %26, and the two UTF-8 bytes
    // C3 A9 become %C3%A9. The fake's decoded query must give back the original values.
    EXPECT_EQ("/identity/2.0/config?b=2%20%26%203&a=&b=%C3%A9", g.target);
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ((std::vector<Pair>{{"b", "2 & 3"}, {"a", ""}, {"b", "\xC3\xA9"}}), g.query);
    EXPECT_EQ("t0ken", g.header("X-Access-Token"));
    EXPECT_EQ("1", g.header("X-Other"));
    EXPECT_EQ("", g.body);

    const auto& p = journal[1];
    EXPECT_EQ("POST", p.method);
    EXPECT_EQ("/nowhere/state?force=1", p.target);
    EXPECT_EQ("clientId=Catapax&note=a%2Bb", p.body);
    EXPECT_EQ("application/x-www-form-urlencoded", p.header("Content-Type"));
    EXPECT_EQ(404, p.status);

    const auto& u = journal[2];
    // Compared with the bytes before compression, not with gzip output.
    EXPECT_EQ(proto, u.body);
    EXPECT_EQ("gzip", u.header("Content-Encoding"));
    EXPECT_EQ("application/protobuf", u.header("Content-Type"));
    // Looking up a header by name would not reveal a repeated line. The loop adds one for each
    // line starting with either name, so 2 means that each was sent once.
    int contentLines = 0;
    for (const std::string& line : u.headers)
        contentLines += line.rfind("Content-Type:", 0) == 0 || line.rfind("Content-Encoding:", 0) == 0;
    EXPECT_EQ(2, contentLines);
}

TEST_F(HttpClientTest, ErrorStatusesAreResults)
{
    fakeCloud().queue({"POST", "/push/register", 500, {}, "broken"});
    // The client returns a 500 like any other response, body included. Callers have to check
    // statusCode themselves, as no exception reports it.
    const net::HttpResponse failed = client().post(cirrel::Request(fakeCloud().url("/push/register")));
    EXPECT_EQ(500, failed.statusCode);
    EXPECT_EQ("broken", failed.body);
    EXPECT_EQ(404, client().get(cirrel::Request(fakeCloud().url("/nowhere"))).statusCode);
    EXPECT_EQ(2u, fakeCloud().journal().size());
}

// A loopback port with nothing listening on it.
int closedPort()
{
    // The address is zeroed, so bind sees port 0 and the system picks a free port. getsockname
    // reads that port back, and closing without listen leaves nothing to accept a connection
    // there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    // The port is stored in network byte order and has to be converted before it goes into a URL.
    return ntohs(a.sin_port);
}

TEST_F(HttpClientTest, TransportFailuresBecomeCodeMinusOne)
{
    cirrel::Request malformed(fakeCloud().url("/x"));
    // A header line without a colon is refused on the client side, before a connection matters.
    malformed << "NoColonHere";
    EXPECT_EQ("HTTP Exception: Malformed header NoColonHere", failure([&] { client().get(malformed); }));

    // Uses https so that the request passes the scheme check and fails only when connecting.
    const std::string refused = "https://127.0.0.1:" + std::to_string(closedPort()) + "/x";
    EXPECT_THAT(failure([&] { client().get(cirrel::Request(refused)); }),
                testing::StartsWith("HTTP Exception: Couldn't connect to server"));

    // TLS verification stays on: a certificate of another CA is refused.
    EXPECT_THAT(failure([] { client().post(cirrel::Request(fakeCloud().otherCaUrl("/x"))); }),
                testing::AnyOf(testing::StartsWith("HTTP Exception: SSL peer certificate"),
                               testing::StartsWith("HTTP Exception: SSL certificate problem")));

    // Nothing came through to the trusted port but the malformed request's: it failed before sending.
    EXPECT_TRUE(fakeCloud().journal().empty());
}

TEST_F(HttpClientTest, AHeldRequestEndsAtTheTransferLimit)
{
    fakeCloud().queue({"GET", "/held", 200, {}, "late", true});
    // Limits the whole transfer, not just the connecting: the fake accepts the request and then
    // never answers, so a connect timeout would not end it.
    net::HttpRequest::setDefaultTimeout(300);
    EXPECT_EQ("HTTP Exception: Timeout was reached", failure([] { client().get(cirrel::Request(fakeCloud().url("/held"))); }));
    const auto journal = fakeCloud().journal();
    ASSERT_EQ(1u, journal.size());
    // The client has given up, but the fake still holds the request. Releasing it below keeps it
    // from lingering into later tests.
    EXPECT_EQ("held", journal[0].state);
    EXPECT_EQ(1, fakeCloud().release("GET", "/held"));
}

} // namespace
