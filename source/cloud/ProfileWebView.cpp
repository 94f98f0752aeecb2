/*
 * Loads and shows a web page with the user's profile, as a state machine that update moves on.
 * loadView starts a worker that builds the page's address; update hands the address to the view,
 * waits until the listener reports the page ready and calls the first callback. showView then
 * passes parameters, profile and token to the page by script. Worker and game thread share the
 * atomic status and, under m_urlMutex, the address and the generation. Most failures only set a
 * status, which a later update turns into the second callback.
 */
#include "cloud/ProfileWebView.h"

#include "cloud/Clock.h"
#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/Utils.h"
#include "cloud/ZelvorWebViewListener.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "pf/WebView.h"
#include "pf/WebViewLuaListener.h"

#include <charconv>

namespace cirrel {

namespace {

const char* const kPrefix = "Zelvor.Platform.WebView.";

} // namespace

ProfileWebView::ProfileWebView(IdentityLevel2* identity) : m_identity(identity), m_listener(new ZelvorWebViewListener)
{
}

ProfileWebView::~ProfileWebView()
{
    // The workers use this object's fields: they end first.
    m_workers.joinAll();
    // The platform view points at the listener: it goes before it.
    m_webView = nullptr;
    m_listener = nullptr;
}

void ProfileWebView::setIdentity(IdentityLevel2* identity)
{
    m_identity = identity;
}

void ProfileWebView::setParameter(const std::string& name, const std::string& value)
{
    // showPage writes the name unquoted into a script, so it has to be an identifier; the value is
    // quoted there and may hold any text.
    if (!Utils::isIdentifier(name)) {
        lang::log::log("ProfileWebView", __FILE__, "setParameter", __LINE__, 1,
                       "Page parameter refused: its name is not an identifier");
        return;
    }
    m_parameters[name] = value;
}

void ProfileWebView::loadView(int a, int b, int c, int d, const lang::Functor& first, const lang::Functor& second,
                              int timeout, const std::string& language)
{
    // Replaced even when a load is already under way, so its outcome goes to the latest caller.
    setCallbacks(first, second);
    const int32_t status = getStatus();
    if (status == CREATING_URL || status == LOADING || status == SHOWN)
        return;
    // A loaded page answers at once: the callback runs before loadView returns.
    if (status == LOADED) {
        call(m_first);
        return;
    }
    // A failed load removed its view, so the next one creates another and clears what the listener
    // noted about the old page.
    if (!m_webView) {
        m_webView = new pf::WebView(a, b, c, d, true);
        m_listener->setStatus(ZelvorWebViewListener::NONE);
    }
    m_webView->setListener(m_listener.ptr());
    // The time starts before the address is built, so a slow worker uses up part of it, though
    // update checks the deadline only while LOADING.
    setTimeout(timeout);
    gotoCreateUrlState(a, b, c, d, language);
}

void ProfileWebView::gotoCreateUrlState(int a, int b, int c, int d, const std::string& language)
{
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(m_urlMutex);
        // Makes every earlier worker outdated: one started as 1 finds 2 here when it ends and
        // drops its result. Number and status change under one lock, so such a worker cannot
        // overwrite CREATING_URL in between.
        generation = ++m_generation;
        m_status.store(CREATING_URL, std::memory_order_release);
    }
    // An earlier worker may still wait on the network: it is kept, not joined.
    try {
        // The identity of this load: setIdentity on the game thread does not reach a running worker.
        m_workers.start(lang::Functor(&ProfileWebView::createRequestUrlFunctor, this,
                                      UrlArguments{m_identity, a, b, c, d, language}, generation));
    } catch (const std::exception&) {
        // No worker runs that could report the failure, so it is set here for update to find.
        m_status.store(URL_FAILED, std::memory_order_release);
    }
}

void ProfileWebView::createRequestUrlFunctor(UrlArguments arguments, unsigned generation)
{
    std::string url;
    bool built = false;
    // Whatever is thrown becomes URL_FAILED below; otherwise the status would stay at CREATING_URL
    // and the load would never end.
    try {
        url = buildUrl(arguments.identity, arguments.a, arguments.b, arguments.c, arguments.d, arguments.language);
        built = true;
    } catch (...) {
    }
    // Taken only after the slow building, so update does not wait for the network. The address is
    // written before the status, so whoever sees URL_READY finds it complete.
    std::lock_guard<std::mutex> lock(m_urlMutex);
    if (generation == m_generation) {
        if (built)
            m_requestUrl = url;
        m_status.store(built ? URL_READY : URL_FAILED, std::memory_order_release);
    }
}

std::string ProfileWebView::createRequestUrl(int a, int b, int c, int d, const std::string& language)
{
    // Runs on the caller's thread and touches neither the status nor the stored address.
    return buildUrl(m_identity, a, b, c, d, language);
}

std::string ProfileWebView::buildUrl(IdentityLevel2* identity, int a, int b, int c, int d, const std::string& language)
{
    if (!identity)
        throw CloudServiceException("Profile page without an identity", -1);
    const std::string front =
        identity->getServiceConfiguration(IdentityLevel2::getServiceName()).getParameter("profileFront");
    // The page receives the access token: never over plain text.
    if (pf::WebViewLuaListener::getOrigin(front).rfind("https://", 0) != 0)
        throw CloudServiceException("The profile page is not served over https", -1);
    const std::string token = identity->getAccessToken(Identity::OWN_TOKEN);
    // The four numbers are edges, not sizes: 10, 20, 330, 500 give width=320 and height=480.
    return front + "?accessToken=" + Utils::URLEncode(token) + "&width=" + Utils::int64_to_string(c - a) +
           "&height=" + Utils::int64_to_string(d - b) + "&serviceRoot=" + identity->getServerUrl() +
           "&locale=" + Utils::URLEncode(Utils::getPreferredLanguage(language));
}

void ProfileWebView::gotoLoadingState(const std::string& url)
{
    // Both statuses are set before loadUrl, so that a report from the page is not overwritten, and
    // a READY left by an earlier page does not count for this one.
    m_status.store(LOADING, std::memory_order_release);
    m_listener->setStatus(ZelvorWebViewListener::LOADING);
    m_listener->setFrontUrl(url);
    try {
        m_webView->loadUrl(url);
    } catch (const std::exception& e) {
        lang::log::log("ProfileWebView", __FILE__, "gotoLoadingState", __LINE__, 1, "Loading the page failed: %s",
                       e.what());
        m_status.store(FAILED, std::memory_order_release);
    }
}

void ProfileWebView::update()
{
    // Comes before the check for a view, so finished workers are released without one too.
    m_workers.releaseFinished();
    if (!m_webView)
        return;
    int32_t status = getStatus();
    if (status == URL_READY) {
        std::string url;
        {
            std::lock_guard<std::mutex> lock(m_urlMutex);
            url = m_requestUrl;
        }
        gotoLoadingState(url);
        // Read again because loadUrl may have thrown: the FAILED it left is then handled in this
        // same update.
        status = getStatus();
    } else if (status == URL_FAILED) {
        status = FAILED;
        m_status.store(FAILED, std::memory_order_release);
    }
    if (status == LOADING) {
        const ZelvorWebViewListener::Status page = m_listener->getStatus();
        if (page == ZelvorWebViewListener::READY) {
            m_status.store(LOADED, std::memory_order_release);
            call(m_first);
            return;
        }
        // Checked after READY, so a page that is ready counts as loaded even past its deadline.
        // Zero means no deadline; 1030 expires once the clock shows 1031.
        if (page == ZelvorWebViewListener::PAGE_FAILED || (m_deadline != 0 && Clock::seconds() > m_deadline)) {
            status = FAILED;
            m_status.store(FAILED, std::memory_order_release);
        }
    }
    if (status == SHOWN && m_pendingShow) {
        // No value means the token is still on its way, and a later update asks again; an empty
        // one means there is none, and the show fails.
        const std::optional<std::string> token = m_token.fetched();
        if (!token)
            return;
        m_pendingShow = false;
        if (token->empty())
            lang::log::log("ProfileWebView", __FILE__, "update", __LINE__, 1, "Profile page not shown: no access token");
        else if (showPage(*token))
            return;
        status = FAILED;
        m_status.store(FAILED, std::memory_order_release);
    }
    // The status stays FAILED, but without a view the next update returns at its top, so the
    // callback is called once.
    if (status == FAILED) {
        // The view goes before the callback, which may delete this object.
        removeView();
        call(m_second);
        return;
    }
    if (status == SHOWN && m_listener->getStatus() == ZelvorWebViewListener::CLOSED) {
        const bool loggedOut = m_listener->getUserData("isLoggedOut") == "true";
        if (Cloud::isWebViewPreloadEnabled()) {
            m_webView->hide();
            // Replaces CLOSED, so the same closing is not handled again when the page is next
            // shown.
            m_listener->setStatus(ZelvorWebViewListener::READY);
            m_status.store(LOADED, std::memory_order_release);
        } else {
            removeView();
            m_status.store(NONE, std::memory_order_release);
        }
        // Here the callbacks are those of showView: the first reports a logout, the second a plain
        // closing. The call comes last because the callback may delete this object.
        call(loggedOut ? m_first : m_second);
    }
}

void ProfileWebView::showView(const lang::Functor& first, const lang::Functor& second)
{
    // Set first, so that a refused show below can replace it with FAILED.
    m_status.store(SHOWN, std::memory_order_release);
    setCallbacks(first, second);
    // A page kept loaded for hours must not get the token it was loaded with.
    const std::optional<std::string> token = m_identity ? m_token.current(*m_identity) : std::string();
    // Without a token at hand the page is not shown yet; update does it when the token arrives.
    m_pendingShow = !token;
    // A refused show fails at the next update, as one without a token does.
    if (token && !showPage(*token))
        m_status.store(FAILED, std::memory_order_release);
}

bool ProfileWebView::showPage(const std::string& token)
{
    // A "close" the page sent while it was kept hidden is not the shown page's; and
    // the token goes only into the front's own page.
    if (!m_listener->prepareShow()) {
        lang::log::log("ProfileWebView", __FILE__, "showPage", __LINE__, 1,
                       "Profile page not shown: the page in the view is not the front's");
        return false;
    }
    const std::string prefix = kPrefix;
    asyncExecuteJavaScript(prefix + "reset()");
    // Drops the parameters of an earlier show, so only those set now reach the page.
    asyncExecuteJavaScript(prefix + "Parameter = {}");
    for (const auto& [name, value] : m_parameters)
        asyncExecuteJavaScript(prefix + "Parameter." + name + " = " + Utils::javaScriptQuoted(value));
    // The profile goes over as one quoted string of JSON text, empty without an identity.
    const std::string profile = m_identity ? m_identity->getUserProfileJSON() : std::string();
    asyncExecuteJavaScript(prefix + "setUserProfile(" + Utils::javaScriptQuoted(profile) + ")");
    asyncExecuteJavaScript(prefix + "bringToFront()");
    asyncExecuteJavaScript(prefix + "updateLevel2AccessToken(" + Utils::javaScriptQuoted(token) + ")");
    if (m_webView)
        m_webView->show();
    return true;
}

ProfileWebView::Status ProfileWebView::getStatus() const
{
    return static_cast<Status>(m_status.load(std::memory_order_acquire));
}

void ProfileWebView::setStatus(Status status)
{
    m_status.store(status, std::memory_order_release);
}

// Also cancels a show that waits for its token, as no page is left to receive it. The status is
// left to the caller, and the listener stays for the next view.
void ProfileWebView::removeView()
{
    m_pendingShow = false;
    m_webView = nullptr;
}

// Zero or less turns the deadline off; 30 at a clock of 1000 gives 1030.
void ProfileWebView::setTimeout(int seconds)
{
    // Seconds of time(): a far deadline stays far, where 32 bits would wrap into the past.
    m_deadline = seconds > 0 ? lang::Math::addSaturated(Clock::seconds(), static_cast<time_t>(seconds)) : 0;
}

void ProfileWebView::setCallbacks(const lang::Functor& first, const lang::Functor& second)
{
    m_first = std::make_unique<lang::Functor>(first);
    m_second = std::make_unique<lang::Functor>(second);
}

std::string ProfileWebView::executeJavaScript(const std::string& script)
{
    if (!m_webView)
        return std::string();
    // A null answer becomes an empty string, the same as without a view, so the caller cannot tell
    // the two apart.
    const std::unique_ptr<std::string> answer = m_webView->executeJavaScript(script);
    return answer ? *answer : std::string();
}

void ProfileWebView::asyncExecuteJavaScript(const std::string& script)
{
    if (m_webView)
        m_webView->asyncExecuteJavaScript(script);
}

void ProfileWebView::call(const std::unique_ptr<lang::Functor>& callback)
{
    if (!callback)
        return;
    // The callback may load again, which replaces the stored functor, or delete this object; the
    // local copy stays alive until it returns.
    const lang::Functor copy = *callback;
    copy();
}

} // namespace cirrel
