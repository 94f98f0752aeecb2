/*
 * Keeps a user logged in on top of a device identity, in two ways. login() tries the base class's
 * login and, in guest mode, falls back to a guest account obtained with the device's token. The
 * other way is the account pages: a view provider fills the shared view model, and update() turns
 * its results into stored tokens, a login state and a callback. Both ways write m_loginState, so
 * storing a result takes the store lock, and a login or logout that ends first can cancel an
 * exchange still on the network.
 */
#include "cloud/ZelvorIdentity.h"

#include "cloud/CloudServiceZelvorLoginRequiredException.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/IdentityUsers.h"
#include "cloud/JsonAccessParser.h"
#include "cloud/Request.h"
#include "cloud/SecureStorage.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ZelvorIdentityWebView.h"
#include "cloud/getServiceUrl.h"
#include "lang/log.h"
#include "pf/getInstallationID.h"

namespace cirrel {

namespace {

const char* const kTag = "ZelvorIdentity";
const char* const kGuestIdentifier = "ZelvorGuestLoginIdentifier";

} // namespace

ZelvorIdentity::ZelvorIdentity(Identity* deviceIdentity, GuestMode guestMode)
    : IdentityLevel2(deviceIdentity), m_guestMode(guestMode)
{
    // With guest mode on, the pages open as the upgrade page, whose URL carries this identity's
    // token instead of the device's.
    m_model.upgrade = guestMode == GUEST_MODE_ENABLED;
    // The provider keeps a pointer to m_model and to this identity, so neither may move or end
    // before it.
    m_viewProvider = std::make_unique<ZelvorIdentityWebView>(deviceIdentity, this, m_model);
}

ZelvorIdentity::~ZelvorIdentity()
{
    // Its URL workers read this identity: they end first.
    m_viewProvider.reset();
}

void ZelvorIdentity::login()
{
    // loginGuestAccount() and registerGuestAccount() take this lock again further down the same
    // call, so it must stay re-entrant for one thread.
    const LoginLock lock(*this);
    storeLoginState(LOGGING_IN, 0);
    try {
        loginOrFallBack();
    } catch (const std::exception& e) {
        // Whatever failed, the login ends failed, unless a logout has set the state.
        if (!exchangeCancelled() && getLoginState() != FAILED) {
            // Only a cloud exception carries a code; a failure of another type is stored as -1.
            const auto* cloud = dynamic_cast<const CloudServiceException*>(&e);
            storeLoginState(FAILED, cloud ? cloud->code : -1);
        }
        throw;
    }
}

// Sorts the failures of the base login. In guest mode a 401 is stored as FAILED, then the state
// goes back to LOGGING_IN and the guest login runs; a 500 is rethrown. Without guest mode a 401
// becomes the login-required exception, while a 500 is rethrown only if no refresh token is
// stored. With one stored the call returns normally, so callers must look at the state and not
// only for an exception.
void ZelvorIdentity::loginOrFallBack()
{
    try {
        // Its state comes with the rest of what it stores (loginStored).
        IdentityLevel2::login();
    } catch (const CloudServiceZelvorLoginRequiredException&) {
        if (exchangeCancelled())
            throw;
        // Passing the current code back leaves it unchanged; only the state moves.
        storeLoginState(FAILED, getErrorCode());
        throw;
    } catch (const CloudServiceException& e) {
        // The logout that cancelled this login has set the state already.
        if (exchangeCancelled())
            throw;
        storeLoginState(FAILED, e.code);
        const bool loginRequired = isResponseStatusLoginRequired(e.code);
        if (isGuestMode()) {
            if (!loginRequired)
                throw;
            // The state must leave FAILED here: login() marks a later failure only when it does
            // not find FAILED, so a failed guest login would otherwise keep the refresh's code.
            storeLoginState(LOGGING_IN, e.code);
            loginGuestAccount();
            return;
        }
        if (loginRequired)
            throw CloudServiceZelvorLoginRequiredException(
                "Zelvor login required, existing refresh token was not authorized", -1);
        // The kept refresh token serves the next try; the state tells the failure.
        if (SecureStorage().get(getRefreshTokenName()).empty())
            throw;
    }
}

void ZelvorIdentity::storeLoginState(LoginState state, int errorCode)
{
    const auto store = storeLock();
    // The code goes first, so that a thread which sees FAILED finds the code that belongs to it.
    setErrorCode(errorCode);
    m_loginState.store(state);
}

void ZelvorIdentity::loginStored()
{
    setErrorCode(0);
    m_loginState.store(LOGGED_IN);
}

void ZelvorIdentity::loginForgotten()
{
    m_loginState.store(IDLE);
}

std::string ZelvorIdentity::getAccessToken(AccessTokenRetrievalMode mode)
{
    if (mode == OWN_TOKEN) {
        // Opened before the token is read: after a logout that ends first, the fetch
        // stores nothing and the token is not handed out.
        const Exchange exchange(*this);
        const UserProfile profile = getUserProfile();
        // Only the exact text "false" asks for a new profile. Guests are left out because an
        // account without an e-mail address has nothing to confirm.
        if (!profile.getAccountId().empty() && !isGuestAccount() && profile.getParameter("isConfirmed") == "false") {
            // A confirmation made meanwhile (by e-mail) shows in a fresh profile.
            const std::string token = IdentityLevel2::getAccessToken(OWN_TOKEN);
            fetchUserProfile(token);
            return token;
        }
    }
    return IdentityLevel2::getAccessToken(mode);
}

std::string ZelvorIdentity::getRefreshTokenName() const
{
    return "ZelvorIdentityRefreshToken";
}

void ZelvorIdentity::retrieveTokens()
{
    // Outside guest mode new tokens can come only from the user, so the caller is told to show the
    // login page.
    if (!isGuestMode())
        throw CloudServiceZelvorLoginRequiredException("Zelvor login required, refresh token not available", -1);
    loginGuestAccount();
}

// Shared by guest login and registration, which differ only in the path. The URL comes from this
// identity's service, but the request is sent in the name of the device.
void ZelvorIdentity::guestRequest(const char* path)
{
    Identity* device = deviceIdentity();
    if (!device)
        throw CloudServiceException("User identity without a device identity", -1);
    FormData form;
    form.append("persistentGuid", pf::getInstallationID());
    Request request(getServiceUrl(*this, getServiceName()) + path);
    request << FormDataBody(form);
    const Tokens tokens = JsonAccessParser().parse(HttpCloudClient().post(*device, request, OWN_TOKEN).body);
    // The new token is passed by hand since it is not stored yet. If the profile request throws,
    // storeLogin() is not reached and the new tokens are dropped.
    const ProfileReply profile = requestUserProfile(tokens.getAccessToken());
    storeLogin(tokens, &profile);
}

void ZelvorIdentity::registerGuestAccount()
{
    const LoginLock lock(*this);
    guestRequest("guest/register");
}

void ZelvorIdentity::loginGuestAccount()
{
    const LoginLock lock(*this);
    try {
        guestRequest("guest/login");
    } catch (const CloudServiceException& e) {
        // 401 and 403 are taken to mean that no guest account exists yet, so one is registered.
        // Another code, such as 500, is passed on, and after a logout no account is created.
        if ((e.code != 401 && e.code != 403) || exchangeCancelled())
            throw;
        registerGuestAccount();
    }
}

bool ZelvorIdentity::isGuestAccount()
{
    return !isLoggedIn() || getUserProfile().getParameter("email").empty();
}

std::string ZelvorIdentity::getGuestLoginIdentifier() const
{
    SecureStorage storage;
    std::string identifier = storage.get(kGuestIdentifier);
    if (identifier.empty()) {
        identifier = UniqueDeviceIdentifier::getIdentifier();
        // Stored once, the identifier stays the same even if the device identifier later changes.
        storage.set(kGuestIdentifier, identifier);
    }
    return identifier;
}

bool ZelvorIdentity::isResponseStatusLoginRequired(int status)
{
    return status == 401 || status == 403 || status == 404 || status == 412;
}

void ZelvorIdentity::setCallbacks(const lang::Functor& onSuccess, const lang::Functor& onFailure)
{
    // A second action started before the first has reported replaces its callbacks, which then do
    // not run.
    m_onSuccess = std::make_unique<lang::Functor>(onSuccess);
    m_onFailure = std::make_unique<lang::Functor>(onFailure);
}

void ZelvorIdentity::loadLoginView(int x, int y, int width, int height, const lang::Functor& onSuccess,
                                   const lang::Functor& onFailure, int timeoutSeconds, const std::string& language,
                                   const std::string& initialView)
{
    setCallbacks(onSuccess, onFailure);
    m_loginState.store(LOADING_VIEW);
    m_viewProvider->load(x, y, width, height, timeoutSeconds, language, initialView);
}

void ZelvorIdentity::showLoginView(const lang::Functor& onSuccess, const lang::Functor& onFailure,
                                   const std::string& viewName)
{
    IdentityUsers users;
    // The provider reads both lists from the model while it shows the page, so they are filled
    // before show().
    m_model.ownerList = users.getOwners();
    m_model.userList = users.getLoggedInUsers();
    setCallbacks(onSuccess, onFailure);
    m_loginState.store(VIEW_SHOWN);
    m_viewProvider->show(viewName);
}

void ZelvorIdentity::showProfileView(const lang::Functor& onSuccess, const lang::Functor& onFailure)
{
    setCallbacks(onSuccess, onFailure);
    m_loginState.store(VIEW_SHOWN);
    // This view name is special to the provider: the page is not reset before it starts.
    m_viewProvider->show("profile");
}

void ZelvorIdentity::cancelLoginViewLoad()
{
    m_viewProvider->cancelLoad();
}

void ZelvorIdentity::update()
{
    const int result = m_viewProvider->update();
    switch (result) {
    case ViewProvider::READY:
        m_loginState.store(VIEW_LOADED);
        call(m_onSuccess);
        break;
    case ViewProvider::LOGGED_IN: {
        try {
            // Not the login mutex: a login still on the network must not hold up the
            // frame. It is cancelled instead, so its outcome cannot replace this one.
            const auto store = storeLock();
            cancelExchanges();
            updateTokens(m_model.tokens);
            holdProfile(m_model.profile);
            SecureStorage().set(profileKey(), m_model.profileJson);
            // An account that came through a merge also becomes an owner, which
            // shouldLocalStateSyncWithCloudState() asks for later.
            IdentityUsers users;
            users.addLoggedInUser(m_model.profile.getAccountId());
            if (m_model.mergeRequired)
                users.addOwner(m_model.profile.getAccountId());
            // In the same step as the tokens, as a login's store does.
            m_loginState.store(LOGGED_IN);
        } catch (const std::exception& e) {
            lang::log::log(kTag, __FILE__, "update", __LINE__, 1, "Storing the login failed: %s", e.what());
            m_loginState.store(LOGGED_IN);
        }
        // The store lock ended with the try block, so the callback may start another action on
        // this identity without holding it.
        call(m_onSuccess);
        break;
    }
    case ViewProvider::FAILED:
        m_loginState.store(FAILED);
        call(m_onFailure);
        break;
    case ViewProvider::LOGGED_OUT:
        m_loginState.store(LOGGED_IN);
        call(m_onFailure);
        break;
    default:
        break;
    }
}

bool ZelvorIdentity::shouldLocalStateSyncWithCloudState()
{
    if (!isLoggedIn())
        return false;
    // One copy serves both tests, so a profile replaced meanwhile cannot mix two accounts.
    const UserProfile profile = getUserProfile();
    return IdentityUsers().isOwner(profile.getAccountId()) && profile.getParameter("isConfirmed") == "false";
}

void ZelvorIdentity::setParameter(std::string name, const std::string& value)
{
    // A parameter stays for later shows until it is overwritten. The page gets it at the next
    // show, and only if its name is an identifier.
    m_model.parameters[std::move(name)] = value;
}

void ZelvorIdentity::call(const std::unique_ptr<lang::Functor>& callback)
{
    if (!callback)
        return;
    // A copy runs, so the callback may replace the callbacks.
    const lang::Functor copy = *callback;
    copy();
}

} // namespace cirrel
