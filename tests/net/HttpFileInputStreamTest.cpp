/*
 * Tests the stream that fetches a URL when constructed and then serves the body like a file.
 * Construction either succeeds with a 200 or throws HttpRequestException, so the failure tests
 * need only the constructor. Reading, skipping and seeking are checked on a short body of known
 * text.
 */
#include "NetEnvironment.h"

#include "io/InputStream.h"
#include "net/HttpFileInputStream.h"
#include "net/HttpRequest.h"
#include "net/HttpRequestException.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using nettest::server;

class HttpFileInputStreamTest : public nettest::NetTest
{
};

TEST_F(HttpFileInputStreamTest, ServesTheBodyOfA200)
{
    // This route redirects before it answers, yet toString() gives the URL that was asked for. The
    // body is "end of chain", 12 bytes.
    const std::string url = server().url("https", "/chain/2");
    net::HttpFileInputStream in(url);
    EXPECT_EQ(url, in.toString());
    EXPECT_EQ(12, in.available());
    // Skipping "end " leaves 8 bytes, so the read below returns 8 although its buffer has room for
    // 32, and the next one returns 0.
    EXPECT_EQ(4, in.skip(4));
    char buf[32];
    ASSERT_EQ(8, in.read(buf, sizeof buf));
    EXPECT_EQ("of chain", std::string(buf, 8));
    EXPECT_EQ(0, in.read(buf, sizeof buf));
    // Five bytes before the end is where "chain" starts; seeking works even after the end was
    // reached.
    EXPECT_TRUE(in.seek(-5, io::InputStream::SEEK_FROM_END));
    EXPECT_EQ("chain", io::toString(in));
}

TEST_F(HttpFileInputStreamTest, UsesTheCallersRequest)
{
    net::HttpRequest request;
    request.setHeader("X-Level: 7");
    net::HttpFileInputStream in(server().url("http", "/echo"), request);
    EXPECT_NE(std::string::npos, io::toString(in).find("\nX-Level: 7\n"));
}

TEST_F(HttpFileInputStreamTest, AnythingButA200Fails)
{
    struct Case
    {
        std::string url;
        std::string message;
    } cases[] = {
        {server().url("http", "/missing"),
         "Creating HttpFileInputStream failed with status: 404 URL: " + server().url("http", "/missing")},
        {server().url("http", "/status/201"),
         "Creating HttpFileInputStream failed with status: 201 URL: " + server().url("http", "/status/201")},
        {server().url("rogue", "/status/200"), curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)},
        // A 200 whose header block was cut is no empty file.
        {server().url("http", "/cut-headers?at=27"), curl_easy_strerror(CURLE_PARTIAL_FILE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            net::HttpFileInputStream in(c.url);
            ADD_FAILURE() << "no failure";
        } catch (const net::HttpRequestException& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
}

TEST_F(HttpFileInputStreamTest, AStalledServerEndsWithTheDefaultTimeLimit)
{
    // The constructor used here takes no request, so the limit can only come from the default.
    // That is static and outlives the test, hence the call at the end that sets it to 0.
    net::HttpRequest::setDefaultTimeout(1000);
    try {
        net::HttpFileInputStream in(server().url("http", "/stall"));
        ADD_FAILURE() << "no failure";
    } catch (const net::HttpRequestException& e) {
        EXPECT_STREQ(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), e.what());
    }
    net::HttpRequest::setDefaultTimeout(0);
}

} // namespace
