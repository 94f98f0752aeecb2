#pragma once

#include "lang/Object.h"
#include "pf/WebViewListener.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace util {
class JSON;
}

namespace cirrel {

// The native end of the account pages' bridge: turns the page's load events and
// messages into a status and the user data of its last "close" or "merge"; the
// owning view polls both from the game thread. Messages count only from a page
// of the origin the owner loaded.
class ZelvorWebViewListener : public lang::Object, public pf::WebViewListener
{
public:
    enum Status : int32_t
    {
        NONE = 0,
        LOADING = 1,
        READY = 2,
        PAGE_LOADED = 3,
        PAGE_FAILED = 4,
        MERGE = 5,
        CLOSED = 6,
    };

    ZelvorWebViewListener() = default;

    Status getStatus() const;
    void setStatus(Status status);

    // The owner is about to load url: its origin is the only one whose pages
    // may send messages, once a page of it has loaded and until the view leaves
    // that origin's site.
    void setFrontUrl(const std::string& url);

    // The owner shows the page: what the page said while it was hidden no longer
    // counts (status READY). False, changing nothing, when the page in the view is
    // not the front's, which then gets neither tokens nor the show.
    bool prepareShow();

    void onWebViewPageLoaded(bool success, const std::string& url, pf::WebView& view) override;
    // 2 (the external browser) for "newWindow" links of http or https, 0 for other
    // "newWindow" links, else 1 (this view). A link that this view follows off the
    // front's site ends the trust.
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override;
    void onWebViewCallFromJavaScript(const std::string& message, pf::WebView& view) override;

    bool loadUrlIntoExternalBrowser(const std::string& url) const;
    bool isCommand(const util::JSON& message, const std::string& name) const;
    // "" for a key it does not know and for anything missing or mistyped.
    std::string retrieveJsonValue(const util::JSON& message, const std::string& key);
    void parseUserInformation(const std::string& message);
    std::string getUserData(const std::string& key) const;

private:
    // One mutex for the status, the user data and the origin: a message's data
    // are stored before its status, under one hold.
    mutable std::recursive_mutex m_mutex;
    Status m_status = NONE;
    std::map<std::string, std::string> m_userData;
    std::string m_frontOrigin;
    // The page in the view is the front's: taken at each successful load of a front
    // page, dropped at the owner's load, at a failed load and when the view leaves the site.
    bool m_trusted = false;
    // From the owner's load to the next load event; a "ready" heard meanwhile.
    bool m_awaitingFront = false;
    bool m_readyHeard = false;
};

} // namespace cirrel
