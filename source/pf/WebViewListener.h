#pragma once

#include <string>

namespace pf {

class WebView;

// Receives the events of one web view. The view calls it on whatever thread the
// Java side delivers on; it is not owned by the view and never detached by it.
class WebViewListener
{
public:
    WebViewListener() = default;
    WebViewListener(const WebViewListener&) = delete;
    WebViewListener& operator=(const WebViewListener&) = delete;
    virtual ~WebViewListener() = default;

    virtual void onWebViewPageLoaded(bool ok, const std::string& url, WebView& view) = 0;
    // The link verdict: 0 do not load, 1 load into this view, 2 open in the external browser.
    virtual int onWebViewLinkClicked(const std::string& url, WebView& view) = 0;
    virtual void onWebViewCallFromJavaScript(const std::string& text, WebView& view) = 0;

    // The view this listener was attached to, or null.
    WebView* getWebView() const noexcept { return m_webView; }

private:
    friend class WebView;

    WebView* m_webView = nullptr;
};

} // namespace pf
