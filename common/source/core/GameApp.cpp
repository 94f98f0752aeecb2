/*
 * Builds the game around one Lua state and drives it frame by frame. Platform events between
 * frames only set key flags, cursor fields or a zoom tween; update then works out the zoom, copies
 * the flags into the script's key tables, runs the script inside a render scene and presents. The
 * script's settings table is shared state: volume, audio and the analytics key are read from it,
 * and volume changes are written back. The configuration hook must run before init, because
 * construction reads the folder names it sets.
 */
#include "core/GameApp.h"

#include "core/GameLua.h"
#include "core/GameLuaConfig.h"
#include "files/KeyProviders.h"

#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "flurry/Flurry.h"
#include "flurry/FlurryLuaInterface.h"
#include "framework/OSInterface.h"
#include "framework/android/GameHooks.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "gr/Shader.h"
#include "io/PathName.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "lang/AllSteps.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "math/float3x3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

std::string dataFolder;
std::string imageFolder;
std::string fontFolder;
std::string audioFolder;
std::string localizationFolder;
std::string levelFolder;
std::string scriptFolder;
std::string commonScriptFolder;
std::string platformFolder;
std::string shaderFolder;

int gCurrentOrientation = 0;

namespace {

constexpr float MIN_ZOOM = 0.01f;
constexpr float MAX_ZOOM = 100.f;

// The keys whose events the script sees, in the order it gets them.
constexpr framework::App::KeyType REPORTED_KEYS[] = {
    framework::App::KEY_LBUTTON, framework::App::KEY_BACK, framework::App::KEY_MENU,
    framework::App::KEY_VOLUME_UP, framework::App::KEY_VOLUME_DOWN,
};

float clampZoom(float value)
{
    return std::min(std::max(value, MIN_ZOOM), MAX_ZOOM);
}

// The determinant is d.x * d.x + d.y * d.y, so a segment without extent in x and y gives a frame
// that cannot be inverted.
math::float3x4 segmentFrame(const math::float3& p0, const math::float3& p1)
{
    const math::float3 d = p1 - p0;
    return math::float3x4(math::float3x3(d.x, -d.y, 0.f, d.y, d.x, 0.f, d.z, d.z, 1.f), p0);
}

// The settings table when the script has one.
bool settingsOf(GameLua* host, lua::LuaTable& settings)
{
    if (!host || !host->isTable("settings"))
        return false;
    settings = host->getTable("settings");
    return true;
}

} // namespace

// t is the time passed, b the start value, c the change and d the duration, which must not be 0.
// The motion slows towards the end: at t = d / 2, s is -0.5 and 0.875 of the change is done.
float tweenEaseCubicOut(float t, float b, float c, float d)
{
    const float s = t / d - 1.f;
    return c * (s * s * s + 1.f) + b;
}

float tweenEaseCubicInOut(float t, float b, float c, float d)
{
    // u runs from 0 to 2 and each half has its own cubic. Both give b + c / 2 at u = 1, so the
    // curve has no jump there.
    const float u = t / (d * 0.5f);
    if (u < 1.f)
        return 0.5f * c * u * u * u + b;
    const float s = u - 2.f;
    return 0.5f * c * (s * s * s + 2.f) + b;
}

math::float3x4 spaceConversionMatrix(const math::float3& a0, const math::float3& a1, const math::float3& b0,
                                     const math::float3& b1)
{
    // The inverse expresses a point relative to segment a, and the frame of b places it again.
    // Hence a0 and a1 must differ in x or y, while b0 and b1 may coincide.
    return segmentFrame(b0, b1) * segmentFrame(a0, a1).inverse();
}

GameApp::GameApp(gr::Context* context_, framework::OSInterface* os)
    : framework::App(os),
      context(context_),
      zoom(1.f),
      zooming(false),
      zoomLimit(MAX_ZOOM),
      tweenFrom(1.f),
      tweenTo(1.f),
      tweenTime(-1.f),
      tweenDuration(-1.f),
      referenceZoom(1.f),
      audioActive(false),
      keyDownEvents{},
      keyUpEvents{},
      pinchStartDistance(0.f),
      pinchStartZoom(0.f)
{
    luaState = new lua::LuaState();
    res = new game::LuaResources(luaState.ptr(), context);
    gCurrentOrientation = context->orientation();
    // Has to precede the path() calls below, which build on the data path.
    setDataPath(dataFolder);
    context->setShaderPath(io::PathName(path(shaderFolder), context->platformString()).toString());
    res->getResources().setPath(path(""));
    flurry = new flurry::Flurry();
    flurryLua = new flurry::FlurryLuaInterface(luaState.ptr(), flurry.ptr());

    GameLuaConfig config;
    config.imagePath = imageFolder;
    config.fontPath = fontFolder;
    config.audioPath = audioFolder;
    config.localizationPath = localizationFolder;
    config.levelPath = levelFolder;
    config.scriptPath = scriptFolder;
    config.commonScriptPath = commonScriptFolder;
    config.deviceModel = platformFolder;
    gameLua = new GameLua(this, res, luaState.ptr(), context, config, flurry.ptr());
    gameLua->resetTimer();
    gameLua->loadLuaFile(scriptFolder + "/starLimits.lua", "starTable");
    gameLua->compile(path(commonScriptFolder + "/gamelogic.lua"));

    io::VFS::link(io::URI("bundle:///" + dataFolder + "/levels/"), "/levels/");
    io::VFS::link(io::URI("bundle:///" + dataFolder + "/vehicles/"), "/vehicles/");

    // The config and the VFS links have taken their names by now. Code that needs one of these
    // folders belongs above this loop.
    for (std::string* folder : {&dataFolder, &imageFolder, &fontFolder, &audioFolder, &localizationFolder,
                                &levelFolder, &scriptFolder, &commonScriptFolder, &platformFolder})
        folder->clear();

    const gr::Context::PlatformType platform = context->platform();
    if (platform == gr::Context::PLATFORM_DX11 || platform == gr::Context::PLATFORM_GLES2 ||
        platform == gr::Context::PLATFORM_GL2) {
        for (const char* name :
             {"2d-sprite-alpha-masked", "2d-sprite", "2d-sprite-alpha", "2d-vertexcolor-alpha", "2d-vertexcolor"})
            shaders.push_back(context->createShader(io::PathName(context->shaderPath(), name).toString(), 0));
    }

    lua::LuaTable pressed = gameLua->getTable("keyPressed");
    lua::LuaTable released = gameLua->getTable("keyReleased");
    lua::LuaTable held = gameLua->getTable("keyHold");
    // Every key gets an entry, so the script reads false rather than nil even for keys that update
    // does not report.
    for (int code = 0; code < KEY_COUNT; ++code) {
        const char* name = toString(static_cast<KeyType>(code));
        pressed.setBoolean(name, false);
        released.setBoolean(name, false);
        held.setBoolean(name, false);
    }

    // Needs the script host, whose settings choose the key, and must come before the event logged
    // below.
    startAnalyticsSession();
    lua::LuaTable settings;
    const bool hasSettings = settingsOf(gameLua.ptr(), settings);
    const float volume = hasSettings && settings.isNumber("volume") ? settings.getNumber("volume") : 1.f;
    res->getResources().setMasterVolume(volume);
    // Written into the script's own settings, where activateAudio finds it and leaves the output
    // off.
    if (hasSettings && getOSInterface()->isSilentProfile())
        settings.setBoolean("audioEnabled", false);
    if (gameLua->isString("customerString")) {
        flurry->logEvent("Customer String", "ID", gameLua->getString("customerString"));
        gameLua->setAdsTargeting();
    }

    // -1 marks that no tween is running; update tests for a time above it.
    tweenTime = -1.f;
    tweenDuration = -1.f;
    gameLua->createAssets();
}

GameApp::~GameApp()
{
    // The session has to end while the service object is still held.
    flurry->endSession();
    dataFolder.clear();
    shaders.clear();
    // The host goes while the Lua state still lives, and before the analytics
    // service its channel uses.
    gameLua = nullptr;
    flurryLua = nullptr;
    flurry = nullptr;
    // It was built on the Lua state's pointer, so it is let go before the state.
    res = nullptr;
    luaState = nullptr;
}

// The premium edition reports under its own key.
void GameApp::startAnalyticsSession()
{
    // Settings are read at each session start, so a changed isPremium takes effect at the next
    // activation.
    lua::LuaTable settings;
    const bool premium = settingsOf(gameLua.ptr(), settings) && settings.isBoolean("isPremium") &&
                         settings.getBoolean("isPremium");
    flurry->startSession(premium ? getAndroidPremiumFlurryKey() : getAndroidFlurryKey());
}

void GameApp::update(float dt, gr::Context*, int)
{
    // Written as a negation so that NaN is caught too: both 0.5 and NaN become 0.1, which keeps a
    // long pause from reaching the script as one huge step.
    if (!(dt < 0.1f))
        dt = 0.1f;

    const std::vector<framework::TouchEvent>& live = touches();
    if (live.size() == 2) {
        const float dx = static_cast<float>(live[0].x - live[1].x);
        const float dy = static_cast<float>(live[0].y - live[1].y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        // The first frame of a pinch stores its start, so the ratio below is 1 and the zoom does
        // not jump. From zoom 1.5, fingers moving from 100 to 200 apart give 3.
        if (!zooming) {
            zooming = true;
            pinchStartDistance = distance;
            pinchStartZoom = zoom;
        }
        // Two touches on the same point start at distance 0; the zoom then stays as it is instead
        // of being divided by zero.
        if (pinchStartDistance > FLT_MIN && pinchStartDistance < FLT_MAX)
            zoom = distance / pinchStartDistance * pinchStartZoom;
    } else if (zooming) {
        zooming = false;
    }

    // Comes after the pinch, so a running tween overrides the pinch's zoom and sets zooming again.
    if (tweenTime > -1.f) {
        tweenTime += dt;
        zooming = true;
        zoom = tweenEaseCubicOut(tweenTime, tweenFrom, tweenTo - tweenFrom, tweenDuration);
        // Past its duration the curve overshoots: at 0.6 of 0.5 seconds it is 0.8% of the change
        // too far. The exact target replaces that value in the same frame.
        if (tweenTime > tweenDuration) {
            zoom = tweenTo;
            zooming = false;
            tweenTime = -1.f;
        }
        zoom = clampZoom(zoom);
    }

    lua::LuaTable pressed = gameLua->getTable("keyPressed");
    lua::LuaTable released = gameLua->getTable("keyReleased");
    lua::LuaTable held = gameLua->getTable("keyHold");
    // The flags gather events between frames, so a key pressed and released within one frame still
    // shows as both. Clearing them after the copy makes each event last one frame.
    for (KeyType key : REPORTED_KEYS) {
        const char* name = toString(key);
        pressed.setBoolean(name, keyDownEvents[key]);
        released.setBoolean(name, keyUpEvents[key]);
        held.setBoolean(name, isKeyDown(key));
        keyDownEvents[key] = false;
        keyUpEvents[key] = false;
    }

    // Reads the table filled just above, so it must follow that loop. One press moves the volume
    // one step, held within 0..1: 0.95 goes up to 1.
    for (const auto& [key, step] : {std::pair<const char*, float>{"VOLUME_UP", 0.1f}, {"VOLUME_DOWN", -0.1f}}) {
        if (!pressed.getBoolean(key))
            continue;
        const float volume = std::min(std::max(res->getMasterVolume() + step, 0.f), 1.f);
        res->getResources().setMasterVolume(volume);
        lua::LuaTable settings;
        if (settingsOf(gameLua.ptr(), settings))
            settings.setNumber("volume", volume);
    }

    if (gameLua->isUpdating()) {
        // The scene object's scope ends before present, which also runs in frames where the script
        // does not update.
        gr::Context::RenderScene scene(context);
        const uint32_t color = gameLua->getBGColor();
        context->clear(color, true, true, true);
        gameLua->update(dt);
    }
    context->present();
    std::string capture;
    if (gameLua->takeCaptureRequest(capture))
        context->capture(capture);
    context->statistics.reset();
    // Reset only after the script's update, so a wheel turn that came between frames is seen there
    // first.
    gameLua->getTable("cursor").setBoolean("wheelTriggered", false);
}

void GameApp::keyDown(KeyType key)
{
    // The code indexes an array of KEY_COUNT flags, so values outside it are dropped.
    if (key >= 0 && key < KEY_COUNT)
        keyDownEvents[key] = true;
}

void GameApp::keyUp(KeyType key)
{
    if (key >= 0 && key < KEY_COUNT)
        keyUpEvents[key] = true;
}

void GameApp::orientationChanged()
{
    gCurrentOrientation = context->orientation();
}

void GameApp::mouseMove(int x, int y)
{
    if (!gameLua)
        return;
    // Looked up at each move, so the script can change the offsets at any time; a missing one
    // counts as 0.
    const float offsetX = gameLua->isNumber("g_touchesOffsetX") ? gameLua->getNumber("g_touchesOffsetX") : 0.f;
    const float offsetY = gameLua->isNumber("g_touchesOffsetY") ? gameLua->getNumber("g_touchesOffsetY") : 0.f;
    lua::LuaTable cursor = gameLua->getTable("cursor");
    cursor.setNumber("x", static_cast<float>(x) + offsetX);
    cursor.setNumber("y", static_cast<float>(y) + offsetY);
}

void GameApp::mouseWheel(int delta)
{
    const bool disabled = gameLua->isBoolean("g_disableWheelZooming") && gameLua->getBoolean("g_disableWheelZooming");
    // Control or the script's flag blocks only the zoom; the wheel still reaches the cursor table
    // below.
    if (!isKeyDown(KEY_CONTROL) && !disabled) {
        referenceZoom = zoom;
        // Steps are finer below zoom 1. Shift cuts them to a twentieth, 0.005 or 0.01 per unit of
        // delta.
        float step = zoom < 1.f ? 0.1f : 0.2f;
        if (isKeyDown(KEY_SHIFT))
            step *= 0.05f;
        // A turn during a tween moves the old target by half a step and restarts from the current
        // zoom, so nothing jumps.
        if (tweenTime > -1.f && zoom > 0.6f && zoomLimit > zoom) {
            tweenTo = clampZoom(tweenTo + step * 0.5f * static_cast<float>(delta));
            tweenFrom = zoom;
            // Must be computed before tweenTime is reset: 0.2 seconds into a tween, the new one
            // lasts 0.8.
            tweenDuration = 0.5f - tweenTime + 0.5f;
            tweenTime = 0.f;
        } else {
            tweenTo = clampZoom(zoom + step * static_cast<float>(delta));
            tweenFrom = zoom;
            tweenTime = 0.f;
            tweenDuration = 0.5f;
        }
    }
    lua::LuaTable cursor = gameLua->getTable("cursor");
    cursor.setNumber("wheel", static_cast<float>(delta));
    cursor.setBoolean("wheelTriggered", true);
}

// Every step runs, as in the script host's activation.
void GameApp::activate(bool active)
{
    lang::AllSteps steps;
    steps.run([&] {
        if (active)
            startAnalyticsSession();
        else
            flurry->endSession();
    });
    steps.run([&] { framework::App::activate(active); });
    if (gameLua)
        steps.run([&] { gameLua->activate(active); });
    steps.finish();
}

bool GameApp::activateAudio(bool active)
{
    audioActive = active;
    lua::LuaTable settings;
    // Only an explicit false disables audio; a missing table or entry counts as enabled.
    const bool enabled = !(settingsOf(gameLua.ptr(), settings) && settings.isBoolean("audioEnabled") &&
                           !settings.getBoolean("audioEnabled"));
    game::Resources& resources = res->getResources();
    if (active) {
        // The setting governs the output alone; an existing input is started regardless.
        if (enabled && resources.getAudioOutput())
            resources.startAudioOutput();
        if (resources.getAudioInput())
            resources.startAudioInput();
    } else {
        resources.stopAudioInput();
        resources.stopAudioOutput();
    }
    return true;
}

bool GameApp::safeToQuit() const
{
    return gameLua->safeToQuit();
}

namespace framework {

void configure(App::Configuration& configuration, OSInterface&)
{
    configuration.fullscreen = true;
    configuration.autoOrientations.clear();
    // Construction empties most of these names, so another application object would need this hook
    // to run again first.
    dataFolder = "data";
    imageFolder = "images";
    fontFolder = "fonts";
    audioFolder = "audio";
    localizationFolder = "localization";
    levelFolder = "levels";
    scriptFolder = "scripts";
    commonScriptFolder = "scripts_common";
    platformFolder = "android";
    shaderFolder = "shaders";
}

App* init(OSInterface* os, gr::Context* context)
{
    // The new object is handed to the caller, and its constructor already loads and starts the
    // script host.
    return new Catapax(context, os);
}

} // namespace framework
