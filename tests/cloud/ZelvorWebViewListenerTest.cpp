#include "cloud/ZelvorWebViewListener.h"
#include "lang/Ptr.h"
#include "pf/WebView.h"

#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Listener = cirrel::ZelvorWebViewListener;
using Data = std::map<std::string, std::string>;

// Carries a query on purpose: a load of the same host and path without it, in other letter case or
// with the port 443 written out, still counts as the front page.
const char* const FRONT = "https://front.example/profile?accessToken=t";

class ZelvorWebViewListenerTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        testjvm::JvmTest::SetUp();
        testwebview::reset();
    }
    void TearDown() override
    {
        testwebview::reset();
        testjvm::JvmTest::TearDown();
    }
};

Data userData(const Listener& listener)
{
    // Reads the same five keys that tokens() fills, so that the two maps can be compared whole. A
    // value that was not set reads as an empty string.
    Data data;
    for (const char* key : {"refreshToken", "accessToken", "expiresIn", "profile", "isLoggedOut"})
        data[key] = listener.getUserData(key);
    return data;
}

// Mind the order: the refresh token comes before the access token, unlike in the JSON below. An
// empty argument means the value must not be set.
Data tokens(const char* refresh, const char* access, const char* expires, const char* profile, const char* loggedOut)
{
    return {{"refreshToken", refresh}, {"accessToken", access}, {"expiresIn", expires}, {"profile", profile},
            {"isLoggedOut", loggedOut}};
}

// One page event as the stand-in delivers it ("load", "fail", "msg"), or the owner's next load ("front").
struct Event
{
    const char* kind;
    const char* text;
};

TEST_F(ZelvorWebViewListenerTest, PageEventsAndMessagesFromJavaThreads)
{
    // The profile's keys stand in the order b, a, but the listener hands them out as a, b: it
    // writes the parsed object anew instead of keeping the page's text.
    const char* const merge =
        R"({"command":"merge","data":{"token":{"accessToken":"a1","refreshToken":"r1","expiresIn":"3600"},)"
        R"("profile":{"b":[1],"a":"x"}}})";
    // Has no profile, so that a close after a merge shows that the new data replaces the old
    // whole: the profile reads empty afterwards. Its false must come out as "false", distinct from
    // the empty string of a missing flag.
    const char* const close = R"({"command":"close","data":{"token":{"accessToken":"a2","refreshToken":"r2","expiresIn":"60"},"isLoggedOut":false}})";
    // A ready message that comes before the load is remembered and takes effect with it, while a
    // failed load wins over it. Values of the wrong type, such as a number for expiresIn or a
    // string for profile, read as empty without stopping the close. Messages that are malformed or
    // hold an unknown command leave the status as it was.
    const struct
    {
        const char* front;
        std::vector<Event> events;
        Listener::Status status;
        Data data;
    } cases[] = {
        {FRONT, {{"msg", R"({"command":"ready"})"}, {"load", FRONT}}, Listener::READY, {}},
        {FRONT, {{"load", "https://FRONT.example:443/profile"}, {"msg", R"({"command":"ready"})"}}, Listener::READY, {}},
        {FRONT, {{"msg", R"({"command":"ready"})"}, {"fail", FRONT}}, Listener::PAGE_FAILED, {}},
        {FRONT, {{"load", FRONT}, {"msg", R"({"command":"close","data":{"isLoggedOut":true}})"}}, Listener::CLOSED,
         tokens("", "", "", "", "true")},
        {FRONT, {{"load", FRONT}, {"msg", merge}}, Listener::MERGE, tokens("r1", "a1", "3600", R"({"a":"x","b":[1]})", "")},
        {FRONT, {{"load", FRONT}, {"msg", merge}, {"msg", close}}, Listener::CLOSED, tokens("r2", "a2", "60", "", "false")},
        {FRONT, {{"load", FRONT}, {"msg", R"({"command":"close","data":{"token":{"expiresIn":60},"profile":"p"}})"}},
         Listener::CLOSED, tokens("", "", "", "", "")},
        {FRONT, {{"load", FRONT}, {"msg", R"({"command":7})"}, {"msg", R"({"data":{}})"}, {"msg", "{ready"},
                 {"msg", R"({"command":"open"})"}, {"msg", "[1]"}},
         Listener::PAGE_LOADED, {}},
        // Until the front's page has loaded, the page in the view is the one before it.
        {FRONT, {{"msg", R"({"command":"ready"})"}, {"msg", close}}, Listener::NONE, {}},
        {FRONT, {{"load", FRONT}, {"front", FRONT}, {"msg", close}}, Listener::PAGE_LOADED, {}},
        {FRONT, {{"load", FRONT}, {"front", FRONT}, {"msg", R"({"command":"ready"})"}, {"load", "https://evil.example/"}},
         Listener::PAGE_LOADED, {}},
        {FRONT, {{"msg", R"({"command":"ready"})"}, {"load", "https://evil.example/"}, {"load", FRONT}}, Listener::READY, {}},
        {FRONT, {{"load", FRONT}, {"front", FRONT}, {"load", FRONT}, {"msg", close}}, Listener::CLOSED,
         tokens("r2", "a2", "60", "", "false")},
        // A redirect to another site silences the page until the front loads again.
        {FRONT, {{"load", "https://evil.example/profile"}, {"msg", close}, {"msg", R"({"command":"ready"})"}},
         Listener::PAGE_LOADED, {}},
        {FRONT, {{"load", "http://front.example/profile"}, {"msg", close}}, Listener::PAGE_LOADED, {}},
        {FRONT, {{"load", "https://evil.example/"}, {"load", FRONT}, {"msg", close}}, Listener::CLOSED,
         tokens("r2", "a2", "60", "", "false")},
        // Without a front page nothing is trusted.
        {"", {{"msg", R"({"command":"ready"})"}, {"msg", close}}, Listener::NONE, {}},
    };
    for (const auto& c : cases) {
        lang::Ptr<Listener> listener(new Listener);
        lang::Ptr<pf::WebView> view(new pf::WebView(0, 0, 10, 10, true));
        view->setListener(listener.ptr());
        const java::LocalRef wrapper = testwebview::latestWrapper();
        listener->setFrontUrl(c.front);
        std::string trace;
        for (const Event& e : c.events) {
            // A std::string, so that the comparisons below look at the text and not at the
            // pointers.
            const std::string kind = e.kind;
            if (kind == "msg")
                testwebview::fireCallNative(wrapper, e.text);
            else if (kind == "front")
                listener->setFrontUrl(e.text);
            else
                testwebview::firePageLoaded(wrapper, kind == "load", e.text);
            trace += kind + " " + e.text + "; ";
        }
        EXPECT_EQ(c.status, listener->getStatus()) << trace;
        // An empty map in the table stands for five empty values, since userData() returns all
        // five keys in any case.
        const Data expected = c.data.empty() ? tokens("", "", "", "", "") : c.data;
        EXPECT_EQ(expected, userData(*listener)) << trace;
        EXPECT_EQ("", listener->getUserData("other"));
        // Lets the view go while the wrapper is still referenced. Without this the wrapper,
        // declared later, would be released first.
        view = nullptr;
    }
}

TEST_F(ZelvorWebViewListenerTest, LinksStayInTheViewUnlessTheyAskForANewWindow)
{
    lang::Ptr<Listener> listener(new Listener);
    lang::Ptr<pf::WebView> view(new pf::WebView(0, 0, 10, 10, true));
    view->setListener(listener.ptr());
    const java::LocalRef wrapper = testwebview::latestWrapper();
    listener->setFrontUrl(FRONT);
    const struct
    {
        const char* url;
        int verdict;
    } cases[] = {
        {"https://front.example/stats", 1},
        {"", 1},
        // A third-party login page runs in the view; its messages do not count (see above).
        {"https://login.provider.example/oauth?client=x", 1},
        {"http://front.example/stats", 1},
        {"https://front.example/terms?newWindow=1", 2},
        {"https://elsewhere.example/newWindow/terms", 2},
        {"HTTP://elsewhere.example/?newWindow", 2},
        // The external browser takes web pages only: other schemes would go to whichever app claims them.
        {"intent://scan/#Intent;scheme=zxing;S.newWindow=1;end", 0},
        {"market://details?id=newWindow", 0},
        {"javascript:open('newWindow')", 0},
        {"file:///sdcard/newWindow.html", 0},
        {"newWindow", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.verdict, testwebview::fireLinkClicked(wrapper, c.url)) << c.url;
    // Called directly, the method looks for the marker alone, in exact case and without asking for
    // a scheme: "xnewWindowy" passes here, though a bare "newWindow" is refused as a clicked link.
    EXPECT_FALSE(listener->loadUrlIntoExternalBrowser(""));
    EXPECT_FALSE(listener->loadUrlIntoExternalBrowser("https://x.example/newwindow"));
    EXPECT_TRUE(listener->loadUrlIntoExternalBrowser("xnewWindowy"));
}

} // namespace
