#pragma once

#include "pf/WebViewListener.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace pf {

// The listener that WebView.new attaches to a script's web view. Events arrive on
// Java threads and are posted to the frame; there the script's callbacks run and
// the page may call the functions of one allowed Lua table, provided the page
// that is loaded comes from an allowed origin. An event that arrived before the
// view's latest load is dropped on the frame.
class WebViewLuaListener : public WebViewListener
{
public:
    // The parsed form of a call text "name(a, 'b', ...)".
    struct CallDescription
    {
        bool valid = false;
        std::string functionName;
        std::vector<std::string> arguments;
        // True for an argument not opened by a quote: it is passed as a number.
        std::vector<bool> numberFlags;
    };

    // lua: the state the events run on; serial: names the view's entry among the live views.
    WebViewLuaListener(lua_State* lua, uint64_t serial);

    // Post to the frame. A link click answers 0 to Java at once; the verdict is
    // carried out on the frame.
    void onWebViewPageLoaded(bool ok, const std::string& url, WebView& view) override;
    int onWebViewLinkClicked(const std::string& url, WebView& view) override;
    void onWebViewCallFromJavaScript(const std::string& text, WebView& view) override;

    // The events on the Lua state's thread. Script errors are logged, never thrown.
    void pageLoaded(bool ok, const std::string& url, WebView& view);
    // The script's link verdict (1 without a callback, and after an error or an unknown answer).
    int linkClicked(const std::string& url, WebView& view);
    void callFromJavaScript(const std::string& text, WebView& view);

    // A dot-separated path of tables from the globals; "" refuses calls.
    void setAllowedCallPath(const std::string& path) { m_allowedCallPath = path; }
    const std::string& getAllowedCallPath() const noexcept { return m_allowedCallPath; }

    // The view starts loading another page: calls wait for it to report loaded.
    void pageLoadStarted() { m_pageOrigin.clear(); }
    // The origin of the page that reported loaded, "" while there is none.
    const std::string& getPageOrigin() const noexcept { return m_pageOrigin; }

    static CallDescription parseCall(const std::string& text);

    // "scheme://host[:port]" with scheme and host in lower case and the scheme's
    // default port left out; "" for a URL that has no such origin or that is not plain.
    static std::string getOrigin(const std::string& url);
    // True for a URL with an http or https origin: the only links any web view hands
    // to the external browser, which takes web pages only (other schemes would go to
    // whichever app claims them).
    static bool isWebUrl(const std::string& url);

    // The pages whose origins may call Lua, process-wide; none until configured.
    static void setAllowedOrigins(const std::vector<std::string>& pages);
    static bool isOriginAllowed(const std::string& origin);

private:
    lua_State* m_lua;
    uint64_t m_serial;
    std::string m_allowedCallPath;
    std::string m_pageOrigin;
};

} // namespace pf
