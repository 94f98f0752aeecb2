#pragma once

#include "framework/App.h"
#include "lang/Ptr.h"
#include "math/float3.h"
#include "math/float3x4.h"

#include <string>
#include <vector>

class GameLua;

namespace flurry {
class Flurry;
class FlurryLuaInterface;
} // namespace flurry

namespace game {
class LuaResources;
}

namespace gr {
class Context;
class Shader;
} // namespace gr

namespace lua {
class LuaState;
}

// The asset folder names, filled by the configuration hook and consumed (emptied,
// all but the shader folder) by the application's construction.
extern std::string dataFolder;
extern std::string imageFolder;
extern std::string fontFolder;
extern std::string audioFolder;
extern std::string localizationFolder;
extern std::string levelFolder;
extern std::string scriptFolder;
extern std::string commonScriptFolder;
extern std::string platformFolder;
extern std::string shaderFolder;

// The context's orientation at construction and at every change; nothing reads it.
extern int gCurrentOrientation;

float tweenEaseCubicOut(float t, float b, float c, float d);
float tweenEaseCubicInOut(float t, float b, float c, float d);
// Maps the frame of the segment a0->a1 onto that of b0->b1.
math::float3x4 spaceConversionMatrix(const math::float3& a0, const math::float3& a1, const math::float3& b0,
                                     const math::float3& b1);

// The game's application: owns the Lua state, the resource table and the script
// host, and runs the frame (zoom, the script's key tables, the render scene).
class GameApp : public framework::App
{
public:
    GameApp(gr::Context* context, framework::OSInterface* os);
    ~GameApp() override;

    void update(float dt, gr::Context* context, int flags) override;
    void keyDown(KeyType key) override;
    void keyUp(KeyType key) override;
    void orientationChanged() override;
    void resolutionChanged() override {}
    void mouseMove(int x, int y) override;
    void mouseWheel(int delta) override;
    void activate(bool active) override;
    bool activateAudio(bool active) override;
    bool safeToQuit() const override;

    GameLua* getGameLua() const { return gameLua.ptr(); }
    lua::LuaState* getLuaState() const { return luaState.ptr(); }
    game::LuaResources* getResources() const { return res.ptr(); }
    std::string getDeviceModel() const { return platformFolder; }
    flurry::Flurry* getFlurry() const { return flurry.ptr(); }

    float getZoom() const { return zoom; }
    void setZoom(float value) { zoom = value; }
    bool isZooming() const { return zooming; }
    float getReferenceZoom() const { return referenceZoom; }
    void setReferenceZoom(float value) { referenceZoom = value; }
    bool isAudioActive() const { return audioActive; }

private:
    gr::Context* context;
    float zoom;
    bool zooming;
    float zoomLimit;
    float tweenFrom;
    float tweenTo;
    float tweenTime;
    float tweenDuration;
    float referenceZoom;
    bool audioActive;
    lang::Ptr<lua::LuaState> luaState;
    lang::Ptr<GameLua> gameLua;
    // The outside analytics service and the script's "Flurry"; they outlive the
    // script host, whose channel keeps the service's address.
    lang::Ptr<flurry::Flurry> flurry;
    lang::Ptr<flurry::FlurryLuaInterface> flurryLua;
    lang::Ptr<game::LuaResources> res;
    std::vector<lang::Ptr<gr::Shader>> shaders;
    bool keyDownEvents[KEY_COUNT];
    bool keyUpEvents[KEY_COUNT];
    void startAnalyticsSession();

    // The pinch's start, kept between frames.
    float pinchStartDistance;
    float pinchStartZoom;
};

// The product's application.
class Catapax : public GameApp
{
public:
    Catapax(gr::Context* context, framework::OSInterface* os) : GameApp(context, os) {}
};
