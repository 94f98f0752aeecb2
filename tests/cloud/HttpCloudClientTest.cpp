/*
 * Checks how cirrel::HttpCloudClient deals with refused tokens, failing statuses and sends that
 * get no reply, using the fake cloud as the server. The identity numbers its tokens by login, so
 * the token found in the cloud's journal tells which login a send relied on. The first test queues
 * replies, then compares the journal, the login and fetch counts and the caller's request. The
 * other two expect a CloudServiceException with code -1 and an empty journal.
 */
#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/HttpClient.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/Identity.h"
#include "cloud/Request.h"
#include "lang/Ptr.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

namespace {

using testsupport::fakeCloud;
using Reply = testsupport::FakeCloud::Reply;

// Hands out "token-<n>" where n counts the logins; records what it was asked.
class CountingIdentity : public cirrel::Identity
{
public:
    // Storing the new tokens is what lets the base class's getAccessToken hand them out: a second
    // login replaces token-1 by token-2.
    void login() override
    {
        ++logins;
        updateTokens(cirrel::Tokens("token-" + std::to_string(logins), "r", 0));
    }
    std::string getAccessToken(AccessTokenRetrievalMode mode) override
    {
        // Counted before delegating, so a fetch that ends in an exception counts too.
        ++fetches;
        modes.push_back(mode);
        return Identity::getAccessToken(mode);
    }
    std::string getServerUrl() const override { return ""; }
    cirrel::ServiceConfiguration getServiceConfiguration(const std::string&) const override { return {}; }
    bool isServiceAvailable(const std::string&) const override { return false; }
    std::map<std::string, cirrel::ServiceConfiguration> getAllServiceConfigurations() const override { return {}; }

    int logins = 0;
    int fetches = 0;
    std::vector<AccessTokenRetrievalMode> modes;
};

using HttpCloudClientTest = testsupport::FakeCloudTest;

TEST_F(HttpCloudClientTest, RefusedTokensLogInOnceAndEveryFinalStatusButOkFails)
{
    // The logins column leaves out the login the test itself makes first. Code 0 with a null text
    // marks a row that must succeed. For {403, 403} the first refusal leads to a login and a
    // second send, and the second refusal is final: code 403 after one login.
    const struct
    {
        std::vector<int> replies;
        int logins;
        int code;
        const char* text;
    } cases[] = {
        {{200}, 0, 0, nullptr},
        {{401, 200}, 1, 0, nullptr},
        {{403, 200}, 1, 0, nullptr},
        {{403, 403}, 1, 403, "403 Forbidden"},
        {{401, 500}, 1, 500, "500 Internal Server Error"},
        {{404}, 0, 404, "404 Not Found"},
        {{204}, 0, 204, "204 No Content"},
        {{299}, 0, 299, "Unidentified HttpStatusCode"},
    };
    for (const bool post : {false, true})
        for (const auto& c : cases) {
            fakeCloud().reset();
            const std::string method = post ? "POST" : "GET";
            for (int status : c.replies)
                fakeCloud().queue({method, "/svc/thing", status, {}, "body " + std::to_string(status)});
            lang::Ptr<CountingIdentity> identity(new CountingIdentity);
            identity->login();
            cirrel::Request request(fakeCloud().url("/svc/thing"));
            request << "X-Own: 1";
            const std::set<std::string> before = request.getHeaders();
            const std::string url = request.getUrl();
            cirrel::HttpCloudClient client;
            const auto mode = cirrel::Identity::DEVICE_TOKEN_FALLBACK;
            try {
                const net::HttpResponse r = post ? client.post(*identity, request, mode) : client.get(*identity, request, mode);
                // A row that must succeed has code 0, so this check holds there and its null text
                // is not streamed.
                EXPECT_EQ(0, c.code) << "no failure for " << c.text;
                EXPECT_EQ(200, r.statusCode);
                EXPECT_EQ("body 200", r.body);
            } catch (const cirrel::CloudServiceException& e) {
                EXPECT_EQ(c.code, e.code);
                EXPECT_STREQ(c.text, e.what());
            }
            // The added one is the test's own login: {401, 200} gives two logins and two fetches,
            // one fetch per send.
            EXPECT_EQ(c.logins + 1, identity->logins);
            EXPECT_EQ(static_cast<int>(c.replies.size()), identity->fetches);
            for (auto m : identity->modes)
                EXPECT_EQ(mode, m);
            // The token header must not stay behind in the caller's request, or sending it again
            // would carry an old token.
            EXPECT_EQ(before, request.getHeaders());
            EXPECT_EQ(url, request.getUrl());

            const auto journal = fakeCloud().journal();
            ASSERT_EQ(c.replies.size(), journal.size());
            for (size_t i = 0; i < journal.size(); ++i) {
                EXPECT_EQ(method, journal[i].method);
                EXPECT_EQ("1", journal[i].header("X-Own"));
                // One token line per send, the one current at that send.
                size_t lines = 0;
                for (const std::string& line : journal[i].headers)
                    lines += line.rfind("X-Access-Token:", 0) == 0;
                EXPECT_EQ(1u, lines);
                EXPECT_EQ("token-" + std::to_string(i + 1), journal[i].header("X-Access-Token"));
            }
        }
}

TEST_F(HttpCloudClientTest, DeleteAndTransportFailuresPassThroughWithCodeMinusOne)
{
    lang::Ptr<CountingIdentity> identity(new CountingIdentity);
    identity->login();
    cirrel::HttpCloudClient client(*cirrel::Cloud::getClientInstance());
    try {
        client.del(*identity, cirrel::Request(fakeCloud().url("/svc/thing")), cirrel::Identity::OWN_TOKEN);
        ADD_FAILURE() << "del returned";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
    }
    try {
        client.get(*identity, cirrel::Request("http://127.0.0.1:1/plain"), cirrel::Identity::OWN_TOKEN);
        ADD_FAILURE() << "get returned";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
    }
    // Neither failure may be treated as a refused token, so the count stays at the test's own
    // login.
    EXPECT_EQ(1, identity->logins);
    EXPECT_TRUE(fakeCloud().journal().empty());
}

TEST_F(HttpCloudClientTest, NoRequestGoesOutWhenTheTokenCannotBeHad)
{
    // Its login gives no token.
    class Tokenless : public CountingIdentity
    {
    public:
        // Leaves out updateTokens, so the identity still has no token after a login.
        void login() override { ++logins; }
    };
    lang::Ptr<Tokenless> identity(new Tokenless);
    try {
        cirrel::HttpCloudClient().post(*identity, cirrel::Request(fakeCloud().url("/svc/thing")),
                                       cirrel::Identity::OWN_TOKEN);
        ADD_FAILURE() << "post returned";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
    }
    // The test never logs in itself, so this one login was set off by the post, which then gave
    // up.
    EXPECT_EQ(1, identity->logins);
    EXPECT_TRUE(fakeCloud().journal().empty());
}

} // namespace
