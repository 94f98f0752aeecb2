#pragma once

#include "services/cloud/CloudSyncListener.h"
#include "cloud/Workers.h"
#include "lang/Ptr.h"

#include <memory>
#include <mutex>
#include <string>

class CloudSync;
class GameLua;

namespace cirrel {
class Identity;
class ProfileWebView;
class ZelvorIdentity;
} // namespace cirrel

// The player's account: the user identity (no guest accounts) over the device
// identity, its login and profile pages, and the events that tell the script
// what came of them. The login runs on threads the object owns; everything else
// on the game thread.
class ZelvorAccount : public CloudSyncListener
{
public:
    // Neither is owned; the host may be null (nothing is published then).
    ZelvorAccount(GameLua* host, cirrel::Identity* deviceIdentity);
    // Joins the login threads first: they use the identity.
    ~ZelvorAccount() override;
    ZelvorAccount(const ZelvorAccount&) = delete;
    ZelvorAccount& operator=(const ZelvorAccount&) = delete;

    // Blocking: the body of a login thread.
    void loginZelvorId(bool showView, const std::string& language, const std::string& initialView, int width,
                       int height);
    // The script's login: loginZelvorId on a thread of its own, joined once done.
    void startLogin(bool showView, const std::string& language, const std::string& initialView, int width,
                    int height);
    bool isLoginInProgress() const;
    bool isLoggedIn() const;
    void cancelZelvorIdLogin();
    void logoutZelvorId();
    // Game thread, once per frame.
    void update();
    void showProfileView();
    void showProfileViewTemp();
    void cancelProfileLoading();
    bool isViewActive() const;
    void setAccountParameter(const std::string& name, const std::string& value);
    std::string getProfileParameter(const std::string& name) const;
    bool shouldCloudOverwriteLocalSave() const;
    void handleSyncFailure() override;
    void setCloudSync(CloudSync* cloudSync) { m_cloudSync = cloudSync; }
    cirrel::ZelvorIdentity* getZelvorIdentity() const { return m_identity.ptr(); }

private:
    void loadLoginViewSuccessCallback();
    void loadLoginViewFailureCallback();
    void showLoginViewSuccessCallback();
    void showLoginViewFailureCallback();
    void loadProfileSuccessCallback();
    void loadProfileFailureCallback();
    void logoutProfileCallback();
    void closeProfileCallback();
    void notify(const char* eventId);
    // Deletes the profile view, or marks it when its update is running.
    void dropProfileView();

    GameLua* const m_host;
    // Shared with the login threads, under m_mutex.
    mutable std::mutex m_mutex;
    bool m_preloadRequested = false;
    bool m_showRequested = false;
    bool m_loginFinished = false;
    bool m_loginInProgress = false;
    bool m_cancelled = false;
    bool m_loadFailed = false;
    int m_viewHeight = 0;
    int m_viewWidth = 0;
    bool m_showView = false;
    std::string m_initialView;
    std::string m_language;

    cirrel::Identity* const m_deviceIdentity;
    // Counted: the analytics session may hold the user identity too.
    lang::Ptr<cirrel::ZelvorIdentity> m_identity;
    std::unique_ptr<cirrel::ProfileWebView> m_profileView;
    bool m_profileViewUpdating = false;
    bool m_profileViewDropped = false;
    CloudSync* m_cloudSync = nullptr;

    // The login threads; the finished ones are joined on the next start and frame.
    cirrel::Workers m_logins;
};
