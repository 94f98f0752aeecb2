/*
 * Runs the account page in a platform web view as a state machine driven by update(). load()
 * creates the view and starts a worker that builds the URL, since fetching a token may take time;
 * update() then opens the URL, waits for the listener to report the page ready and, once shown,
 * reads the tokens and profile the page leaves there. The worker and the game thread share the
 * state, the URL and a generation number, guarded by m_urlMutex where they must change together.
 * Results go to the owner as return values of update() and, for a login, through the view model.
 */
#include "cloud/ZelvorIdentityWebView.h"

#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/JsonUserProfileParser.h"
#include "cloud/Utils.h"
#include "cloud/ZelvorIdentity.h"
#include "cloud/ZelvorWebViewListener.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "pf/WebView.h"
#include "pf/WebViewLuaListener.h"
#include "pf/getInstallationID.h"

#include <charconv>
#include <utility>

namespace cirrel {

namespace {

const char* const kTag = "ZelvorIdentityWebView";
// Put before each call into the page, as in Zelvor.Platform.WebView.bringToFront().
const char* const kPrefix = "Zelvor.Platform.WebView.";

} // namespace

ZelvorIdentityWebView::ZelvorIdentityWebView(Identity* device, ZelvorIdentity* user, ViewModel& model)
    : ViewProvider(model, user, device), m_listener(new ZelvorWebViewListener)
{
}

ZelvorIdentityWebView::~ZelvorIdentityWebView()
{
    // The workers use this object's fields: they end first.
    m_workers.joinAll();
    // The platform view points at the listener: it goes before it.
    m_webView = nullptr;
    m_listener = nullptr;
}

ViewProvider::State ZelvorIdentityWebView::getState() const
{
    return m_viewState.load(std::memory_order_acquire);
}

void ZelvorIdentityWebView::setState(State state)
{
    // Pairs with the acquire in getState(): a thread that sees the new state also sees what was
    // written before it.
    m_viewState.store(state, std::memory_order_release);
}

void ZelvorIdentityWebView::load(int a, int b, int c, int d, int timeoutSeconds, const std::string& language,
                                 const std::string& initialView)
{
    if (!m_webView) {
        m_webView = new pf::WebView(a, b, c, d, true);
        m_listener->setStatus(ZelvorWebViewListener::NONE);
    }
    m_webView->setListener(m_listener.ptr());
    const State state = getState();
    if (state == LOADED) {
        // A page that is already loaded is not fetched again. Back in LOADING, the next update()
        // finds the listener still READY and reports READY to the new caller.
        setState(LOADING);
        return;
    }
    if (state == LOADING || state == CREATING_URL)
        return;
    // The clock starts before the URL is built, so the worker's time counts towards the page's
    // limit.
    setTimeout(timeoutSeconds);
    gotoCreateUrlState(a, b, c, d, language, initialView);
}

void ZelvorIdentityWebView::gotoCreateUrlState(int a, int b, int c, int d, const std::string& language,
                                               const std::string& initialView)
{
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(m_urlMutex);
        // The new number makes the result of each earlier worker stale, and it changes together
        // with the state, so an old worker cannot overwrite CREATING_URL.
        generation = ++m_generation;
        setState(CREATING_URL);
    }
    // An earlier worker may still wait on the network: it is kept, not joined here.
    try {
        m_workers.start(lang::Functor(&ZelvorIdentityWebView::createRequestUrlFunctor, this,
                                      UrlArguments{a, b, c, d, language, initialView}, generation));
    } catch (const std::exception&) {
        // Not thrown to the caller of load(): the next update() reports it as FAILED, the same way
        // as a URL that could not be built.
        setState(URL_FAILED);
    }
}

// Runs on a worker. An exception from buildUrl() ends here and becomes URL_FAILED, since without
// it update() would wait in CREATING_URL for good.
void ZelvorIdentityWebView::createRequestUrlFunctor(UrlArguments arguments, unsigned generation)
{
    std::string url;
    bool built = false;
    try {
        url = buildUrl(arguments.a, arguments.b, arguments.c, arguments.d, arguments.language, arguments.initialView);
        built = true;
    } catch (...) {
    }
    // Taken only after the URL is built: update() and cancelLoad() take the same mutex on the game
    // thread and must not wait for the network.
    std::lock_guard<std::mutex> lock(m_urlMutex);
    // After a cancel and a new load only the new worker's result counts.
    if (generation == m_generation) {
        if (built)
            m_requestUrl = url;
        // Set after m_requestUrl, because update() reads the URL as soon as it sees URL_READY.
        setState(built ? URL_READY : URL_FAILED);
    }
}

std::string ZelvorIdentityWebView::createRequestUrl(int a, int b, int c, int d, const std::string& language,
                                                    const std::string& initialView)
{
    return buildUrl(a, b, c, d, language, initialView);
}

// Usually called on a worker, since getAccessToken() may have to fetch a token. It reads the model
// without a lock, which is why the failure code there is atomic.
std::string ZelvorIdentityWebView::buildUrl(int a, int b, int c, int d, const std::string& language,
                                            const std::string& initialView)
{
    ZelvorIdentity* user = getLevel2Identity();
    Identity* device = getLevel1Identity();
    if (!user || !device)
        throw CloudServiceException("Login page without an identity", -1);
    const ViewModel& model = *getModel();
    const ServiceConfiguration service = user->getServiceConfiguration(IdentityLevel2::getServiceName());
    const std::string front = service.getParameter(model.upgrade ? "upgradeFront" : "authenticateFront");
    // The page receives access tokens: never over plain text.
    if (pf::WebViewLuaListener::getOrigin(front).rfind("https://", 0) != 0)
        throw CloudServiceException("The login page is not served over https", -1);
    std::string url = front;
    if (model.upgrade) {
        url += "?accessToken=" + Utils::URLEncode(user->getAccessToken(Identity::OWN_TOKEN));
    } else {
        url += "?accessToken=" + Utils::URLEncode(device->getAccessToken(Identity::OWN_TOKEN));
        url += "&initialView=" + Utils::URLEncode(initialView);
        // Read once, so that the test and the text use the same value even if a login changes it
        // in between. A refused refresh adds &refreshFailure=401, for example.
        const int32_t refreshFailure = model.refreshFailureCode.load();
        if (refreshFailure != 0)
            url += "&refreshFailure=" + Utils::int64_to_string(refreshFailure);
    }
    url += "&serviceRoot=" + Utils::URLEncode(device->getServerUrl());
    // The rectangle is given by its edges: a = 100 and c = 900 make width=800.
    url += "&width=" + Utils::int64_to_string(c - a) + "&height=" + Utils::int64_to_string(d - b);
    url += "&locale=" + Utils::URLEncode(Utils::getPreferredLanguage(language));
    return url;
}

void ZelvorIdentityWebView::gotoLoadingState(const std::string& url)
{
    setState(LOADING);
    // Clears the status of an earlier page before the new one loads; a READY left over would end
    // the loading state at once.
    m_listener->setStatus(ZelvorWebViewListener::LOADING);
    // Only pages of the front's origin may log anyone in.
    m_listener->setFrontUrl(url);
    m_webView->loadUrl(url);
}

int ZelvorIdentityWebView::update()
{
    // Stands before the test for a view, so that workers of a cancelled load are released too.
    m_workers.releaseFinished();
    if (!m_webView)
        return NOTHING;
    int result = NOTHING;
    try {
        switch (getState()) {
        case URL_READY: {
            std::string url;
            {
                std::lock_guard<std::mutex> lock(m_urlMutex);
                url = m_requestUrl;
            }
            gotoLoadingState(url);
            break;
        }
        case URL_FAILED:
            result = FAILED;
            break;
        case LOADING:
            result = handleLoadingViewState();
            break;
        case SHOWN:
            // show() returns nothing, so a page it refused is reported here, once, on the next
            // frame.
            if (std::exchange(m_showRefused, false))
                result = FAILED;
            else
                result = m_pendingShow ? handlePendingShow() : handleShowViewState();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "update", __LINE__, 1, "Login page failed: %s", e.what());
        // An exception becomes an ordinary failure, so the owner's callback still runs and the
        // view is closed below.
        result = FAILED;
    }
    // The view ends with its result, except after a merge: there the page still has work to do and
    // stays in LOADED, ready to be shown again.
    if (result == FAILED || result == LOGGED_OUT || (result == LOGGED_IN && !getModel()->mergeRequired)) {
        m_webView = nullptr;
        setState(IDLE);
    }
    return result;
}

int ZelvorIdentityWebView::handleLoadingViewState()
{
    const ZelvorWebViewListener::Status page = m_listener->getStatus();
    if (page == ZelvorWebViewListener::READY) {
        setState(LOADED);
        return READY;
    }
    if (page == ZelvorWebViewListener::PAGE_FAILED || timeout()) {
        setState(IDLE);
        return FAILED;
    }
    return NOTHING;
}

int ZelvorIdentityWebView::handleShowViewState()
{
    const ZelvorWebViewListener::Status page = m_listener->getStatus();
    // The page speaks first: until it closes or asks for a merge there is nothing to report.
    if (page != ZelvorWebViewListener::CLOSED && page != ZelvorWebViewListener::MERGE)
        return NOTHING;
    if (page == ZelvorWebViewListener::CLOSED) {
        m_webView->hide();
        if (m_listener->getUserData("isLoggedOut") == "true")
            return LOGGED_OUT;
    }
    ViewModel& model = *getModel();
    model.mergeRequired = page == ZelvorWebViewListener::MERGE;
    // Leaves SHOWN before the data is read, so that the next frame does not handle the same page
    // status twice when the view stays for a merge.
    setState(LOADED);
    if (!getTokensFromWebView())
        return FAILED;
    const std::string profile = m_listener->getUserData("profile");
    if (profile.empty())
        return FAILED;
    // Parsed into a local first: a profile that cannot be read leaves the model's old profile and
    // its JSON as they were, a matching pair.
    UserProfile parsed;
    try {
        parsed = JsonUserProfileParser().parse(profile);
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "handleShowViewState", __LINE__, 1, "Failed to parse user profile JSON: %s",
                       e.what());
        return FAILED;
    }
    model.profileJson = profile;
    model.profile = parsed;
    return LOGGED_IN;
}

bool ZelvorIdentityWebView::getTokensFromWebView()
{
    const std::string refresh = m_listener->getUserData("refreshToken");
    const std::string access = m_listener->getUserData("accessToken");
    const std::string expiresIn = m_listener->getUserData("expiresIn");
    if (refresh.empty() || access.empty())
        return false;
    long seconds = 0;
    // The whole text must be a number. "3600" gives an expiry one hour from now; "3600s" or an
    // empty text counts as 0, so the token is treated as expiring now.
    const auto [end, error] = std::from_chars(expiresIn.data(), expiresIn.data() + expiresIn.size(), seconds);
    if (error != std::errc() || end != expiresIn.data() + expiresIn.size())
        seconds = 0;
    // The page's number may lie anywhere in long's range: the sum saturates instead of wrapping.
    const long expiry = lang::Math::addSaturated(static_cast<long>(Clock::seconds()), seconds);
    getModel()->tokens = Tokens(access, refresh, expiry);
    return true;
}

void ZelvorIdentityWebView::show(const std::string& viewName)
{
    if (!m_webView)
        throw CloudServiceException("Cannot show view - ZelvorIdentity view has not been loaded", -1);
    // Set before the token is known: update() handles both the waiting and the shown page under
    // SHOWN, told apart by m_pendingShow.
    setState(SHOWN);
    m_pendingShow.reset();
    m_showRefused = false;
    // A page kept loaded for hours must not get the token it was loaded with.
    Identity* device = getLevel1Identity();
    // No value means that the token is still being fetched. The view name is then kept, and
    // handlePendingShow() finishes the job on a later frame without holding up the game.
    const std::optional<std::string> token = device ? m_deviceToken.current(*device) : std::string();
    if (token)
        m_showRefused = !showPage(viewName, *token);
    else
        m_pendingShow = viewName;
}

int ZelvorIdentityWebView::handlePendingShow()
{
    const std::optional<std::string> token = m_deviceToken.fetched();
    if (!token)
        return NOTHING;
    const std::string viewName = *m_pendingShow;
    // Cleared before the outcome is known, so one request leads to one attempt; after it, update()
    // goes on to handleShowViewState().
    m_pendingShow.reset();
    if (token->empty()) {
        lang::log::log(kTag, __FILE__, "handlePendingShow", __LINE__, 1, "Login page not shown: no device token");
        return FAILED;
    }
    return showPage(viewName, *token) ? NOTHING : FAILED;
}

bool ZelvorIdentityWebView::showPage(const std::string& viewName, const std::string& deviceToken)
{
    // What the page said while it was hidden, or while a show waited for the token,
    // was the hidden page's; and tokens go only into the front's own page.
    if (!m_listener->prepareShow()) {
        lang::log::log(kTag, __FILE__, "showPage", __LINE__, 1,
                       "Login page not shown: the page in the view is not the front's");
        return false;
    }
    const ViewModel& model = *getModel();
    const std::string prefix = kPrefix;
    // The profile page continues with what the page already holds, while the other views start
    // afresh.
    if (viewName != "profile")
        asyncExecuteJavaScript(prefix + "reset()");
    for (const auto& [name, value] : model.parameters) {
        // The name becomes part of the script itself and cannot be quoted like the value, so a
        // name such as a-b is left out and the rest of the page still starts.
        if (!Utils::isIdentifier(name)) {
            lang::log::log(kTag, __FILE__, "show", __LINE__, 1, "Page parameter left out: its name is not an identifier");
            continue;
        }
        asyncExecuteJavaScript(prefix + "Parameter." + name + " = " + Utils::javaScriptQuoted(value));
    }
    asyncExecuteJavaScript(prefix + "updateLevel1AccessToken(" + Utils::javaScriptQuoted(deviceToken) + ")");
    // The lists go in without quotes, as script expressions, so the model must hold valid script
    // text. An empty one would leave setOwnerList() without its argument and is skipped.
    if (!model.ownerList.empty())
        asyncExecuteJavaScript(prefix + "setOwnerList(" + model.ownerList + ")");
    if (!model.userList.empty())
        asyncExecuteJavaScript(prefix + "setUserList(" + model.userList + ")");
    const std::string userToken = getLevel2Identity() ? getLevel2Identity()->getAccessTokenValue() : std::string();
    if (!userToken.empty())
        asyncExecuteJavaScript(prefix + "updateLevel2AccessToken(" + Utils::javaScriptQuoted(userToken) + ")");
    if (!viewName.empty())
        asyncExecuteJavaScript(prefix + "start(" + Utils::javaScriptQuoted(viewName) + ")");
    asyncExecuteJavaScript(prefix + "setPersistentGuid(" + Utils::javaScriptQuoted(pf::getInstallationID()) + ")");
    asyncExecuteJavaScript(prefix + "bringToFront()");
    // The view becomes visible last, after the scripts that prepare the page have been handed
    // over.
    m_webView->show();
    return true;
}

void ZelvorIdentityWebView::cancelLoad()
{
    {
        // A worker still running then writes nothing.
        std::lock_guard<std::mutex> lock(m_urlMutex);
        ++m_generation;
        setState(IDLE);
    }
    m_pendingShow.reset();
    m_webView = nullptr;
}

void ZelvorIdentityWebView::removeLoginView()
{
    m_pendingShow.reset();
    m_webView = nullptr;
}

std::string ZelvorIdentityWebView::executeJavaScript(const std::string& script)
{
    if (!m_webView)
        return std::string();
    const std::unique_ptr<std::string> answer = m_webView->executeJavaScript(script);
    // No answer and an empty answer look the same to the caller.
    return answer ? *answer : std::string();
}

void ZelvorIdentityWebView::asyncExecuteJavaScript(const std::string& script)
{
    if (m_webView)
        m_webView->asyncExecuteJavaScript(script);
}

bool ZelvorIdentityWebView::isViewReady() const
{
    // Asks the listener and not the state, so it can be true a frame before update() has reported
    // READY.
    return m_listener->getStatus() == ZelvorWebViewListener::READY;
}

// Zero or a negative number means no limit, which is stored as deadline 0 and which timeout()
// tests first.
void ZelvorIdentityWebView::setTimeout(int seconds)
{
    // Seconds of time(): a far deadline stays far, where 32 bits would wrap into the past.
    m_deadline = seconds > 0 ? lang::Math::addSaturated(Clock::seconds(), static_cast<time_t>(seconds)) : 0;
}

bool ZelvorIdentityWebView::timeout() const
{
    // The deadline's own second still counts as in time: with 30 seconds set at 1000, the timeout
    // comes at 1031.
    return m_deadline != 0 && m_deadline < Clock::seconds();
}

} // namespace cirrel
