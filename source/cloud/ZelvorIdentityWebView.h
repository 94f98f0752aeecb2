#pragma once

#include "cloud/TokenFetch.h"
#include "cloud/ViewModel.h"
#include "cloud/Workers.h"
#include "lang/Ptr.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace pf {
class WebView;
}

namespace cirrel {

class ZelvorWebViewListener;

// The login, upgrade and profile pages of the user identity in a platform web
// view. The page URL (with the access tokens) is built on a worker, and so is a
// fresh token for a page shown after its token expired; everything else runs on
// the game thread.
class ZelvorIdentityWebView : public ViewProvider
{
public:
    enum : State
    {
        IDLE = 0,
        CREATING_URL = 1,
        URL_READY = 2,
        URL_FAILED = 3,
        LOADING = 4,
        LOADED = 5,
        SHOWN = 6,
    };

    ZelvorIdentityWebView(Identity* device, ZelvorIdentity* user, ViewModel& model);
    // Waits for the URL workers that still run.
    ~ZelvorIdentityWebView() override;

    void load(int a, int b, int c, int d, int timeoutSeconds, const std::string& language,
              const std::string& initialView) override;
    // Throws CloudServiceException -1 without a loaded view. With the device's
    // token expired the page shows once a fresh one has been fetched (update()).
    void show(const std::string& viewName) override;
    void cancelLoad() override;
    // Never throws.
    int update() override;
    State getState() const override;
    void setState(State state) override;

    void removeLoginView();
    // "" without a web view or an answer.
    std::string executeJavaScript(const std::string& script);
    void asyncExecuteJavaScript(const std::string& script);
    bool isViewReady() const;
    void setTimeout(int seconds);
    bool timeout() const;
    // May log in: worker thread only. Throws when the front is not https.
    std::string createRequestUrl(int a, int b, int c, int d, const std::string& language,
                                 const std::string& initialView);

private:
    void gotoCreateUrlState(int a, int b, int c, int d, const std::string& language, const std::string& initialView);
    struct UrlArguments
    {
        int a, b, c, d;
        std::string language;
        std::string initialView;
    };
    void createRequestUrlFunctor(UrlArguments arguments, unsigned generation);
    void gotoLoadingState(const std::string& url);
    int handleLoadingViewState();
    int handleShowViewState();
    int handlePendingShow();
    // False, with nothing sent, when the page in the view is not the front's.
    bool showPage(const std::string& viewName, const std::string& deviceToken);
    bool getTokensFromWebView();
    std::string buildUrl(int a, int b, int c, int d, const std::string& language, const std::string& initialView);

    lang::Ptr<pf::WebView> m_webView;
    lang::Ptr<ZelvorWebViewListener> m_listener;
    time_t m_deadline = 0;
    // The URL workers, a replaced one kept until it has finished.
    Workers m_workers;
    // Written by the current URL worker too.
    std::atomic<int32_t> m_viewState{IDLE};

    // The URL worker's results: only the current generation's worker writes.
    std::mutex m_urlMutex;
    unsigned m_generation = 0;
    std::string m_requestUrl;

    // The device's current token for show(); the view name of a show that waits for it.
    TokenFetch m_deviceToken;
    std::optional<std::string> m_pendingShow;
    // The last show found another page than the front's: the next update fails.
    bool m_showRefused = false;
};

} // namespace cirrel
