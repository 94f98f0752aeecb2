/*
 * Collects the form fields that ad requests have in common. The constructor fills in the device,
 * screen and install fields; the tracker's update event and new targeting parameters change theirs
 * later. Requests get a copy made under the mutex, so they can add fields of their own without
 * touching the shared set.
 */
#include "cloud/ads/Config.h"

#include "cloud/Clock.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ads/AdService.h"
#include "cloud/ads/InstallTracker.h"
#include "pf/DeviceInfo.h"
#include "util/JSON.h"

namespace cirrel::ads {

Config::Config(Identity* identity, int screenWidth, int screenHeight)
    : m_identity(identity), m_screenWidth(screenWidth), m_screenHeight(screenHeight), m_sessionStart(-1)
{
    requireAdService(identity, "Ads/Config");
    m_commonData.append("did", UniqueDeviceIdentifier::getIdentifier());
    m_commonData.append("mn", pf::DeviceInfo().getManufacturer());
    m_commonData.append("sw", std::to_string(screenWidth));
    m_commonData.append("sh", std::to_string(screenHeight));
    // Subscribed before the first config makes the tracker, so this handler runs
    // before the tracker's own.
    m_updatedLink = lang::event::listen(InstallTracker::UPDATED, [this] {
        {
            lang::MutexLock lock(m_mutex);
            m_commonData.update("ia", m_tracker->appsList());
        }
        m_updatedLink = nullptr;
    });
    m_tracker = InstallTracker::shared(identity);
    m_commonData.append("ia", m_tracker->appsList());
}

Config::~Config() = default;

void Config::startSession()
{
    lang::MutexLock lock(m_mutex);
    m_sessionStart = Clock::millis();
}

FormData Config::commonRequestData() const
{
    lang::MutexLock lock(m_mutex);
    FormData data = m_commonData;
    // -1 means no session has started. The field goes into the copy and is worked out anew on each
    // call: started at 10000 ms and asked at 14900 ms, it is 4.
    if (m_sessionStart != -1)
        data.append("sd", std::to_string((Clock::millis() - m_sessionStart) / 1000));
    return data;
}

void Config::setTargetingParams(const std::map<std::string, std::string>& params)
{
    m_targetingParams = params;
    // The text is built before the lock is taken, which keeps the hold short for requests copying
    // the fields.
    const std::string text = util::toJSON(params).toString(false);
    lang::MutexLock lock(m_mutex);
    m_commonData.update("cs", text);
}

} // namespace cirrel::ads
