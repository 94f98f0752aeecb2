#pragma once

#include "cloud/IdentityLevel2.h"
#include "cloud/ViewModel.h"
#include "lang/Functor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace cirrel {

// The maker's account on top of a device identity: guest accounts, the decision
// which failures need the user, and the interactive login through the account
// pages, polled by update() on the game thread. login() may run on a worker.
class ZelvorIdentity : public IdentityLevel2
{
public:
    enum GuestMode : int32_t
    {
        GUEST_MODE_ENABLED = 0,
        GUEST_MODE_DISABLED = 1,
    };

    enum LoginState : int32_t
    {
        IDLE = 0,
        LOGGING_IN = 1,
        LOADING_VIEW = 2,
        VIEW_LOADED = 3,
        VIEW_SHOWN = 4,
        LOGGED_IN = 5,
        FAILED = 6,
    };

    // The device identity is not owned and must outlive this one.
    ZelvorIdentity(Identity* deviceIdentity, GuestMode guestMode);
    ~ZelvorIdentity() override;

    void login() override;
    // Refetches the profile of a confirmed-pending account on every own-token call.
    std::string getAccessToken(AccessTokenRetrievalMode mode) override;
    std::string getRefreshTokenName() const override;
    void retrieveTokens() override;

    void registerGuestAccount();
    void loginGuestAccount();
    bool isGuestMode() const { return m_guestMode == GUEST_MODE_ENABLED; }
    bool isGuestAccount();
    std::string getGuestLoginIdentifier() const;
    static bool isResponseStatusLoginRequired(int status);
    // The view model's refresh-failure code, which the login page's URL carries.
    int getErrorCode() const { return m_model.refreshFailureCode.load(); }
    void setErrorCode(int code) { m_model.refreshFailureCode.store(code); }

    void setCallbacks(const lang::Functor& onSuccess, const lang::Functor& onFailure);
    void loadLoginView(int x, int y, int width, int height, const lang::Functor& onSuccess,
                       const lang::Functor& onFailure, int timeoutSeconds, const std::string& language,
                       const std::string& initialView);
    void showLoginView(const lang::Functor& onSuccess, const lang::Functor& onFailure, const std::string& viewName);
    void showProfileView(const lang::Functor& onSuccess, const lang::Functor& onFailure);
    void cancelLoginViewLoad();
    void removeLoginView() {}
    ViewProvider* getViewProvider() const { return m_viewProvider.get(); }
    // Game thread, once per frame; the callbacks run inside it. Never throws.
    void update();
    bool isMergeRequired() const { return m_model.mergeRequired; }
    bool shouldLocalStateSyncWithCloudState();
    void setParameter(std::string name, const std::string& value);

    LoginState getLoginState() const { return static_cast<LoginState>(m_loginState.load()); }

    // Read by the account object directly.
    std::atomic<int32_t> m_loginState{IDLE};

protected:
    void loginStored() override;
    void loginForgotten() override;

private:
    static void call(const std::unique_ptr<lang::Functor>& callback);
    // login's steps inside its lock; what fails after the state went back to
    // LOGGING_IN (a guest login in place of a refused token) is left to login.
    void loginOrFallBack();
    // A login's state and error code; refused once a logout has cancelled the login.
    void storeLoginState(LoginState state, int errorCode);
    void guestRequest(const char* path);

    ViewModel m_model;
    std::unique_ptr<ViewProvider> m_viewProvider;
    std::unique_ptr<lang::Functor> m_onSuccess;
    std::unique_ptr<lang::Functor> m_onFailure;
    const GuestMode m_guestMode;
};

} // namespace cirrel
