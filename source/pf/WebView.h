#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lua/LuaRef.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {

class WebViewImpl;
class WebViewListener;

// A web page shown in a Java view over the game. Constructing one creates the Java
// view; releasing it destroys the Java view. Java failures surface as
// java::JavaException (or its kinds) from the operation that met them.
class WebView : public lang::Object
{
public:
    // The flag goes to the Java side unchanged.
    WebView(int x, int y, int width, int height, bool flag);
    ~WebView() override;

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Move the load serial on before Java starts the load.
    void loadUrl(const std::string& url);
    void reload();
    // Local pages are not offered on this platform: does nothing.
    void loadLocalUrl(const std::string& path);
    void show();
    void hide();
    void setPosition(int x, int y);
    void setSize(int width, int height);
    // Runs the script in the page and waits for its answer; null when the page gave none.
    std::unique_ptr<std::string> executeJavaScript(std::string script);
    void asyncExecuteJavaScript(std::string script);

    // A null listener is ignored. The listener gets this view as its back pointer
    // and replaces any earlier one; it must outlive the view or destroy it.
    void setListener(WebViewListener* listener);
    WebViewListener* getListener() const;

    // The load the page events that arrive now belong to; readable on any thread.
    // A listener that hands an event over to the frame keeps the serial it arrived
    // with, and drops the event there when a load has begun since.
    uint64_t getLoadSerial() const noexcept { return m_loadSerial.load(std::memory_order_acquire); }

    static bool isSupported() { return true; }
    static bool isWebViewSupported() { return isSupported(); }

    // The script's callbacks, unbound for none; kept for the Lua binding, which
    // releases them before its interpreter closes.
    lua::detail::Ref& pageLoadedCallback() noexcept { return m_pageLoadedCallback; }
    lua::detail::Ref& linkClickedCallback() noexcept { return m_linkClickedCallback; }

private:
    lua::detail::Ref m_pageLoadedCallback;
    lua::detail::Ref m_linkClickedCallback;
    lang::Ptr<WebViewImpl> m_impl;
    std::atomic<uint64_t> m_loadSerial{0};
};

} // namespace pf
