#pragma once

#include "cloud/FormData.h"
#include "cloud/Identity.h"
#include "lang/Mutex.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <cstdint>
#include <map>
#include <string>

namespace cirrel::ads {

class InstallTracker;

// What every ad request of one manager shares: identity, screen size, the common
// form fields, the targeting parameters and the session start.
class Config
{
public:
    // Game thread. Throws CloudServiceException -1 when the identity has no ads service.
    Config(Identity* identity, int screenWidth, int screenHeight);
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    Identity* id() const { return m_identity.ptr(); }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    // Game thread only.
    const std::map<std::string, std::string>& targetingParams() const { return m_targetingParams; }

    void startSession();
    // The common fields, then "sd" (whole seconds since startSession) once started.
    FormData commonRequestData() const;
    // Game thread; sent as "cs", compact JSON.
    void setTargetingParams(const std::map<std::string, std::string>& params);

private:
    lang::Ptr<Identity> m_identity;
    int32_t m_screenWidth;
    int32_t m_screenHeight;
    int64_t m_sessionStart;
    FormData m_commonData;
    std::map<std::string, std::string> m_targetingParams;
    lang::Ptr<InstallTracker> m_tracker;
    lang::Ptr<lang::event::Link> m_updatedLink;
    mutable lang::Mutex m_mutex;
};

} // namespace cirrel::ads
