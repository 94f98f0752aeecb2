/*
 * Logs the device in with its identifier, model, system and time-zone offset plus the client's
 * settings, then reads the service configuration with the new access token, all under one login
 * lock.
 */
#include "cloud/ZelvorDeviceIdentity.h"

#include "cloud/Level1LoginRequest.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/Utils.h"
#include "lang/Ptr.h"
#include "pf/DeviceInfo.h"

namespace cirrel {

ZelvorDeviceIdentity::ZelvorDeviceIdentity(const std::string& serverUrl, const std::string& clientId,
                                           const std::string& clientVersion, const std::string& clientSecret,
                                           const std::string& locale, const std::string& distributionChannel,
                                           const std::string& definition, const std::string& buildId)
    : IdentityLevel1(serverUrl, clientId, clientVersion, clientSecret),
      m_locale(locale),
      m_distributionChannel(distributionChannel),
      m_definition(definition),
      m_buildId(buildId)
{
}

void ZelvorDeviceIdentity::login()
{
    const LoginLock lock(*this);
    const std::string guid = UniqueDeviceIdentifier::getIdentifier();
    const std::string utcOffset = Utils::getOffsetFromUTC();
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo);
    const Level1LoginRequest request(m_serverUrl, m_clientId, m_clientVersion, guid, device->getModel(),
                                     device->getOSName(), device->getOSVersion(), m_clientSecret,
                                     m_distributionChannel, m_locale, utcOffset, m_definition, m_buildId);
    const Tokens tokens = request.execute();
    // The token is passed by hand because updateTokens() has not run yet. The order matters: if
    // this fetch throws, the new tokens are not stored, so tokens and configuration change only
    // after both requests have succeeded.
    fetchConfiguration(tokens.getAccessToken());
    updateTokens(tokens);
}

} // namespace cirrel
