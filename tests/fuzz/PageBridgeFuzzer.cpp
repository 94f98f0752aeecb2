// Feeds arbitrary page events to the web views' native ends, each fired by the
// JVM's web-view stand-in from a Java thread as a page would. One event per line:
// "P" and a URL that loaded, "F" and one that failed, "L" and a clicked link, any
// other first byte and the rest a bridge message. The first byte of the input picks
// the view:
//   even  the account page of the user identity (cirrel::ZelvorIdentityWebView
//         with its ZelvorWebViewListener), polled and shown as the game does;
//   odd   a script's web view (pf::WebViewLuaInterface), whose script hears page
//         loads and links and whose bridge table the page may call.
// Properties: a link leaves the account page only when it asks for a new window;
// only a page of the trusted origin logs anyone in or reaches the script's bridge table.
#include "FuzzCloud.h"
#include "FuzzJvm.h"

#include "cloud/Clock.h"
#include "cloud/ZelvorIdentity.h"
#include "cloud/ZelvorIdentityWebView.h"
#include "lang/event.h"
#include "lua/LuaState.h"
#include "pf/WebViewLuaInterface.h"
#include "pf/WebViewLuaListener.h"
#include "support/webview/WebViewStandIn.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using fuzzcloud::fault;

const char* const FRONT = "https://front.fuzz.invalid/login";

// The lines, each up to its first zero byte: Java receives C strings.
std::vector<std::string> events(const std::string& input)
{
    std::vector<std::string> lines = fuzzcloud::split(reinterpret_cast<const uint8_t*>(input.data()), input.size(), '\n');
    for (std::string& line : lines)
        line = line.c_str();
    return lines;
}

std::string origin(const std::string& url)
{
    return pf::WebViewLuaListener::getOrigin(url);
}

void accountPage(const std::string& input)
{
    const lang::Ptr<fuzzcloud::Identity> device(new fuzzcloud::Identity({"identityLevel2"}));
    device->services["identityLevel2"] =
        cirrel::ServiceConfiguration("identityLevel2", std::string(fuzzcloud::SERVER) + "/identityLevel2/",
                                     {{"authenticateFront", FRONT}});
    const lang::Ptr<cirrel::ZelvorIdentity> user(
        new cirrel::ZelvorIdentity(device.ptr(), cirrel::ZelvorIdentity::GUEST_MODE_DISABLED));
    cirrel::ViewModel model;
    cirrel::ZelvorIdentityWebView view(device.ptr(), user.ptr(), model);
    view.load(0, 0, 480, 320, 30, "en", "login");
    for (int i = 0; i < 4000 && view.getState() != cirrel::ZelvorIdentityWebView::LOADING; ++i) {
        view.update();
        usleep(250);
    }
    if (view.getState() != cirrel::ZelvorIdentityWebView::LOADING)
        fault("account page did not start loading");
    const java::LocalRef wrapper = testwebview::latestWrapper();

    // Only a page of the front's origin may log in; the page on its way counts as one.
    bool trusted = true;
    bool shown = false;
    for (const std::string& line : events(input)) {
        const std::string text = line.empty() ? line : line.substr(1);
        const char kind = line.empty() ? 'M' : line[0];
        bool fromTrusted = trusted;
        if (kind == 'P' || kind == 'F') {
            testwebview::firePageLoaded(wrapper, kind == 'P', text.c_str());
            if (kind == 'P')
                trusted = origin(text) == origin(FRONT);
        } else if (kind == 'L') {
            const int verdict = testwebview::fireLinkClicked(wrapper, text.c_str());
            // Links load in the view, third-party logins among them, unless they ask for a
            // new window; what their pages send does not count (checked at the login).
            const std::string received = text.c_str();
            if (verdict != (received.find("newWindow") != std::string::npos ? 2 : 1))
                fault("link verdict other than its new-window request", text);
        } else {
            testwebview::fireCallNative(wrapper, text.c_str());
        }
        const int result = view.update();
        if (result == cirrel::ViewProvider::LOGGED_IN) {
            if (!fromTrusted || !shown)
                fault("login from a page that was not trusted or not shown", input);
            if (model.tokens.getAccessToken().empty() || model.tokens.getRefreshToken().empty())
                fault("login without both tokens", input);
            if (model.tokens.getExpirationTime() < static_cast<long>(cirrel::Clock::seconds()) - (1L << 40))
                fault("login token expiry wrapped around", input);
        }
        if (result == cirrel::ViewProvider::FAILED || result == cirrel::ViewProvider::LOGGED_OUT ||
            (result == cirrel::ViewProvider::LOGGED_IN && !model.mergeRequired))
            break;
        if (result == cirrel::ViewProvider::READY && !shown) {
            view.show("login");
            shown = true;
        }
    }
}

// The script of the Lua view: records what it hears, answers links by the URL's length.
const char* const SCRIPT = R"(
heard = {}
bridge = { call = function(...) heard[#heard + 1] = select('#', ...) end }
v = WebView.new(0, 0, 480, 320)
v:setOnPageLoadedCallback(function(view, ok, url) heard[#heard + 1] = url end)
v:setOnLinkClickedCallback(function(view, url) return #url % 4 end)
v:allowCallsFromJavaScript('bridge')
v:loadPage('https://allowed.fuzz.invalid/page')
)";

int heardCount(lua_State* lua)
{
    lua_getglobal(lua, "heard");
    const int n = static_cast<int>(lua_objlen(lua, -1));
    lua_pop(lua, 1);
    return n;
}

void scriptView(const std::string& input)
{
    lua::LuaState state;
    std::unique_ptr<pf::WebViewLuaInterface> binding(new pf::WebViewLuaInterface(&state));
    state.compile(SCRIPT, static_cast<int>(std::char_traits<char>::length(SCRIPT)), "fuzz", nullptr);
    const java::LocalRef wrapper = testwebview::latestWrapper();
    lua_State* lua = state.getLuaState();
    const int top = lua_gettop(lua);
    // Calls count once a page of an allowed origin has loaded.
    std::string loaded;
    for (const std::string& line : events(input)) {
        const std::string text = line.empty() ? line : line.substr(1);
        const char kind = line.empty() ? 'M' : line[0];
        const int before = heardCount(lua);
        if (kind == 'P' || kind == 'F') {
            testwebview::firePageLoaded(wrapper, kind == 'P', text.c_str());
            lang::event::process(0.f);
            loaded = kind == 'P' ? text : std::string();
        } else if (kind == 'L') {
            if (testwebview::fireLinkClicked(wrapper, text.c_str()) != 0)
                fault("link answered before the script decided", text);
            lang::event::process(0.f);
        } else {
            testwebview::fireCallNative(wrapper, text.c_str());
            lang::event::process(0.f);
            if (heardCount(lua) != before && !pf::WebViewLuaListener::isOriginAllowed(origin(loaded)))
                fault("call from a page of another origin reached the script", loaded + "\n" + text);
        }
        if (lua_gettop(lua) != top)
            fault("page event left values on the Lua stack", text);
    }
    state.compile("v:delete()", 10, "fuzz", nullptr);
    binding.reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzjvm::start();
    fuzzcloud::setUp();
    pf::WebViewLuaListener::setAllowedOrigins({"https://allowed.fuzz.invalid/"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 14))
        return 0;
    lang::event::clearEvents();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        scriptView(rest);
    else
        accountPage(rest);
    lang::event::clearEvents();
    fuzzjvm::dropJournals();
    return 0;
}
