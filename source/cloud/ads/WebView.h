#pragma once

#include "cloud/ads/View.h"
#include "lang/Ptr.h"
#include "pf/WebView.h"
#include "pf/WebViewListener.h"

#include <cstdint>
#include <string>

namespace cirrel::ads {

// Rich-media and image ads in a platform web view. The page reports impressions
// and clicks through a small bridge; "zelvor://" links are actions for the game.
// The platform calls its listener on a Java thread: those calls are handed to the
// frame, keyed by this view's serial number, so that everything else runs on the
// game thread and a call for a destroyed view reaches nothing. Each also carries the
// load it came under: one of a page loaded before, or of the page that stays after a
// refused load, is dropped there.
class WebView : public View, public pf::WebViewListener
{
public:
    WebView(ViewListener* listener, int x, int y, int width, int height);
    ~WebView() override;

    static bool canHandle(const Properties& properties);

    // Refuses content that is missing or not an http or https page.
    bool load(const Properties& properties) override;
    // True also when the listener hid the view again from inside the reports.
    bool show() override;
    bool hide() override;
    bool isVisible() const override { return m_visible; }
    void reset() override { m_ready = false; }

    // Java thread.
    void onWebViewPageLoaded(bool ok, const std::string& url, pf::WebView& view) override;
    // The verdict from the URL alone: 2 for http and https links, else 0.
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override;
    void onWebViewCallFromJavaScript(const std::string& text, pf::WebView& view) override;

    void injectImagePage();

private:
    // Game thread, from the posted callbacks.
    void pageLoaded(bool ok);
    void linkClicked(const std::string& url);
    void callFromJavaScript(const std::string& text);
    // Runs fn on the frame with this view, if it still lives then and has loaded no
    // other page since the event arrived from page.
    void postToFrame(const pf::WebView& page, std::function<void(WebView&)> fn) const;

    lang::Ptr<pf::WebView> m_webView;
    bool m_ready;
    bool m_visible;
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    std::string m_content;
    std::string m_link;
    bool m_image;
    bool m_nativeTracking;
    int32_t m_displayCount;
    int32_t m_displayLimit;
    // Moved on at each show and hide: one begun from inside a report is seen by the caller.
    uint32_t m_visibility;
    const uint64_t m_serial;
};

} // namespace cirrel::ads
