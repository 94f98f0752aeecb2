#pragma once

#include "cloud/TokenFetch.h"
#include "cloud/Workers.h"
#include "lang/Functor.h"
#include "lang/Ptr.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pf {
class WebView;
}

namespace cirrel {

class IdentityLevel2;
class ZelvorWebViewListener;

// The user's profile page in a platform web view: loaded hidden, shown when
// asked, polled once per frame on the game thread. The page URL (with the
// access token) is built on a worker, and so is a fresh token for a page shown
// after its token expired. While loading, the first callback means
// loaded and the second failed; once shown, logged out and closed.
class ProfileWebView
{
public:
    enum Status : int32_t
    {
        NONE = 0,
        CREATING_URL = 1,
        URL_READY = 2,
        URL_FAILED = 3,
        LOADING = 4,
        LOADED = 5,
        SHOWN = 6,
        FAILED = 7,
    };

    // The identity is not owned: it outlives this view, and so every worker of it.
    explicit ProfileWebView(IdentityLevel2* identity);
    // Waits for the URL workers that still run.
    virtual ~ProfileWebView();
    ProfileWebView(const ProfileWebView&) = delete;
    ProfileWebView& operator=(const ProfileWebView&) = delete;

    void setIdentity(IdentityLevel2* identity);
    // Names must be identifiers (letters, digits, "_", no leading digit); others
    // are refused and logged.
    void setParameter(const std::string& name, const std::string& value);
    // a, b, c, d: the view's rectangle (the page is told c - a by d - b).
    void loadView(int a, int b, int c, int d, const lang::Functor& first, const lang::Functor& second, int timeout,
                  const std::string& language);
    // With the identity's token expired the page shows once update() has a fresh one;
    // when none comes, the second callback.
    void showView(const lang::Functor& first, const lang::Functor& second);
    void update();
    Status getStatus() const;
    void setStatus(Status status);
    void removeView();
    void setTimeout(int seconds);
    void setCallbacks(const lang::Functor& first, const lang::Functor& second);
    // "" without a web view or an answer.
    std::string executeJavaScript(const std::string& script);
    void asyncExecuteJavaScript(const std::string& script);
    // Fetches the access token (may log in): worker thread only.
    std::string createRequestUrl(int a, int b, int c, int d, const std::string& language);

private:
    void gotoCreateUrlState(int a, int b, int c, int d, const std::string& language);
    struct UrlArguments
    {
        IdentityLevel2* identity;
        int a, b, c, d;
        std::string language;
    };
    void createRequestUrlFunctor(UrlArguments arguments, unsigned generation);
    void gotoLoadingState(const std::string& url);
    std::string buildUrl(IdentityLevel2* identity, int a, int b, int c, int d, const std::string& language);
    // False, with nothing sent, when the page in the view is not the front's.
    bool showPage(const std::string& token);
    // A copy runs, so the callback may replace the callbacks or delete this view.
    static void call(const std::unique_ptr<lang::Functor>& callback);

    IdentityLevel2* m_identity;
    // Written by the current URL worker too.
    std::atomic<int32_t> m_status{NONE};
    lang::Ptr<pf::WebView> m_webView;
    lang::Ptr<ZelvorWebViewListener> m_listener;
    std::unique_ptr<lang::Functor> m_first;
    std::unique_ptr<lang::Functor> m_second;
    time_t m_deadline = 0;
    std::map<std::string, std::string> m_parameters;
    // The URL workers, a replaced one kept until it has finished.
    Workers m_workers;

    // The URL worker's results: only the current generation's worker writes.
    std::mutex m_urlMutex;
    unsigned m_generation = 0;
    std::string m_requestUrl;

    // The identity's current token for showView(); whether a show waits for it.
    TokenFetch m_token;
    bool m_pendingShow = false;
};

} // namespace cirrel
