/*
 * Carries web view events to the frame and runs the Lua they lead to. Each onWebView method copies
 * its arguments, the listener's serial and the view's load serial into a posted task; the task
 * looks the view up again through currentView and then calls the matching frame-side method.
 * pageLoaded records the page's origin, and callFromJavaScript tests that origin against a
 * process-wide set before it parses the text and calls into Lua. linkClicked yields a verdict that
 * the posted task carries out.
 */
#include "pf/WebViewLuaListener.h"

#include "lang/Mutex.h"
#include "lang/event.h"
#include "lang/log.h"
#include "lang/string.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "pf/Launcher.h"
#include "pf/WebView.h"
#include "pf/WebViewLuaInterface.h"

#include <lua.hpp>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <functional>
#include <set>
#include <utility>

namespace pf {

namespace {

const char* const kTag = "WebView Lua";

void logError(const char* function, const char* message)
{
    lang::log::log(kTag, __FILE__, function, __LINE__, 1, "Error: %s", message);
}

// strtod's reading of a number in the "C" locale, whatever the process locale.
double toNumber(const std::string& text)
{
    // A local static is set up once, even with several threads arriving together, and the locale
    // is kept for later calls.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Reads the longest numeric prefix: "12px" gives 12, while "abc" and "" give 0 without an
    // error.
    return strtod_l(text.c_str(), nullptr, c);
}

// The mutex covers both the replacement in setAllowedOrigins and the lookup in isOriginAllowed, so
// a lookup sees the old set or the new one, not a mixture.
struct AllowedOrigins
{
    lang::Mutex mutex;
    std::set<std::string> origins;
};

// Built on first call, so it does not depend on the order in which globals are initialised.
AllowedOrigins& allowedOrigins()
{
    static AllowedOrigins s;
    return s;
}

// Borrows two locals of callFromJavaScript. They outlive the protected call, and Lua sees the
// struct as light userdata, which it neither copies nor frees.
struct Dispatch
{
    const std::vector<std::string>* path;
    const WebViewLuaListener::CallDescription* call;
};

// Walks the allowed path and calls the function; runs under a protected call, so
// a missing table or function is an ordinary Lua error.
int dispatchCall(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        const auto* d = static_cast<const Dispatch*>(lua_touserdata(lua, 1));
        // The page sets the argument count: room is made for it, as a C
        // function is given only LUA_MINSTACK slots.
        const size_t slots = d->path->size() + d->call->arguments.size() + 1;
        // For the path "a.b" and three arguments, slots is 2 + 3 + 1 = 6: two tables, the function
        // and its arguments. The clamp keeps the cast to int from overflowing.
        luaL_checkstack(lua, slots > INT_MAX ? INT_MAX : static_cast<int>(slots),
                        "too many arguments in a call from JavaScript");
        // Selects where a name is looked up: in the globals for the first one, then in the table
        // left on top of the stack.
        bool walked = false;
        for (const std::string& name : *d->path) {
            if (name.empty())
                continue;
            lua_getfield(lua, walked ? -1 : LUA_GLOBALSINDEX, name.c_str());
            walked = true;
        }
        // Without this check, a path with no names would have the next lookup index the light
        // userdata argument.
        if (!walked)
            luaL_error(lua, "no table in the allowed call path");
        const WebViewLuaListener::CallDescription& call = *d->call;
        // The whole name is one key: "a.b(1)" looks for a field called "a.b", so the page cannot
        // walk to a deeper table by writing dots.
        lua_getfield(lua, -1, call.functionName.c_str());
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            const std::string& arg = call.arguments[i];
            // Indexing by i is in range because parseCall appends to arguments and numberFlags
            // together.
            if (call.numberFlags[i])
                lua_pushnumber(lua, toNumber(arg));
            else
                lua_pushlstring(lua, arg.data(), arg.size());
        }
        lua_call(lua, static_cast<int>(call.arguments.size()), 0);
        return 0;
    });
}

// The live view, when the event's load is still the view's current one: an event
// that the page before a load sent sets no origin and reaches no script.
lang::Ptr<WebViewLuaInterface::LiveView> currentView(const WebView* view, uint64_t serial, uint64_t load)
{
    // The serial goes with the pointer because a deleted view's address can be reused by a later
    // one. The pointer is a lookup key here and is not dereferenced.
    lang::Ptr<WebViewLuaInterface::LiveView> live = WebViewLuaInterface::findLiveView(view, serial);
    if (!live || live->view->getLoadSerial() != load)
        return nullptr;
    return live;
}

bool isHostChar(char c)
{
    // Upper case is missing because getOrigin lowers the authority first. Percent escapes and
    // non-ASCII bytes are refused.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

} // namespace

WebViewLuaListener::WebViewLuaListener(lua_State* lua, uint64_t serial) : m_lua(lua), m_serial(serial) {}

void WebViewLuaListener::onWebViewPageLoaded(bool ok, const std::string& url, WebView& view)
{
    WebView* v = &view;
    const uint64_t serial = m_serial;
    // Read when the event arrives: read inside the task, it would equal the current load by
    // definition and no stale event would be noticed.
    const uint64_t load = view.getLoadSerial();
    lang::event::post(lang::event::RUN, std::function<void()>([v, serial, load, ok, url] {
        // Goes through live->listener and captures no "this", since this listener may be gone when
        // the task runs.
        if (lang::Ptr<WebViewLuaInterface::LiveView> live = currentView(v, serial, load))
            live->listener->pageLoaded(ok, url, *live->view);
    }));
}

int WebViewLuaListener::onWebViewLinkClicked(const std::string& url, WebView& view)
{
    WebView* v = &view;
    const uint64_t serial = m_serial;
    const uint64_t load = view.getLoadSerial();
    lang::event::post(lang::event::RUN, std::function<void()>([v, serial, load, url] {
        lang::Ptr<WebViewLuaInterface::LiveView> live = currentView(v, serial, load);
        if (!live)
            return;
        // Verdict 0 does nothing more, 1 loads the URL in this view, and 2 hands it to the
        // external browser if it is a web URL.
        const int verdict = live->listener->linkClicked(url, *live->view);
        // The script may have deleted the view meanwhile, or loaded a page of its own choice.
        if (verdict == 0 || !currentView(v, serial, load))
            return;
        try {
            if (verdict == 1) {
                // Clears the origin before the load begins, so the old page's permission does not
                // carry over to the new one.
                live->listener->pageLoadStarted();
                live->view->loadUrl(url);
            } else if (isWebUrl(url)) {
                Launcher().openURL(url);
            } else {
                lang::log::log(kTag, __FILE__, "onWebViewLinkClicked", __LINE__, 1,
                               "Refused to open a link that is not http or https: %s", url.c_str());
            }
        } catch (const std::exception& e) {
            logError("onWebViewLinkClicked", e.what());
        }
    }));
    return 0;
}

void WebViewLuaListener::onWebViewCallFromJavaScript(const std::string& text, WebView& view)
{
    WebView* v = &view;
    const uint64_t serial = m_serial;
    const uint64_t load = view.getLoadSerial();
    lang::event::post(lang::event::RUN, std::function<void()>([v, serial, load, text] {
        if (lang::Ptr<WebViewLuaInterface::LiveView> live = currentView(v, serial, load)) {
            // A dropped call is logged when the view still exists but has moved to another load;
            // for a deleted view it is dropped silently.
            live->listener->callFromJavaScript(text, *live->view);
        } else if (WebViewLuaInterface::findLiveView(v, serial)) {
            lang::log::log(kTag, __FILE__, "onWebViewCallFromJavaScript", __LINE__, 1,
                           "Call from JavaScript dropped: its page was replaced by a later load");
        }
    }));
}

void WebViewLuaListener::pageLoaded(bool ok, const std::string& url, WebView& view)
{
    // Done before the callback test, so the origin is tracked for scripts without a callback too.
    // A failed load leaves it empty, which isOriginAllowed refuses.
    m_pageOrigin = ok ? getOrigin(url) : std::string();
    const lua::detail::Ref& callback = view.pageLoadedCallback();
    if (!callback.bound())
        return;
    lua_State* lua = m_lua;
    lua::LuaStackRestore guard(lua);
    callback.push(lua);
    // The script receives a bare pointer, which gives it no ownership of the view.
    lua_pushlightuserdata(lua, &view);
    lua_pushboolean(lua, ok);
    lua_pushlstring(lua, url.data(), url.size());
    try {
        lua::detail::protectedCall(lua, 3, 0);
    } catch (const std::exception& e) {
        logError("onWebViewPageLoaded", e.what());
    }
}

int WebViewLuaListener::linkClicked(const std::string& url, WebView& view)
{
    const lua::detail::Ref& callback = view.linkClickedCallback();
    if (!callback.bound())
        return 1;
    lua_State* lua = m_lua;
    lua::LuaStackRestore guard(lua);
    callback.push(lua);
    lua_pushlightuserdata(lua, &view);
    lua_pushlstring(lua, url.data(), url.size());
    try {
        lua::detail::protectedCall(lua, 2, 1);
    } catch (const std::exception& e) {
        logError("onWebViewLinkClicked", e.what());
        return 1;
    }
    const int verdict = lua::detail::toInt(lua::detail::toNumber(lua, -1));
    if (verdict >= 0 && verdict <= 2)
        return verdict;
    lang::log::log(kTag, __FILE__, "onWebViewLinkClicked", __LINE__, 1, "Unknown return code from onLinkClicked()");
    return 1;
}

void WebViewLuaListener::callFromJavaScript(const std::string& text, WebView&)
{
    if (m_allowedCallPath.empty())
        return;
    // The origin is also empty before the first page has loaded and after pageLoadStarted, so
    // calls made then end here.
    if (!isOriginAllowed(m_pageOrigin)) {
        lang::log::log(kTag, __FILE__, "onWebViewCallFromJavaScript", __LINE__, 1,
                       "Call from JavaScript dropped: origin \"%s\" is not allowed", m_pageOrigin.c_str());
        return;
    }
    const CallDescription call = parseCall(text);
    if (!call.valid)
        return;
    const std::vector<std::string> path = lang::string::split(m_allowedCallPath, ".");
    Dispatch dispatch{&path, &call};
    lua_State* lua = m_lua;
    lua::LuaStackRestore guard(lua);
    lua_pushcfunction(lua, dispatchCall);
    lua_pushlightuserdata(lua, &dispatch);
    try {
        lua::detail::protectedCall(lua, 1, 0);
    } catch (const std::exception& e) {
        logError("onWebViewCallFromJavaScript", e.what());
    }
}

// For the text "add(1, 'x')" the name is "add", the arguments are "1" and "x", and the flags are
// true and false. Malformed text returns with valid still false.
WebViewLuaListener::CallDescription WebViewLuaListener::parseCall(const std::string& text)
{
    CallDescription d;
    const size_t open = text.find('(');
    if (open == std::string::npos || open == 0)
        return d;
    // The first ")" must be the last character, so "f(a)b" and "f(g(1))" are both refused.
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos || close + 1 != text.size())
        return d;
    d.valid = true;
    d.functionName = text.substr(0, open);
    const std::vector<std::string> pieces = lang::string::split(text.substr(open + 1, close - open - 1), ",");
    // A single empty piece, as from "f()", means no arguments. The blank in "f( )" is not empty at
    // this point and goes on to the loop.
    if (pieces.size() == 1 && pieces[0].empty())
        return d;
    for (const std::string& piece : pieces) {
        std::string arg = lang::string::trim(piece);
        const bool quoted = !arg.empty() && (arg.front() == '"' || arg.front() == '\'');
        if (quoted)
            arg.erase(0, 1);
        // Tests for empty again because an argument that was one lone quote has just lost it, and
        // back() needs a character.
        if (!arg.empty() && (arg.back() == '"' || arg.back() == '\''))
            arg.pop_back();
        d.arguments.push_back(std::move(arg));
        d.numberFlags.push_back(!quoted);
    }
    return d;
}

std::string WebViewLuaListener::getOrigin(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    std::string scheme = lang::string::tolower(url.substr(0, colon));
    for (size_t i = 0; i < scheme.size(); ++i) {
        const char c = scheme[i];
        const bool letter = c >= 'a' && c <= 'z';
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::string();
    }
    // When fewer than two characters follow the colon, compare reports a difference and does not
    // throw.
    if (url.compare(colon + 1, 2, "//") != 0)
        return std::string();
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#\\", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Browsers take the host after the last "@".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    authority = lang::string::tolower(authority);

    std::string host = authority;
    std::string port;
    // A bracketed IPv6 host contains colons of its own, so the port is looked for after the
    // closing bracket.
    if (!authority.empty() && authority.front() == '[') {
        const size_t bracket = authority.find(']');
        if (bracket == std::string::npos)
            return std::string();
        host = authority.substr(0, bracket + 1);
        for (size_t i = 1; i < bracket; ++i) {
            const char c = host[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return std::string();
        }
        if (bracket + 1 < authority.size()) {
            if (authority[bracket + 1] != ':')
                return std::string();
            port = authority.substr(bracket + 2);
        }
    } else {
        // Splits at the first colon. In "a:1:2" the port becomes "1:2" and fails the digit check
        // below.
        const size_t sep = authority.find(':');
        if (sep != std::string::npos) {
            host = authority.substr(0, sep);
            port = authority.substr(sep + 1);
        }
        for (char c : host)
            if (!isHostChar(c))
                return std::string();
    }
    // "[]" gets through the bracket loop because there is nothing between the brackets to test.
    if (host.empty() || host == "[]")
        return std::string();

    long number = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::string();
        number = number * 10 + (c - '0');
        // Tested after each digit, so a long run of digits cannot overflow number.
        if (number > 65535)
            return std::string();
    }
    std::string origin = scheme + "://" + host;
    const bool defaultPort = port.empty() || (scheme == "http" && number == 80) || (scheme == "https" && number == 443);
    if (!defaultPort)
        origin += ":" + std::to_string(number);
    return origin;
}

bool WebViewLuaListener::isWebUrl(const std::string& url)
{
    // Working on the origin means that "HTTP:" in capitals is accepted and a URL with a malformed
    // host is not. rfind with position 0 is a plain prefix test.
    const std::string origin = getOrigin(url);
    return origin.rfind("https://", 0) == 0 || origin.rfind("http://", 0) == 0;
}

void WebViewLuaListener::setAllowedOrigins(const std::vector<std::string>& pages)
{
    // Built before the lock is taken, so parsing does not hold up lookups. The result replaces the
    // earlier set and is not merged into it.
    std::set<std::string> origins;
    for (const std::string& page : pages) {
        std::string origin = getOrigin(page);
        if (!origin.empty())
            origins.insert(std::move(origin));
    }
    AllowedOrigins& s = allowedOrigins();
    lang::MutexLock lock(s.mutex);
    s.origins = std::move(origins);
}

bool WebViewLuaListener::isOriginAllowed(const std::string& origin)
{
    if (origin.empty())
        return false;
    AllowedOrigins& s = allowedOrigins();
    lang::MutexLock lock(s.mutex);
    return s.origins.count(origin) != 0;
}

} // namespace pf
