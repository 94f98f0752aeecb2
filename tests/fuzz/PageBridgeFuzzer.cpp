// Feeds arbitrary page events to the web views' native ends, each fired by the
// JVM's web-view stand-in from a Java thread as a page would. One event per line:
// "P" and a URL that loaded, "F" and one that failed, "L" and a clicked link, any
// other first byte and the rest a bridge message. The first byte of the input picks
// the view:
//   even  the account page of the user identity (cirrel::ZelvorIdentityWebView
//         with its ZelvorWebViewListener), polled and shown as the game does; "R"
//         is the game's load of the page again;
//   odd   a script's web view (pf::WebViewLuaInterface), whose script hears page
//         loads and links and whose bridge table the page may call. Its handlers
//         reload the page and load a page of their own choice as the URL's length
//         says. A line that starts with "+" is fired without running the frame, so
//         that the next lines' events arrive before the script has handled it.
// Properties: a link leaves the account page only when it asks for a new window, and
// for the external browser only when it is a web page; only a page of the trusted
// origin logs anyone in or reaches the script's bridge table; the view loads and opens
// exactly what the script's verdicts ask, and an event that arrived before a load the
// script made reaches nothing.
#include "FuzzCloud.h"
#include "FuzzJvm.h"

#include "cloud/Clock.h"
#include "java/Jni.h"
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

// http or https, and a URL with an origin.
bool isWeb(const std::string& url)
{
    std::string head = url.substr(0, 8);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return (head.rfind("http://", 0) == 0 || head == "https://") && !origin(url).empty();
}

// A text as it comes back from Java.
std::string throughJava(const std::string& text)
{
    return java::detail::toUTF8(java::detail::toUTF16(text));
}

// The lines of a journal.
std::vector<std::string> journalLines(const std::string& journal)
{
    return fuzzcloud::split(reinterpret_cast<const uint8_t*>(journal.data()), journal.size(), '\n');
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

    // Only a page of the front's origin that loaded since the last load of the front
    // may log in: the page before it, or one the view left for, never.
    bool trusted = false;
    bool shown = false;
    for (const std::string& line : events(input)) {
        const std::string text = line.empty() ? line : line.substr(1);
        const char kind = line.empty() ? 'M' : line[0];
        bool fromTrusted = trusted;
        if (kind == 'P' || kind == 'F') {
            testwebview::firePageLoaded(wrapper, kind == 'P', text.c_str());
            trusted = kind == 'P' && origin(text) == origin(FRONT);
        } else if (kind == 'L') {
            const int verdict = testwebview::fireLinkClicked(wrapper, text.c_str());
            // Links load in the view, third-party logins among them, unless they ask for a
            // new window; what their pages send does not count (checked at the login).
            const std::string received = throughJava(text.c_str());
            const bool newWindow = received.find("newWindow") != std::string::npos;
            if (verdict != (newWindow ? (isWeb(received) ? 2 : 0) : 1))
                fault("link verdict other than its new-window request and scheme", text);
            if (!newWindow && origin(received) != origin(FRONT))
                trusted = false;
        } else if (kind == 'R') {
            const cirrel::ViewProvider::State before = view.getState();
            view.load(0, 0, 480, 320, 30, "en", "login");
            if (before != cirrel::ZelvorIdentityWebView::LOADED && before != cirrel::ZelvorIdentityWebView::LOADING &&
                before != cirrel::ZelvorIdentityWebView::CREATING_URL) {
                // The front's page is loaded again: the page in the view is the one before it.
                trusted = false;
                fromTrusted = false;
                for (int i = 0; i < 4000 && view.getState() != cirrel::ZelvorIdentityWebView::LOADING; ++i) {
                    view.update();
                    usleep(250);
                }
                if (view.getState() != cirrel::ZelvorIdentityWebView::LOADING)
                    fault("account page did not start loading again", input);
                shown = false;
            }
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

// The script of the Lua view: one record an event, a header of three characters, ":"
// and the URL: "P" with "1" or "0" for the load's outcome and "R" when it reloaded; "L"
// with its verdict and "C" when it loaded a page of its choice; "M--" a call.
const char* const CHOSEN = "https://allowed.fuzz.invalid/chosen";
const char* const SCRIPT = R"(
heard = {}
bridge = { call = function(...) heard[#heard + 1] = 'M--:' end }
v = WebView.new(0, 0, 480, 320)
v:setOnPageLoadedCallback(function(view, ok, url)
  local reload = #url % 3 == 0
  if reload then view:reloadPage() end
  heard[#heard + 1] = 'P' .. (ok and '1' or '0') .. (reload and 'R' or '-') .. ':' .. url
end)
v:setOnLinkClickedCallback(function(view, url)
  local chosen = #url % 5 == 0
  if chosen then view:loadPage('https://allowed.fuzz.invalid/chosen') end
  local verdict = #url % 4
  heard[#heard + 1] = 'L' .. verdict .. (chosen and 'C' or '-') .. ':' .. url
  return verdict
end)
v:allowCallsFromJavaScript('bridge')
v:loadPage('https://allowed.fuzz.invalid/page')
)";

// The records from index from on.
std::vector<std::string> records(lua_State* lua, size_t from)
{
    std::vector<std::string> out;
    lua_getglobal(lua, "heard");
    const size_t n = lua_objlen(lua, -1);
    for (size_t i = from + 1; i <= n; ++i) {
        lua_rawgeti(lua, -1, static_cast<int>(i));
        size_t length = 0;
        const char* text = lua_tolstring(lua, -1, &length);
        out.emplace_back(text ? std::string(text, length) : std::string());
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    return out;
}

void scriptView(const std::string& input)
{
    lua::LuaState state;
    std::unique_ptr<pf::WebViewLuaInterface> binding(new pf::WebViewLuaInterface(&state));
    state.compile(SCRIPT, static_cast<int>(std::char_traits<char>::length(SCRIPT)), "fuzz", nullptr);
    const java::LocalRef wrapper = testwebview::latestWrapper();
    lua_State* lua = state.getLuaState();
    const int top = lua_gettop(lua);
    testwebview::takeCalls();
    testwebview::takeServiceCalls();
    // The origin of the page calls count from: set by a load event that reached the
    // script, cleared by every load and reload.
    std::string pageOrigin;
    size_t seen = 0;
    std::string batch;
    for (const std::string& line : events(input)) {
        const bool deferred = !line.empty() && line[0] == '+';
        const std::string event = deferred ? line.substr(1) : line;
        const std::string text = event.empty() ? event : event.substr(1);
        const char kind = event.empty() ? 'M' : event[0];
        batch += line + "\n";
        if (kind == 'P' || kind == 'F') {
            testwebview::firePageLoaded(wrapper, kind == 'P', text.c_str());
        } else if (kind == 'L') {
            if (testwebview::fireLinkClicked(wrapper, text.c_str()) != 0)
                fault("link answered before the script decided", text);
        } else {
            testwebview::fireCallNative(wrapper, text.c_str());
        }
        if (deferred)
            continue;
        lang::event::process(0.f);
        if (lua_gettop(lua) != top)
            fault("page event left values on the Lua stack", batch);

        // What the script heard, and what the view and the launcher were asked to do.
        std::vector<std::string> loads;
        std::vector<std::string> opens;
        bool loaded = false;
        for (const std::string& r : records(lua, seen)) {
            ++seen;
            // Every event of a batch arrived before the first load the script made in it.
            if (loaded)
                fault("an event that arrived before a load reached the script", batch);
            if (r.size() < 4 || r[3] != ':')
                fault("malformed record", r);
            const std::string url = r.substr(4);
            if (r[0] == 'P') {
                pageOrigin = r[1] == '1' ? origin(url) : std::string();
                if (r[2] == 'R') {
                    loads.push_back("reload()");
                    pageOrigin.clear();
                    loaded = true;
                }
            } else if (r[0] == 'L') {
                const char verdict = r[1];
                if (r[2] == 'C') {
                    loads.push_back(std::string("loadUrl(") + CHOSEN + ")");
                    loaded = true;
                } else if (verdict == '2') {
                    if (isWeb(url))
                        opens.push_back("Launcher.openURL(" + throughJava(url) + ")");
                } else if (verdict != '0') {
                    loads.push_back("loadUrl(" + throughJava(url) + ")");
                    loaded = true;
                }
                if (loaded)
                    pageOrigin.clear();
            } else if (!pf::WebViewLuaListener::isOriginAllowed(pageOrigin)) {
                fault("call from a page of another origin reached the script", batch);
            }
        }
        std::vector<std::string> viewLoads;
        for (const std::string& call : journalLines(testwebview::takeCalls()))
            if (call.rfind("loadUrl(", 0) == 0 || call == "reload()")
                viewLoads.push_back(call);
        if (viewLoads != loads)
            fault("the view loaded other than the script's verdicts", batch);
        std::vector<std::string> launched;
        for (const std::string& call : journalLines(testwebview::takeServiceCalls()))
            if (call.rfind("Launcher.openURL(", 0) == 0)
                launched.push_back(call);
        if (launched != opens)
            fault("the launcher opened other than the web links the script sent out", batch);
        batch.clear();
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
