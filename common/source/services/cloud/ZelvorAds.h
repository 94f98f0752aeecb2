#pragma once

#include "cloud/ads/Manager.h"
#include "cloud/ads/Renderer.h"
#include "lua/LuaObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CloudConfiguration;

namespace game {
class Resources;
}
namespace gr {
class Context;
}
namespace lua {
class LuaState;
}

// The script's global "ZelvorAds": placements, shows, clicks and the ad session
// for the script, and the ad manager's listener and renderer, which turns image
// ads into sprite sheets "AD_<placement>". Game thread only.
class ZelvorAds : public lua::LuaObject, public cirrel::ads::Manager::Listener, public cirrel::ads::Renderer
{
public:
    ZelvorAds(CloudConfiguration* configuration, lua::LuaState* state, gr::Context* context,
              game::Resources* resources, int screenWidth, int screenHeight);
    ~ZelvorAds() override;

    // Creates the manager once the configuration offers the "ads" service.
    void initialize();
    void setTargetingParams(const std::map<std::string, std::string>& params);
    const std::map<std::string, std::string>& getTargetingParams() const { return m_targetingParams; }
    // Back after ten minutes or more in the background: a new ad session.
    void onGameActivated(bool active);

    void addPlacement(const std::string& name);
    void addPlacementWithGeometry(const std::string& name, int x, int y, int width, int height);
    void addPlacementNative(const std::string& name);
    bool show(const std::string& name);
    void hide(const std::string& name);
    void click(const std::string& name);
    void startSession();
    void trackConversion();

    void onStateChanged(const std::string& placement, cirrel::ads::Manager::AdState state) override;
    void onSizeChanged(const std::string& placement, int width, int height) override;
    bool onActionInvoked(const std::string& placement, const std::string& action) override;
    bool onRenderableReady(const std::string& placement, cirrel::ads::Renderable& renderable) override;
    void onShow(const std::string& placement) override;
    void onHide(const std::string& placement) override;

private:
    template <class... A>
    void callIfDefined(const char* member, const A&... args)
    {
        if (!isNil(member))
            call(member, args...);
    }

    lang::Ptr<cirrel::ads::Manager> m_manager;
    CloudConfiguration* m_configuration;
    gr::Context* m_context;
    game::Resources* m_resources;
    int32_t m_screenWidth;
    int32_t m_screenHeight;
    bool m_sessionStarted;
    int64_t m_lastDeactivation;
    std::map<std::string, std::string> m_targetingParams;
};
