// The script host's cloud objects: the configuration, the account and cloud save,
// analytics, the video channel and the ads; and the script functions that reach them.
#include "core/GameLua.h"

#include "services/cloud/AnalyticsManager.h"
#include "cloud/Cloud.h"
#include "services/cloud/CloudConfiguration.h"
#include "cloud/CloudServiceException.h"
#include "services/cloud/CloudSync.h"
#include "services/cloud/ZelvorAccount.h"
#include "services/cloud/ZelvorAds.h"
#include "services/cloud/ZelvorChannel.h"
#include "cloud/ZelvorIdentity.h"
#include "cloud/notifications/NotificationService.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "lang/log.h"

#include <map>

namespace {

const char* const CLIENT_ID = "Catapax";
// Sent to the configuration and the cloud save, and also given to the ads as the "version"
// targeting parameter.
const char* const CLIENT_VERSION = "3.2.0";
const char* const DISTRIBUTION_CHANNEL = "generic_china";

// Carries all the worker needs, so the thread never reaches back into the host. The counted
// identity pointer keeps the identity alive until the job is done, even if the cloud objects are
// destroyed meanwhile.
struct PushRegistration : lang::Object
{
    bool enable = false;
    lang::Ptr<cirrel::Identity> identity;
    std::string token;
};

// The worker: nothing reaches the script, a failure is only logged.
void registerForNotificationService(lang::Ptr<PushRegistration> job)
{
    // The service is constructed inside the try block, so a failure there is logged like one in
    // the request itself, and no exception leaves the worker.
    try {
        cirrel::NotificationService service(job->identity.ptr(), job->token);
        if (job->enable)
            service.registerDevice();
        else
            service.unregisterDevice();
    } catch (const cirrel::CloudServiceException& e) {
        lang::log::log("", __FILE__, "registerForNotificationService", __LINE__, 2,
                       "Can't registerDevice to Remote Notificaiton Service: %s", e.what());
    } catch (...) {
        lang::log::log("", __FILE__, "registerForNotificationService", __LINE__, 2,
                       "Can't registerDevice to Remote Notificaiton Service. Unknown exception");
    }
}

} // namespace

// Builds the objects in the order of their dependencies: the configuration first, as the others
// are given it or an identity from it, then the account if its service is already known, then
// analytics, the channel and the ads. The channel and the ads are only constructed here;
// updateCloudObjects initializes them once a configuration has loaded.
void GameLua::createCloudObjects(const GameLuaConfig& config)
{
    // A build without a cloud server plays offline: none of the objects exists.
    if (cirrel::Cloud::serverUrl().empty())
        return;
    cloudConfiguration = std::make_unique<CloudConfiguration>(this, CLIENT_ID, CLIENT_VERSION, std::string(cloudSecret),
                                                              DISTRIBUTION_CHANNEL, "");
    // Answered from the cached service table of an earlier run.
    if (cloudConfiguration->isServiceAvailable(CloudConfiguration::identityLevel2()))
        createAccount();
    // Analytics starts under the account's identity when there is one, and under the configuration
    // otherwise. In the second case updateCloudObjects moves it to the account's identity if the
    // account is created later.
    if (account)
        analytics = std::make_unique<AnalyticsManager>(account->getZelvorIdentity(), m_state);
    else
        analytics = std::make_unique<AnalyticsManager>(cloudConfiguration.get(), m_state);
    analytics->startSession();
    channel = new ZelvorChannel(cloudConfiguration.get(), m_state, resources, flurry, config.audioPath, fileKey);
    ads = new ZelvorAds(cloudConfiguration.get(), m_state, context, resources, context->width(), context->height());
}

// Called at start when the cached table offers the service, or from updateCloudObjects when a
// loaded configuration does. The configuration must exist, and the callers make sure there is no
// account yet: a second call would replace both objects.
void GameLua::createAccount()
{
    // The configuration's login record keeps the device identity alive longer than both.
    const lang::Ptr<cirrel::Identity> device = cloudConfiguration->getIdentity();
    account = std::make_unique<ZelvorAccount>(this, device.ptr());
    cloudSync = std::make_unique<CloudSync>(this, device.ptr());
    cloudSync->setKeys(CLIENT_ID, CLIENT_VERSION, std::string(cloudSecret));
    // The account gets a plain pointer; the host goes on owning the cloud save.
    account->setCloudSync(cloudSync.get());
}

// The regular step that drives the cloud objects: it advances the account and the cloud save,
// reacts to a newly loaded configuration, sends an owed push registration and lastly updates the
// channel. Offline each part finds its object missing and does nothing.
void GameLua::updateCloudObjects()
{
    if (account) {
        // The account joins its own finished login threads.
        account->update();
        cloudSync->poll(account.get());
    }
    if (cloudConfiguration && cloudConfiguration->isConfigurationLoaded() && !configurationHandled) {
        // Both flags change before the work starts, so the next update does not go through this
        // block again for the same configuration.
        cloudConfiguration->configurationLoaded() = false;
        configurationHandled = true;
        const std::string& service = CloudConfiguration::identityLevel2();
        // Reached without an account when the cached table did not offer the service at start.
        // Analytics can be used unchecked because createCloudObjects makes it whenever it makes
        // the configuration.
        if (!account && cloudConfiguration->isServiceAvailable(service)) {
            createAccount();
            analytics->resetIdentity(account->getZelvorIdentity());
            lua::LuaTable change(m_state);
            change.setString("serviceName", service);
            change.setBoolean("available", true);
            // The script is told last, when the account exists and analytics already uses its
            // identity, so a handler may call the account functions at once.
            notify("EID_SERVICE_AVAILABILITY_CHANGED", change);
        }
        if (!account)
            lang::log::log("", __FILE__, "update", __LINE__, 2, "Zelvor Account not available with this configuration");
        if (channel) {
            // A channel that is already available only takes over the new settings; one that is
            // not goes through its full initialization.
            if (channel->isAvailable())
                channel->updateServiceConfiguration();
            else
                channel->initialize();
        }
        if (ads)
            ads->initialize();
    }
    // The login is tested here first because the debt is cleared before the attempt:
    // startPushRegistration refuses a device that has not logged in, and the registration would
    // then be lost. Only the latest switch is sent, so turning pushes on and then off before the
    // login results in a single unregistration.
    if (pushRegistrationOwed && cloudConfiguration && cloudConfiguration->getIdentity()->isLoggedIn()) {
        pushRegistrationOwed = false;
        startPushRegistration(pushRegistrationEnabled, pushToken);
    }
    if (channel)
        channel->update();
}

void GameLua::destroyCloudObjects()
{
    // Analytics goes first, with its session stopped while the objects behind it still exist: it
    // was given the account's identity or the configuration.
    if (analytics) {
        analytics->stopSession();
        analytics.reset();
    }
    cloudSync.reset();
    // Waits for a login still on the network: it uses the account.
    account.reset();
    // Both keep the configuration's address, so they go before it.
    ads = nullptr;
    channel = nullptr;
    cloudConfiguration.reset();
}

// Pushes reach the host on the game thread; only the channel's count.
void GameLua::routeRemoteNotification(const std::string& payload)
{
    // A payload for another service is ignored, as is any payload while there is no channel. While
    // the game is active the channel fetches its new content count right away; otherwise it is
    // handed the payload.
    if (!channel || cirrel::NotificationService::serviceIdFromRemoteNotification(payload) != ZelvorChannel::serviceName())
        return;
    if (active)
        channel->forceUpdateNewContent(true);
    else
        channel->onRemoteNotificationReceived(payload);
}

// True means that a worker was given the job, not that the service accepted it. False means that
// nothing started, for want of a configuration, a token or a login; setRemoteNotificationsEnabled
// uses this answer to decide whether the registration is still owed.
bool GameLua::startPushRegistration(bool enable, const std::string& token)
{
    if (!cloudConfiguration || token.empty())
        return false;
    lang::Ptr<cirrel::Identity> identity = cloudConfiguration->getIdentity();
    if (!identity->isLoggedIn())
        return false;
    lang::Ptr<PushRegistration> job(new PushRegistration);
    job->enable = enable;
    job->identity = identity;
    job->token = token;
    // The functor carries the counted job pointer, so the job outlives this function's own
    // reference to it.
    lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&registerForNotificationService, job), false));
    return true;
}

// The names are registered whether or not the cloud objects exist, so a script can call them
// offline. That is why the account functions below check for the account first, and then do
// nothing or answer false.
void GameLua::registerOnlineFunctions()
{
    registerMethod("loginZelvorId", this, &GameLua::loginZelvorId);
    registerMethod("logoutZelvorId", this, &GameLua::logoutZelvorId);
    registerMethod("showProfileView", this, &GameLua::showProfileView);
    registerMethod("cancelProfileLoading", this, &GameLua::cancelProfileLoading);
    registerMethod("cancelZelvorIdLogin", this, &GameLua::cancelZelvorIdLogin);
    registerMethod("setAccountParameter", this, &GameLua::setAccountParameter);
    registerMethod("showProfileViewTemp", this, &GameLua::showProfileViewTemp);
    registerMethod("isAccountViewActive", this, &GameLua::isAccountViewActive);
    registerMethod("shouldCloudOverwriteLocalSave", this, &GameLua::shouldCloudOverwriteLocalSave);
    registerMethod("setCloudRequestTimeout", this, &GameLua::setCloudRequestTimeout);
}

void GameLua::loginZelvorId(bool promptLogin, std::string parameter)
{
    // Without an account the request is dropped; it is not repeated when the account appears
    // later.
    if (!account)
        return;
    // The account keeps the thread and joins it, at the latest before it goes.
    account->startLogin(promptLogin, resources->getLocale(), parameter, context->width(), context->height());
}

void GameLua::logoutZelvorId()
{
    if (account)
        account->logoutZelvorId();
}

void GameLua::showProfileView()
{
    if (account)
        account->showProfileView();
}

void GameLua::cancelProfileLoading()
{
    if (account)
        account->cancelProfileLoading();
}

void GameLua::cancelZelvorIdLogin()
{
    if (account)
        account->cancelZelvorIdLogin();
}

void GameLua::setAccountParameter(std::string name, std::string value)
{
    if (account)
        account->setAccountParameter(name, value);
}

void GameLua::showProfileViewTemp()
{
    if (account)
        account->showProfileViewTemp();
}

bool GameLua::isAccountViewActive()
{
    // Also false when there is no account, so a script can't tell a closed view from a missing
    // account.
    return account && account->isViewActive();
}

bool GameLua::shouldCloudOverwriteLocalSave()
{
    // Without an account the answer is false, which leaves the local save in place.
    return account && account->shouldCloudOverwriteLocalSave();
}

// The SDK's setting: it holds whether or not the cloud save exists.
void GameLua::setCloudRequestTimeout(int ms)
{
    cirrel::Cloud::setRequestTimeout(ms);
}

// Collects a fresh set of parameters on each call. The customer is included only if the script has
// set it as a string, the version in every case, and the profile values only while the account is
// logged in.
void GameLua::setAdsTargeting()
{
    std::map<std::string, std::string> params;
    if (isString("customerString"))
        params["customer"] = getString("customerString");
    params["version"] = CLIENT_VERSION;
    if (account && account->isLoggedIn()) {
        for (const char* name : {"age", "gender"}) {
            const std::string value = account->getProfileParameter(name);
            // An empty profile value is left out, so the ads get no key without a value.
            if (!value.empty())
                params[name] = value;
        }
    }
    if (ads)
        ads->setTargetingParams(params);
}
