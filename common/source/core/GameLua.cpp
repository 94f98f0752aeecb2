/*
 * Builds, tears down and switches the host object that the game script runs in. Construction fills
 * the host's Lua table with functions, device facts, input tables and saved data, and creates the
 * physics world, particles and notification services around it. The script is compiled later, and
 * until then activation changes only a flag. Push and local notifications arrive through listeners
 * registered during construction, so a failed construction and the destructor both have to
 * withdraw them. Pause and resume go to the script first or last depending on direction, so that
 * an analytics session encloses them.
 */
#include "core/GameLua.h"
#include "core/GameLuaKeys.h"
#include "physics/GameObject.h"
#include "drawing/MaskedImage.h"
#include "physics/ObjectTeleporter.h"
#include "drawing/Particles.h"
#include "services/cloud/AnalyticsManager.h"
#include "services/cloud/CloudConfiguration.h"
#include "services/cloud/CloudSync.h"
#include "services/cloud/ZelvorAccount.h"
#include "services/cloud/ZelvorAds.h"
#include "services/cloud/ZelvorChannel.h"

#include "core/DebugConsole.h"
#include "drawing/DrawUtils.h"
#include "files/DynamicHandler.h"
#include "files/KeyProviders.h"
#include "core/TextInput.h"

#include "framework/App.h"
#include "framework/OSInterface.h"
#include "game/LuaResources.h"
#include "gr/Context.h"
#include "io/AppDataInputStream.h"
#include "io/ReplacingFileOutputStream.h"
#include "lang/AllSteps.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "pf/Accelerometer.h"
#include "pf/AppSettings.h"
#include "pf/DeviceID.h"
#include "pf/LocalNotifications.h"
#include "pf/RemoteNotifications.h"
#include "pf/VideoPlayer.h"
#include "pf/getInstallationID.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <exception>
#include <iterator>

// The initialisers give plain starting values and create the Lua tables; anything that can call
// back into the host waits for the body. The raw resources pointer comes from res_, which the host
// also holds in res, so the two must be kept together.
GameLua::GameLua(framework::App* app_, lang::Ptr<game::LuaResources> res_, lua::LuaState* state,
                 gr::Context* context_, const GameLuaConfig& config, flurry::Flurry* flurry_)
    : lua::LuaObject(state),
      context(context_),
      app(app_),
      res(res_),
      resources(&res_->getResources()),
      keyPressed(state),
      keyReleased(state),
      keyHold(state),
      cursor(state),
      multitouchSweep(state),
      multitouchZoom(state),
      captureRequested(false),
      bgColor(0xFFFFFFFF),
      transformSlot(0),
      levelTime(0.f),
      objectsTable(state),
      clippedTextTable(state),
      physicsSimulationScale(1.f),
      physicsEnabled(false),
      levelLoading(false),
      editing(false),
      scriptCompiled(false),
      topLeft{0.f, 0.f},
      physicsAccumulator(0.f),
      worldScale(1.f),
      minWorldScale(1.f),
      particlesDrawnInAdvance(false),
      trailGroupBase(0),
      levelLimitLeft(0),
      levelLimitRight(0),
      webViewLua(state),
      scriptSafeToQuit(false),
      accelerometerActive(false),
      filteredTiltX(0.f),
      particleEditorActive(false),
      active(false),
      updating(true),
      flurry(flurry_),
      timerStart(0),
      pauseStart(0),
      pausedTotal(0)
{
    // Registered before the rest is built, so a token or message may come in while tables such as
    // "settings" do not exist yet.
    remoteNotifications = new pf::RemoteNotifications();
    remoteNotifications->addListener(this);
    try {
        build(state, config);
    } catch (...) {
        // The listener registries outlive a host that failed to be built.
        forgetListeners();
        // C++ does not run the destructor of an object whose constructor throws; it destroys only
        // the members. That is why the listeners are withdrawn by hand before the exception goes
        // on.
        throw;
    }
}

// The order matters: functions and input tables enter the Lua table before the saved tables are
// loaded, and all of it happens before the game logic is compiled into the same table.
void GameLua::build(lua::LuaState* state, const GameLuaConfig& config)
{
    keys = std::make_unique<GameLuaKeys>(state);
    maskedImage = new MaskedImage(context);
    drawUtils = new DrawUtils(state, context, resources);
    fileKey = getVariableKey();
    // Fills the cloudSecret array, which has no initial value, before the cloud objects are
    // created.
    setCloudKey(cloudSecret);
    createCloudObjects(config);

    pf::RemoteNotifications::setEnabled(true);

    registerCoreFunctions();
    registerWorldFunctions();
    registerFileFunctions();
    registerObjectFunctions();
    registerJointFunctions();
    registerTrajectoryFunctions();
    registerURLFunctions();
    registerNotificationFunctions();
    registerInputFunctions();
    registerDataFunctions();
    registerDeviceFunctions();
    registerOnlineFunctions();
    registerSceneFunctions();
    registerTrailFunctions();
    registerBoxFunctions();
    registerTimeFunctions();
    registerAssetFunctions();
    registerLevelFunctions();
    registerParticleFunctions();
    registerThemeFunctions();
    registerLensFunctions();
    setBoolean("iapEnabled", false);

    {
        lang::Ptr<pf::DeviceID> device = new pf::DeviceID();
        setString("uniqueDeviceId", device->getDeviceIDHash());
    }
    setString("uniqueInstallationId", pf::getInstallationID());
    setNumber("screenWidth", static_cast<float>(context->width()));
    setNumber("screenHeight", static_cast<float>(context->height()));
    // Lua tables are shared by reference, so what the host later writes into these members is what
    // the script reads under these names.
    setTable("keyPressed", keyPressed);
    setTable("keyReleased", keyReleased);
    setTable("keyHold", keyHold);
    setTable("cursor", cursor);
    setTable("multitouchSweep", multitouchSweep);
    multitouchZoom.setNumber("zoomCoolingTime", -1.f);
    setTable("multitouchZoom", multitouchZoom);
    setTable("clippedText", clippedTextTable);
    setTable("objects", objectsTable);
    debugConsole = std::make_unique<DebugConsole>(this);

    // Gravity acts towards larger y: a body falling freely from rest gains 20 units per second
    // each second, so about 10 after half a second. The script can change it through
    // setWorldGravity.
    world = std::make_unique<b2World>(b2Vec2(0.f, 20.f));
    world->SetAllowSleeping(true);
    // Box2D keeps plain pointers to its listener and filter and owns neither. The host owns the
    // world, so it outlives these pointers.
    world->SetContactListener(this);
    world->SetContactFilter(this);

    captureRequested = false;
    capturePath.clear();
    setTable("nuked", lua::LuaTable(state));
    // Before the first writer: what saves cut short by the death of the process left.
    io::ReplacingFileOutputStream::removeLeftovers(io::AppDataInputStream::path());
    setTable("highscores", loadStartUpTable("highscores.lua"));
    setTable("settings", loadStartUpTable("settings.lua"));
    setTable("bi_data", loadStartUpTable("bi_data.lua"));
    setBoolean("CXIDEnabled", false);
    setupCollisionTable();
    particles = std::make_unique<Particles>(state, *this, context, resources);
    particles->setSoftLimit(40.f, 0.5f);
    particles->setHardLimit(125.f);

    // activate uses appSettings without a null check; it gets that far only once the script is
    // compiled, which is after this.
    videoPlayer = new pf::VideoPlayer();
    appSettings = new pf::AppSettings();
    localNotifications = new pf::LocalNotifications();
    localNotifications->addListener(this);

    trailGroupBase = 0;
    trailSpriteNames[0] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "ZAZU_SPECIAL"};

    accelerometer = new pf::Accelerometer();
    accelerometerActive = false;
    filteredTiltX = 0.f;

    setString("imagePath", config.imagePath);
    setString("fontPath", config.fontPath);
    setString("audioPath", config.audioPath);
    setString("localizationPath", config.localizationPath);
    setString("levelPath", config.levelPath);
    setString("scriptPath", config.scriptPath);
    setString("commonScriptPath", config.commonScriptPath);
    setString("deviceModel", config.deviceModel);
    setBoolean("isLiteVersion", config.isLiteVersion);
    setBoolean("isHDVersion", config.isHDVersion);
    setBoolean("isBetaVersion", config.isBetaVersion);
}

// The push registry is process-wide: a later push must not reach a freed host.
void GameLua::forgetListeners()
{
    // Either pointer may still be null when construction failed early, for instance when a
    // start-up table could not be loaded before localNotifications was made.
    if (localNotifications)
        localNotifications->removeListener(this);
    if (remoteNotifications)
        remoteNotifications->removeListener(this);
}

GameLua::~GameLua()
{
    // Comes first, so that no notification calls into a host that is partly taken down.
    forgetListeners();
    dropWaitingFetches();
    std::fill(std::begin(cloudSecret), std::end(cloudSecret), '\0');
    // A destructor never throws: a failing script is logged.
    try {
        // The script is asked while the objects, the world and the particles still exist, since
        // its function may use them.
        call("calculatePlaytime");
    } catch (const std::exception& e) {
        lang::log::log("GameLua", __FILE__, "~GameLua", __LINE__, 1, "calculatePlaytime failed: %s", e.what());
    }
    // Teleporters and objects go before the physics world they work on, and the particles and
    // console, which were given this host, go while its remaining members are intact.
    teleporters.clear();
    gameObjects.clear();
    world.reset();
    particles.reset();
    debugConsole.reset();
    destroyCloudObjects();
}

void GameLua::notificationReceived(const std::string& text)
{
    // Without a callback name set, the notification is dropped and not kept for later.
    if (notificationCallback.empty())
        return;
    call(notificationCallback.c_str(), text);
}

void GameLua::onRemoteNotificationReceived(const std::string& message)
{
    routeRemoteNotification(message);
}

// Only the first token counts for the life of the game.
void GameLua::onRemoteNotificationTokenReceived(const std::string& token)
{
    if (!pushToken.empty())
        return;
    pushToken = token;
    bool enabled = true;
    // Only an explicit false turns push off. A missing settings table, a missing entry or one that
    // is not a boolean leaves enabled at true.
    if (isTable("settings")) {
        const lua::LuaTable settings = getTable("settings");
        if (settings.isBoolean("remoteNotificationsEnabled") && !settings.getBoolean("remoteNotificationsEnabled"))
            enabled = false;
    }
    setRemoteNotificationsEnabled(enabled);
}

bool GameLua::RayCollide(void*, b2Fixture*)
{
    return false;
}

// Every step runs: a script failing in its pause still leaves the session ended and
// the services told.
void GameLua::activate(bool active_)
{
    active = active_;
    // The flag above is kept even this early, but neither the script nor the analytics, ads and
    // channel hear of the change.
    if (!scriptCompiled)
        return;
    lang::AllSteps steps;
    // The platform's own switches for the game's notifications.
    steps.run([&] {
        // Either switch set to false is enough to remove the notifications, while an absent one
        // counts as on. The check runs on pause as well as on resume.
        if ((appSettings->isBoolean("notifications") && !appSettings->getBoolean("notifications")) ||
            (appSettings->isBoolean("gamenotifications") && !appSettings->getBoolean("gamenotifications")))
            removeAllNotifications();
    });
    // Started before gameResumed and stopped after gamePaused, so that both script calls fall
    // inside the session.
    if (analytics && active)
        steps.run([&] { analytics->startSession(); });
    // Coming back to the front with a channel view open still sends gamePaused, because the game
    // stays covered. The services below are nevertheless told the real state, active being true.
    steps.run([&] {
        if (active && !additionalViewsActive())
            call("gameResumed");
        else
            call("gamePaused");
    });
    if (analytics && !active)
        steps.run([&] { analytics->stopSession(); });
    if (ads)
        steps.run([&] { ads->onGameActivated(active); });
    if (channel)
        steps.run([&] { channel->activate(active); });
    steps.finish();
}

void GameLua::notify(const std::string& eventId, lua::LuaTable table)
{
    call("notifyEventManager", eventId, table);
}

bool GameLua::safeToQuit() const
{
    return scriptSafeToQuit;
}

uint32_t GameLua::getBGColor() const
{
    return bgColor;
}


// Only the channel opens views of its own.
bool GameLua::additionalViewsActive()
{
    return channel && channel->isChannelViewOpened();
}

void GameLua::videoPlayEnded()
{
    app->getOSInterface()->startUpdate();
    app->activateAudio(true);
}
