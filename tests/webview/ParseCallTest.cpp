/*
 * Covers two static parts of WebViewLuaListener with tables of inputs. parseCall splits a call
 * text into a function name, its arguments and one flag per argument; getOrigin reduces a URL to
 * scheme, host and port, which isOriginAllowed then looks up in the configured list. An empty
 * origin stands for a refused URL and must never be allowed.
 */
#include "pf/WebViewLuaListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pf::WebViewLuaListener;

// numbers runs parallel to arguments. True means that the argument had no opening quote, not that
// it is numeric: x' gives true.
struct CallCase
{
    const char* text;
    bool valid;
    const char* name;
    std::vector<std::string> arguments;
    std::vector<bool> numbers;
};

TEST(ParseCall, CallTexts)
{
    // Commas split even inside quotes, so 'a,b' becomes a quoted "a" and an unquoted "b". Blanks
    // around arguments are dropped, but those in the name stay. The first closing parenthesis must
    // end the text.
    const CallCase cases[] = {
        {"f()", true, "f", {}, {}},
        {"f( )", true, "f", {""}, {true}},
        {"f(,)", true, "f", {"", ""}, {true, true}},
        {"f(3)", true, "f", {"3"}, {true}},
        {"f('a b' , 2)", true, "f", {"a b", "2"}, {false, true}},
        {"f(\"a b\")", true, "f", {"a b"}, {false}},
        {"f('x\")", true, "f", {"x"}, {false}},
        {"f(x')", true, "f", {"x"}, {true}},
        {"f('a,b')", true, "f", {"a", "b"}, {false, true}},
        {"f(')", true, "f", {""}, {false}},
        {"f(\t'' ,\n1 )", true, "f", {"", "1"}, {false, true}},
        {" f(1)", true, " f", {"1"}, {true}},
        {"a.b(1)", true, "a.b", {"1"}, {true}},
        {"f(1)x", false, "", {}, {}},
        {"f(1) ", false, "", {}, {}},
        {"f(a)b)", false, "", {}, {}},
        {"f(1", false, "", {}, {}},
        {"(1)", false, "", {}, {}},
        {"f", false, "", {}, {}},
        {"f)(", false, "", {}, {}},
        {"", false, "", {}, {}},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.text);
        const WebViewLuaListener::CallDescription d = WebViewLuaListener::parseCall(c.text);
        EXPECT_EQ(c.valid, d.valid);
        // For a refused text only the valid flag is checked.
        if (!c.valid)
            continue;
        EXPECT_EQ(c.name, d.functionName);
        EXPECT_EQ(c.arguments, d.arguments);
        EXPECT_EQ(c.numbers, d.numberFlags);
    }
}

// The origin decides whether a page may call Lua, so URLs that only look like an
// allowed page must not give its origin.
TEST(WebViewOrigin, Urls)
{
    // Anything up to the last @ of the host part is dropped, while a slash, ?, # or backslash ends
    // that part, so an @ after it does not count. The scheme's default port is removed: 443
    // vanishes for https, 8080 stays for http. Port 99999 is above 65535 and gives no origin.
    const struct
    {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://front.example/index.html?a=1#top", "https://front.example"},
        {"HTTPS://Front.Example:443/", "https://front.example"},
        {"http://front.example:80", "http://front.example"},
        {"http://front.example:8080/x", "http://front.example:8080"},
        {"https://front.example:/x", "https://front.example"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"https://front.example@evil.example/", "https://evil.example"},
        {"https://user:pw@front.example/", "https://front.example"},
        {"https://a@front.example@evil.example/", "https://evil.example"},
        {"https://evil.example?@front.example/", "https://evil.example"},
        {"https://evil.example#@front.example/", "https://evil.example"},
        {"https://evil.example\\@front.example/", "https://evil.example"},
        {"https://front.example.evil.example/", "https://front.example.evil.example"},
        {"https://front%2eexample/", ""},
        {"https://front.example:99999/", ""},
        {"https://front.example:44a/", ""},
        {"https://front example/", ""},
        {"https:///path", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"file:///sdcard/page.html", ""},
        {"//front.example/", ""},
        {"front.example", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.origin, WebViewLuaListener::getOrigin(c.url)) << c.url;
}

TEST(WebViewOrigin, AllowListHoldsTheOriginsOfTheConfiguredPages)
{
    // Full page URLs are reduced to their origins; the entry that is no URL must not let the empty
    // origin in.
    WebViewLuaListener::setAllowedOrigins({"https://front.example/login", "http://other.example:8080/", "not a url"});
    EXPECT_TRUE(WebViewLuaListener::isOriginAllowed("https://front.example"));
    EXPECT_TRUE(WebViewLuaListener::isOriginAllowed("http://other.example:8080"));
    // Scheme and port count as well as the host.
    EXPECT_FALSE(WebViewLuaListener::isOriginAllowed("http://front.example"));
    EXPECT_FALSE(WebViewLuaListener::isOriginAllowed("http://other.example"));
    EXPECT_FALSE(WebViewLuaListener::isOriginAllowed(""));
    // Each call replaces the whole list, which is static, so this also clears it for later tests.
    WebViewLuaListener::setAllowedOrigins({});
    EXPECT_FALSE(WebViewLuaListener::isOriginAllowed("https://front.example"));
}

} // namespace
