/*
 * Runs the player's login, login page and profile page, and tells the script the outcome through
 * events and Lua tables. A login blocks on a worker thread and hands over its results as flags
 * under m_mutex. update(), called once per frame on the game thread, takes those flags, drives
 * both pages and publishes the account after a finished login. Callbacks from loading the login
 * page only set flags for update(), while those of the profile page notify the script directly.
 * With the cloud disabled no identity is made, so m_identity has to be checked before use.
 */
#include "services/cloud/ZelvorAccount.h"

#include "core/GameLua.h"
#include "cloud/Cloud.h"
#include "cloud/CloudServiceLoginInProgressException.h"
#include "cloud/CloudServiceZelvorLoginRequiredException.h"
#include "services/cloud/CloudSync.h"
#include "cloud/ProfileWebView.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ZelvorIdentity.h"
#include "lang/Format.h"
#include "lang/Functor.h"
#include "lang/log.h"
#include "lua/LuaTable.h"

namespace {

const char* const kTag = "ZelvorAccount";
const int kViewTimeout = 30;

} // namespace

// When the cloud is disabled the constructor stops before publishing or creating anything, and
// m_identity stays null.
ZelvorAccount::ZelvorAccount(GameLua* host, cirrel::Identity* deviceIdentity)
    : m_host(host), m_deviceIdentity(deviceIdentity)
{
    if (!cirrel::Cloud::isEnabled())
        return;
    if (m_host) {
        m_host->setBoolean("g_zelvor_account_available", true);
        m_host->setString("CloudSdkUniqueDeviceIdentifier", cirrel::UniqueDeviceIdentifier::getIdentifier());
    }
    m_identity = new cirrel::ZelvorIdentity(m_deviceIdentity, cirrel::ZelvorIdentity::GUEST_MODE_DISABLED);
}

ZelvorAccount::~ZelvorAccount()
{
    // A login thread still running blocks here: it uses the identity.
    m_logins.joinAll();
    // The view was built with a raw pointer to the identity, so it goes before this object's
    // reference does.
    m_profileView.reset();
    m_identity = nullptr;
}

// Call it with m_mutex released: the script may answer an event by calling methods that lock it,
// and one thread cannot lock a std::mutex twice.
void ZelvorAccount::notify(const char* eventId)
{
    if (m_host)
        m_host->notify(eventId, lua::LuaTable());
}

// Leaves its outcome as flags instead of sending events, since the script belongs to the game
// thread. A second call during a running login returns at once and keeps the first call's view
// settings.
void ZelvorAccount::loginZelvorId(bool showView, const std::string& language, const std::string& initialView,
                                  int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loginInProgress)
            return;
        m_showView = showView;
        m_viewWidth = width;
        m_viewHeight = height;
        m_language = language;
        m_initialView = initialView;
        // Already being logged in counts as a finished login, so update() publishes the account
        // again. Without an identity nothing is marked finished.
        if (!m_identity || m_identity->isLoggedIn()) {
            m_loginFinished = m_identity != nullptr;
            return;
        }
        m_loginInProgress = true;
    }
    bool finished = false;
    bool showRequested = false;
    bool preloadRequested = false;
    bool loadFailed = false;
    try {
        // Runs without the mutex, so update() can go on locking it on the game thread while this
        // call blocks.
        m_identity->login();
        finished = true;
    } catch (const cirrel::CloudServiceLoginInProgressException&) {
        showRequested = showView;
    } catch (const cirrel::CloudServiceZelvorLoginRequiredException&) {
        // A visible login asks for the page at once; a quiet one at most loads it ahead, if
        // preloading is enabled. In the same way, the cloud errors caught next are reported only
        // for a visible login.
        if (showView)
            showRequested = true;
        else if (cirrel::Cloud::isWebViewPreloadEnabled())
            preloadRequested = true;
    } catch (const cirrel::CloudServiceException&) {
        loadFailed = showView;
    } catch (...) {
        lang::log::log(kTag, __FILE__, "loginZelvorId", __LINE__, 1, "Unexpected Zelvor login error\n");
    }
    // Results are ORed in, so a flag that update() has not taken yet is kept. The running mark
    // falls under the same lock, so a waiting cancel acts only once the results are in.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginFinished = m_loginFinished || finished;
    m_showRequested = m_showRequested || showRequested;
    m_preloadRequested = m_preloadRequested || preloadRequested;
    m_loadFailed = m_loadFailed || loadFailed;
    m_loginInProgress = false;
}

void ZelvorAccount::startLogin(bool showView, const std::string& language, const std::string& initialView,
                               int width, int height)
{
    try {
        m_logins.start(lang::Functor(&ZelvorAccount::loginZelvorId, this, showView, language, initialView, width,
                                     height));
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "startLogin", __LINE__, 1, "Starting the login failed: %s", e.what());
    }
}

bool ZelvorAccount::isLoginInProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginInProgress;
}

bool ZelvorAccount::isLoggedIn() const
{
    return m_identity && m_identity->isLoggedIn();
}

// Only leaves a mark; update() carries it out on the game thread, together with stopping the page
// load.
void ZelvorAccount::cancelZelvorIdLogin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
}

// The view's update() and loadView() may run a script callback that ends here. Deleting the view
// then would destroy an object whose method is still running, so the caller of that method does
// the reset afterwards.
void ZelvorAccount::dropProfileView()
{
    if (m_profileViewUpdating)
        m_profileViewDropped = true;
    else
        m_profileView.reset();
}

void ZelvorAccount::logoutZelvorId()
{
    if (m_identity) {
        m_identity->cancelLoginViewLoad();
        m_identity->logout();
    }
    dropProfileView();
    if (m_host)
        m_host->getTable("ZelvorAccount").getTable("profile").remove("id");
}

// Works in two locked passes with the view and identity updates between them, so flags set by
// callbacks during those updates are taken in the same frame. Calls into the script and the pages
// happen outside the locks.
void ZelvorAccount::update()
{
    m_logins.releaseFinished();
    if (!m_identity)
        return;
    bool cancel = false;
    bool loadFailed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A cancel during a running login waits for it to end.
        if (m_cancelled && !m_loginInProgress) {
            // Clearing m_loadFailed too keeps a cancelled login from being reported as failed.
            m_showRequested = m_loginFinished = m_cancelled = m_loadFailed = false;
            cancel = true;
        }
        if (m_loadFailed) {
            // A show request left standing could start loading the page again further down in this
            // same frame.
            m_showRequested = false;
            m_loadFailed = false;
            loadFailed = true;
        }
    }
    if (cancel)
        m_identity->cancelLoginViewLoad();
    if (loadFailed)
        notify("EID_ZELVOR_ID_LOGIN_LOAD_FAILURE");

    if (m_profileView) {
        // The script may drop the view from its callbacks: it goes after update returned.
        m_profileViewUpdating = true;
        m_profileView->update();
        m_profileViewUpdating = false;
        if (m_profileViewDropped) {
            m_profileViewDropped = false;
            m_profileView.reset();
        }
    }
    m_identity->update();

    bool show = false;
    bool load = false;
    bool finished = false;
    bool showView;
    int width, height;
    std::string language, initialView;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t state = m_identity->m_loginState.load();
        // A show request stands until the page is loaded. Say it is set while nothing is loaded:
        // this frame starts the load, frames in LOADING_VIEW do nothing, and the first frame in
        // VIEW_LOADED shows the page and clears the request.
        if (m_showRequested && state == cirrel::ZelvorIdentity::VIEW_LOADED) {
            show = m_showView;
            m_showRequested = false;
        }
        load = m_preloadRequested || (m_showRequested && state != cirrel::ZelvorIdentity::LOADING_VIEW);
        m_preloadRequested = false;
        finished = m_loginFinished;
        m_loginFinished = false;
        // Copied under the lock, because a login thread may overwrite them while the calls below
        // use them.
        showView = m_showView;
        width = m_viewWidth;
        height = m_viewHeight;
        language = m_language;
        initialView = m_initialView;
    }
    if (show) {
        m_identity->showLoginView(lang::Functor(&ZelvorAccount::showLoginViewSuccessCallback, this),
                                  lang::Functor(&ZelvorAccount::showLoginViewFailureCallback, this), initialView);
        notify("EID_ZELVOR_ID_SHOWING_LOGIN_VIEW");
    }
    if (load) {
        try {
            m_identity->loadLoginView(0, 0, width, height,
                                      lang::Functor(&ZelvorAccount::loadLoginViewSuccessCallback, this),
                                      lang::Functor(&ZelvorAccount::loadLoginViewFailureCallback, this),
                                      kViewTimeout, language, initialView);
        } catch (...) {
        }
    }
    if (!finished)
        return;
    // The sync is switched to the user identity before the script hears of the login, so a load or
    // save started from its handler runs as this user.
    if (m_cloudSync)
        m_cloudSync->setIdentity(m_identity.ptr());
    if (!m_host)
        return;
    m_host->getTable("CloudSync").setBoolean("mergeRequired", m_identity->isMergeRequired());
    const cirrel::UserProfile profile = m_identity->getUserProfile();
    // Without an account id the profile table is not filled and the accepted event is not sent.
    if (profile.getAccountId().empty())
        return;
    lua::LuaTable table = m_host->getTable("ZelvorAccount").getTable("profile");
    table.setString("id", profile.getAccountId());
    table.setString("email", profile.getParameter("email"));
    table.setBoolean("overwriteLocalSave", m_identity->shouldLocalStateSyncWithCloudState());
    m_host->setAdsTargeting();
    lua::LuaTable accepted(m_host->luaState());
    accepted.setBoolean("promptLogin", showView);
    accepted.setBoolean("profileAutoShow", m_identity->isMergeRequired());
    m_host->notify("EID_ZELVOR_ID_LOGIN_ACCEPTED", accepted);
}

void ZelvorAccount::showProfileView()
{
    if (!m_identity)
        return;
    if (!m_profileView) {
        m_profileView = std::make_unique<cirrel::ProfileWebView>(m_identity.ptr());
        m_profileView->setIdentity(m_identity.ptr());
    }
    m_profileViewDropped = false;
    if (m_host) {
        const lua::LuaTable stats = m_host->getTable("ZelvorAccount").getTable("stats");
        m_profileView->setParameter("totalScore", stats.getString("totalScoreString"));
        for (const char* name : {"totalStars", "maxStars", "totalFeathers", "maxFeathers"})
            m_profileView->setParameter(name, lang::Format("{0,d}", stats.getNumber(name)).format());
    }
    // Size and language are those last stored by loginZelvorId().
    int width, height;
    std::string language;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        width = m_viewWidth;
        height = m_viewHeight;
        language = m_language;
    }
    // A loaded view calls back at once, and the script may drop the view there.
    m_profileViewUpdating = true;
    try {
        m_profileView->loadView(0, 0, width, height, lang::Functor(&ZelvorAccount::loadProfileSuccessCallback, this),
                                lang::Functor(&ZelvorAccount::loadProfileFailureCallback, this), kViewTimeout,
                                language);
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "showProfileView", __LINE__, 1, "Profile web view loading failed: %s",
                       e.what());
    } catch (...) {
        lang::log::log(kTag, __FILE__, "showProfileView", __LINE__, 1,
                       "Profile web view loading failed for unknown reason");
    }
    m_profileViewUpdating = false;
    if (m_profileViewDropped) {
        m_profileViewDropped = false;
        m_profileView.reset();
    }
}

// Uses the page of the identity, not m_profileView, so cancelProfileLoading() does not touch it.
// The callbacks go in as close, logout; showView() in loadProfileSuccessCallback() takes them as
// logout, close.
void ZelvorAccount::showProfileViewTemp()
{
    if (!m_identity)
        return;
    try {
        m_identity->showProfileView(lang::Functor(&ZelvorAccount::closeProfileCallback, this),
                                    lang::Functor(&ZelvorAccount::logoutProfileCallback, this));
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "showProfileViewTemp", __LINE__, 1, "Profile web view loading failed: %s",
                       e.what());
    } catch (...) {
        lang::log::log(kTag, __FILE__, "showProfileViewTemp", __LINE__, 1,
                       "Profile web view loading failed for unknown reason");
    }
}

void ZelvorAccount::cancelProfileLoading()
{
    dropProfileView();
}

// A view marked for dropping counts as gone, though it exists until its running call returns.
bool ZelvorAccount::isViewActive() const
{
    if (m_identity && m_identity->m_loginState.load() == cirrel::ZelvorIdentity::VIEW_SHOWN)
        return true;
    return m_profileView && !m_profileViewDropped && m_profileView->getStatus() == cirrel::ProfileWebView::SHOWN;
}

void ZelvorAccount::setAccountParameter(const std::string& name, const std::string& value)
{
    if (m_identity)
        m_identity->setParameter(name, value);
}

std::string ZelvorAccount::getProfileParameter(const std::string& name) const
{
    return m_identity ? m_identity->getUserProfile().getParameter(name) : std::string();
}

bool ZelvorAccount::shouldCloudOverwriteLocalSave() const
{
    return m_identity && m_identity->shouldLocalStateSyncWithCloudState();
}

// Acts only in the LOGGED_IN state. The login page is then requested as a preload with m_showView
// off, so its success callback does not bring it up by itself.
void ZelvorAccount::handleSyncFailure()
{
    if (!m_identity || m_identity->m_loginState.load() != cirrel::ZelvorIdentity::LOGGED_IN)
        return;
    m_identity->cancelLoginViewLoad();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_showView = false;
        m_preloadRequested = true;
    }
    notify("EID_ZELVOR_ID_VIEW_CLOSED");
}

// A page loaded for a quiet preload stays hidden; one loaded for a visible login is shown by
// update().
void ZelvorAccount::loadLoginViewSuccessCallback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_showRequested = m_showView;
}

void ZelvorAccount::loadLoginViewFailureCallback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadFailed = true;
}

// The account is not published here: the flag makes update() do that.
void ZelvorAccount::showLoginViewSuccessCallback()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loginFinished = true;
    }
    notify("EID_ZELVOR_ID_VIEW_CLOSED");
}

void ZelvorAccount::showLoginViewFailureCallback()
{
    notify("EID_ZELVOR_ID_VIEW_CLOSED");
}

void ZelvorAccount::loadProfileSuccessCallback()
{
    if (m_profileView)
        m_profileView->showView(lang::Functor(&ZelvorAccount::logoutProfileCallback, this),
                                lang::Functor(&ZelvorAccount::closeProfileCallback, this));
    notify("EID_ZELVOR_PROFILE_LOAD_SUCCESS");
}

void ZelvorAccount::loadProfileFailureCallback()
{
    notify("EID_ZELVOR_PROFILE_LOAD_FAILURE");
}

// Nothing is logged out here. The script first hears that the page closed, then that a logout is
// wanted, which logoutZelvorId() carries out.
void ZelvorAccount::logoutProfileCallback()
{
    notify("EID_ZELVOR_ID_VIEW_CLOSED");
    notify("EID_ZELVOR_PROFILE_TRY_LOGOUT");
}

void ZelvorAccount::closeProfileCallback()
{
    notify("EID_ZELVOR_ID_VIEW_CLOSED");
}
