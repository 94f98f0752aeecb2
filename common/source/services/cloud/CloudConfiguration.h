#pragma once

#include "cloud/Identity.h"
#include "cloud/ServiceConfiguration.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <atomic>
#include <ctime>
#include <string>

class GameLua;

namespace cirrel {
class ZelvorDeviceIdentity;
}

// The game's entry into the cloud: owns the device identity, logs it in on a
// detached thread (which also fetches the service configuration) and answers
// whether a service is offered. Polled once per frame; never waits on the network.
class CloudConfiguration
{
public:
    // What the object shares with its login thread, so that the object may go while
    // a login still runs.
    class Login : public lang::Object
    {
    public:
        explicit Login(cirrel::ZelvorDeviceIdentity* identity);

        // The login thread's body.
        void fetchCloudConfiguration();

        const lang::Ptr<cirrel::ZelvorDeviceIdentity> identity;
        // Set once the identity logged in; the host clears it.
        std::atomic<bool> configurationLoaded{false};
        std::atomic<bool> loginInProgress{false};
    };

    // Logs in to cirrel::Cloud::serverUrl(). The secret is only a signing key.
    CloudConfiguration(GameLua* host, const std::string& clientId, const std::string& clientVersion,
                       const std::string& clientSecret, const std::string& distributionChannel,
                       const std::string& definition);
    ~CloudConfiguration();
    CloudConfiguration(const CloudConfiguration&) = delete;
    CloudConfiguration& operator=(const CloudConfiguration&) = delete;

    // Game thread. Starts a login thread when none runs and more than 60 seconds
    // passed since the last one started.
    bool isConfigurationLoaded();
    bool isServiceAvailable(const std::string& name) const;
    cirrel::ServiceConfiguration getServiceConfiguration(const std::string& name) const;
    lang::Ptr<cirrel::Identity> getIdentity() const;
    // The flag the host clears after it handled the first load.
    std::atomic<bool>& configurationLoaded() { return m_login->configurationLoaded; }
    bool isLoginInProgress() const { return m_login->loginInProgress; }

    static const std::string& identityLevel2();

    // Runs a login on the calling thread.
    void fetchCloudConfiguration() { m_login->fetchCloudConfiguration(); }

private:
    const lang::Ptr<Login> m_login;
    time_t m_lastLoginStart;
    GameLua* const m_host;
};
