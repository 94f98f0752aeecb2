/*
 * Keeps the device identity in a reference-counted record and logs it in on a background thread.
 * Polling isConfigurationLoaded drives everything: it reports a finished login, or starts one when
 * none is running and the wait is over. The two threads meet only in that record, through its
 * atomic flags and the identity. Service queries go straight to the identity.
 */
#include "services/cloud/CloudConfiguration.h"

#include "cloud/Clock.h"
#include "cloud/Cloud.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "lang/Functor.h"
#include "lang/Thread.h"

namespace {

// A failed login is retried only after this many seconds.
constexpr time_t RETRY_SECONDS = 60;

void runLogin(lang::Ptr<CloudConfiguration::Login> login)
{
    login->fetchCloudConfiguration();
}

} // namespace

CloudConfiguration::Login::Login(cirrel::ZelvorDeviceIdentity* identity) : identity(identity) {}

void CloudConfiguration::Login::fetchCloudConfiguration()
{
    try {
        identity->login();
        configurationLoaded = true;
    } catch (...) {
        // Only the retry a minute later shows a failure: the game plays on offline.
    }
    // Cleared last, after success has been recorded and on failure as well; left set, it would
    // block further attempts.
    loginInProgress = false;
}

CloudConfiguration::CloudConfiguration(GameLua* host, const std::string& clientId, const std::string& clientVersion,
                                       const std::string& clientSecret, const std::string& distributionChannel,
                                       const std::string& definition)
    : m_login(new Login(new cirrel::ZelvorDeviceIdentity(cirrel::Cloud::serverUrl(), clientId, clientVersion,
                                                         clientSecret, "", distributionChannel, definition, ""))),
      m_lastLoginStart(0),
      m_host(host)
{
    (void)m_host;
}

CloudConfiguration::~CloudConfiguration() = default;

bool CloudConfiguration::isConfigurationLoaded()
{
    Login& login = *m_login;
    if (login.configurationLoaded)
        return true;
    // If the host has cleared the flag, it is set again here while the identity is logged in, so
    // no second login starts.
    if (login.identity->isLoggedIn()) {
        login.configurationLoaded = true;
        return true;
    }
    if (login.loginInProgress)
        return false;
    // A login may have ended between the two questions: the next call answers true.
    if (login.identity->isLoggedIn())
        return false;
    const time_t now = cirrel::Clock::seconds();
    // A login started at second 1000 allows the next one at 1061. The initial 0 lets the first
    // call through.
    if (now <= m_lastLoginStart + RETRY_SECONDS)
        return false;
    // Set before the thread starts; set afterwards, it could overwrite the clearing done by a
    // quick login and stay true for good.
    login.loginInProgress = true;
    m_lastLoginStart = now;
    try {
        // The thread holds the shared record, never this object.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&runLogin, m_login), false));
    } catch (...) {
        // No thread will clear it in this case. The start time stays, so the next attempt waits as
        // after a failed login.
        login.loginInProgress = false;
    }
    return false;
}

bool CloudConfiguration::isServiceAvailable(const std::string& name) const
{
    lang::Ptr<cirrel::ZelvorDeviceIdentity> identity = m_login->identity;
    return identity->isServiceAvailable(name);
}

cirrel::ServiceConfiguration CloudConfiguration::getServiceConfiguration(const std::string& name) const
{
    return m_login->identity->getServiceConfiguration(name);
}

lang::Ptr<cirrel::Identity> CloudConfiguration::getIdentity() const
{
    return m_login->identity;
}

const std::string& CloudConfiguration::identityLevel2()
{
    static const std::string name = "identityLevel2";
    return name;
}
