#include "cloud/ads/WebView.h"

#include "cloud/ads/ViewListener.h"
#include "cloud/ads/utils.h"
#include "lang/event.h"
#include "lang/log.h"
#include "lang/string.h"
#include "pf/Launcher.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/WebView";
const std::string ACTION_SCHEME = "zelvor://";

const char* const BRIDGE =
    "if (typeof(Zelvor) == 'undefined') { Zelvor = {}; };"
    "if (typeof(Zelvor.Nimbara) == 'undefined') { Zelvor.Nimbara = {}; };"
    "if (typeof(Zelvor.Nimbara.Ads) == 'undefined') { Zelvor.Nimbara.Ads = {}; };"
    "Zelvor.Nimbara.Ads.trackImpression = function (adId) {callNativeFunction('trackImpression ' + adId);};"
    "Zelvor.Nimbara.Ads.trackClick = function (linkId) {callNativeFunction('trackClick ' + linkId);};";

// Serial numbers of the living views; never reused.
std::mutex s_liveMutex;
std::map<uint64_t, WebView*> s_live;
std::atomic<uint64_t> s_nextSerial{1};

// For a value inside a single-quoted HTML attribute that itself stands inside a
// double-quoted JavaScript string: entities first, then the string's escapes.
std::string attributeInScriptString(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string property(const View::Properties& p, const char* key, bool* found = nullptr)
{
    auto it = p.find(key);
    if (found)
        *found = it != p.end();
    return it == p.end() ? std::string() : it->second;
}

} // namespace

WebView::WebView(ViewListener* listener, int x, int y, int width, int height)
    : View(listener, &WebView::canHandle), m_ready(false), m_visible(false), m_x(x), m_y(y), m_width(width),
      m_height(height), m_image(false), m_nativeTracking(false), m_displayCount(0), m_displayLimit(0),
      m_visibility(0), m_serial(s_nextSerial++)
{
    std::lock_guard<std::mutex> lock(s_liveMutex);
    s_live[m_serial] = this;
}

WebView::~WebView()
{
    {
        std::lock_guard<std::mutex> lock(s_liveMutex);
        s_live.erase(m_serial);
    }
    // Destroying the Java view waits for callbacks still running on it.
    m_webView = nullptr;
}

bool WebView::canHandle(const Properties& p)
{
    const std::string adType = property(p, "adType");
    const std::string contentType = property(p, "contentType");
    return property(p, "type") == "ad" && (adType == "banner" || adType == "interstitial") &&
           (contentType == "rich-media" || contentType == "image");
}

bool WebView::load(const Properties& p)
{
    if (!m_webView) {
        m_webView = new pf::WebView(m_x, m_y, m_width, m_height, true);
        m_webView->setListener(this);
    }
    // The page in the view is the previous ad's: it is not this ad's to show, and after
    // a refusal what it reports reaches no one.
    m_ready = false;
    bool found = false;
    const std::string content = property(p, "content", &found);
    if (!found || !utils::isWebUrl(content)) {
        if (found)
            lang::log::log(TAG, __FILE__, "load", __LINE__, 2, "Refused ad content that is not http or https: %s",
                           content.c_str());
        m_content.clear();
        return false;
    }
    m_content = content;
    // Moves the page's load serial on: every event after this one is of the new page.
    m_webView->loadUrl(m_content);
    m_image = property(p, "contentType") == "image";
    if (m_image)
        m_link = property(p, "link");
    m_nativeTracking = property(p, "track") == "true";
    m_displayCount = 0;
    m_displayLimit = 0;
    bool limited = false;
    const std::string limit = property(p, "adDisplayTimes", &limited);
    if (limited)
        m_displayLimit = utils::stringToInt(limit);
    return true;
}

bool WebView::show()
{
    if (!m_webView || !m_ready || m_visible || (m_displayLimit != 0 && m_displayCount >= m_displayLimit))
        return false;
    // Visible before the reports: the listener may hide or show it from inside them,
    // and a show or hide there has the last word.
    m_visible = true;
    const uint32_t mine = ++m_visibility;
    m_listener->sizeChanged(this, m_width, m_height);
    if (m_visibility != mine)
        return true;
    try {
        m_webView->show();
    } catch (...) {
        // Never on the screen: the next show begins again.
        m_visible = false;
        ++m_visibility;
        throw;
    }
    // A display counts once it is on the screen; before the report, so that the
    // limit holds for a show from inside it.
    ++m_displayCount;
    m_listener->stateChanged(this, Manager::SHOWN);
    if (m_nativeTracking)
        m_listener->adDisplayed(this, "");
    return true;
}

bool WebView::hide()
{
    if (!m_webView || !m_visible)
        return true;
    m_visible = false;
    ++m_visibility;
    m_webView->hide();
    m_listener->stateChanged(this, Manager::HIDDEN);
    // A show from that report has given its own size.
    if (!m_visible)
        m_listener->sizeChanged(this, 0, 0);
    return true;
}

void WebView::postToFrame(const pf::WebView& page, std::function<void(WebView&)> fn) const
{
    const uint64_t serial = m_serial;
    const uint64_t load = page.getLoadSerial();
    lang::event::post(lang::event::RUN, std::function<void()>([serial, load, fn = std::move(fn)] {
        WebView* view = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_liveMutex);
            auto it = s_live.find(serial);
            if (it != s_live.end())
                view = it->second;
        }
        // Views are destroyed on this thread only, so the view outlives the call. Without
        // content of its own (none yet, or refused) the page is none of this view's ads.
        if (view && view->m_webView && !view->m_content.empty() && view->m_webView->getLoadSerial() == load)
            fn(*view);
    }));
}

void WebView::onWebViewPageLoaded(bool ok, const std::string&, pf::WebView& page)
{
    postToFrame(page, [ok](WebView& view) { view.pageLoaded(ok); });
}

int WebView::onWebViewLinkClicked(const std::string& url, pf::WebView& page)
{
    if (url.empty())
        return 0;
    const bool action = utils::startsWith(url, ACTION_SCHEME);
    // The outside browser would hand any other scheme to whatever program claims it.
    if (!action && !utils::isWebUrl(url)) {
        lang::log::log(TAG, __FILE__, "onWebViewLinkClicked", __LINE__, 2,
                       "Refused to open a link that is not http or https: %s", url.c_str());
        return 0;
    }
    postToFrame(page, [url](WebView& view) { view.linkClicked(url); });
    return action ? 0 : 2;
}

void WebView::onWebViewCallFromJavaScript(const std::string& text, pf::WebView& page)
{
    postToFrame(page, [text](WebView& view) { view.callFromJavaScript(text); });
}

void WebView::pageLoaded(bool ok)
{
    if (!m_webView)
        return;
    if (!m_ready) {
        if (m_image)
            injectImagePage();
        m_webView->asyncExecuteJavaScript(BRIDGE);
    }
    m_ready = ok;
    if (ok && !m_visible)
        m_listener->stateChanged(this, Manager::READY);
}

void WebView::injectImagePage()
{
    if (!m_webView)
        return;
    std::string script = "document.body.innerHTML=\"<a href='";
    script += attributeInScriptString(m_link);
    script += "' target='_blank'>";
    script += "<img src='";
    script += attributeInScriptString(m_content);
    script += "'/></a>\";";
    script += "document.ontouchmove=function(e){e.preventDefault()};";
    script += "document.body.style.webkitUserSelect='none';";
    script += "document.body.style.webkitTouchCallout='none';";
    script += "document.body.style.webkitTapHighlightColor='rgba(0,0,0,0)';";
    m_webView->asyncExecuteJavaScript(script);
}

void WebView::callFromJavaScript(const std::string& text)
{
    const std::vector<std::string> pieces = lang::string::split(text, " ");
    if (pieces.size() < 2)
        return;
    if (pieces[0] == "trackImpression")
        m_listener->adDisplayed(this, pieces[1]);
    else if (pieces[0] == "trackClick")
        m_listener->linkClicked(this, pieces[1]);
}

void WebView::linkClicked(const std::string& url)
{
    if (!utils::startsWith(url, ACTION_SCHEME)) {
        if (m_nativeTracking)
            m_listener->linkClicked(this, "");
        return;
    }
    const size_t semicolon = url.find(';', ACTION_SCHEME.size());
    const std::string action = url.substr(ACTION_SCHEME.size(), semicolon == std::string::npos
                                                                    ? std::string::npos
                                                                    : semicolon - ACTION_SCHEME.size());
    const std::string target = semicolon == std::string::npos ? std::string() : url.substr(semicolon + 1);
    if (!action.empty() && m_listener->actionInvoked(this, action))
        return;
    if (target.empty())
        return;
    if (!utils::isWebUrl(target)) {
        lang::log::log(TAG, __FILE__, "linkClicked", __LINE__, 2, "Refused to open a target that is not http or https: %s",
                       target.c_str());
        return;
    }
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher);
    launcher->openURL(target);
}

} // namespace cirrel::ads
