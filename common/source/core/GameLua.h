#pragma once

#include "core/GameLuaConfig.h"
#include "core/PellixStoreStatusListener.h"

#include "io/FileFormat.h"
#include "game/SpriteSheet.h"

#include "lang/FastDelegate.h"
#include "lang/Mutex.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"
#include "lua/LuaKey.h"
#include "lua/LuaObject.h"
#include "lua/LuaTable.h"
#include "math/float2.h"
#include "pf/LocalNotificationsListener.h"
#include "pf/RemoteNotificationsListener.h"
#include "pf/VideoPlayerListener.h"
#include "pf/WebViewLuaInterface.h"

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GameObject;
struct GameLuaKeys;
class MaskedImage;
class ObjectTeleporter;
class PortalObjectTeleporter;
class b2Body;
class b2Contact;
class b2Fixture;
struct b2Manifold;
class TextInput;
class b2Joint;
class b2World;
struct b2Vec2;
class DebugConsole;
class AnalyticsManager;
class CloudConfiguration;
class CloudSync;
class ZelvorAccount;
class ZelvorAds;
class ZelvorChannel;
class DrawUtils;
class DynamicHandler;
class Particles;

namespace flurry {
class Flurry;
}

namespace lua {
class LuaTableView;
}

namespace framework {
class App;
}

namespace game {
class Anchor;
class LuaResources;
class Resources;
} // namespace game

namespace gr {
class Context;
}

namespace pf {
class Accelerometer;
class AppSettings;
class LocalNotifications;
class RemoteNotifications;
class VideoPlayer;
} // namespace pf

// The host of the game script. Its Lua table is the script's environment, so the
// script's top-level names and the host's functions and data fields share one table.
// It owns the physics world and is its contact listener and filter. Built, driven and
// destroyed on the renderer thread.
class GameLua : public lua::LuaObject,
                public b2ContactListener,
                public b2ContactFilter,
                public pf::VideoPlayerListener,
                public pf::LocalNotificationsListener,
                public pf::RemoteNotificationsListener,
                public PellixStoreStatusListener
{
public:
    // The clock of the game timer, in milliseconds.
    using Clock = int64_t (*)();

    GameLua(framework::App* app, lang::Ptr<game::LuaResources> res, lua::LuaState* state, gr::Context* context,
            const GameLuaConfig& config, flurry::Flurry* flurry);
    // Asks the script's calculatePlaytime; its failure is logged, never thrown.
    ~GameLua() override;

    void notificationReceived(const std::string& text) override;
    void onRemoteNotificationReceived(const std::string& message) override;
    void onRemoteNotificationTokenReceived(const std::string& token) override;
    // Not a contact-filter hook of this Box2D: no ray is ever let through.
    bool RayCollide(void* userData, b2Fixture* fixture);

    // The frame: touches and screen for the script, the fixed physics steps while
    // physics is on, the objects' report, rolling sounds, then the script's update.
    void update(float dt);
    // Tells the script about pause and resume once it is compiled.
    void activate(bool active);
    // The script's notifyEventManager(eventId, table); an unbound table arrives as nil.
    void notify(const std::string& eventId, lua::LuaTable table);
    bool safeToQuit() const;
    uint32_t getBGColor() const;
    bool additionalViewsActive();
    void videoPlayEnded();

    // Script API: URL fetches and the online level check (GameLuaURL.cpp). Each
    // request ends after at most 10 s, or the default request limit when lower; none
    // is waited for. Fetches run on at most URL_WORKERS threads, the rest waiting in
    // the order they were started. A fetch that a later fetch of the same URL replaces
    // is let go: one still waiting is not made, and a running one's result is dropped.
    void startURLThread(std::string url);
    static constexpr int URL_WORKERS = 4;
    // Starts the check; its outcome is read with getOnlineCheckStatus once it has ended
    // (status 0 while it runs).
    void checkLevelAvailabilityOnline();
    int getOnlineCheckStatus(lua::LuaState* state);
    // The fetches waiting or still on the network, replaced ones too.
    int runningURLFetches() const;
    // The frame's first step: the finished fetches to the script, in URL order.
    void checkURLCallbacks();
    // Script API: notifications (GameLuaNotifications.cpp).
    void setNotificationCallback(std::string name);
    bool addNotificationAfter(std::string id, float seconds, std::string text);
    bool removeNotification(std::string id);
    void removeAllNotifications();
    void setNotificationsEnabled(bool enabled);
    void setRemoteNotificationsEnabled(bool enabled);
    // Script API: text fields, the debug console and video (GameLuaInputAPI.cpp).
    void createTextInputField(std::string name);
    void activateTextInputField(std::string name, std::string text);
    void deactivateTextInputField(std::string name);
    void removeTextInputField(std::string name);
    void activateDebugConsole(std::string text);
    void deactivateDebugConsole();
    void playVideo(std::string path);

    // Set once the game-logic script is compiled into the table; activate reaches the
    // script only from then on.
    void setScriptCompiled(bool compiled) { scriptCompiled = compiled; }
    bool isScriptCompiled() const { return scriptCompiled; }
    // A screen capture for the end of the frame; the application takes it once.
    void requestCapture(const std::string& path)
    {
        captureRequested = true;
        capturePath = path;
    }
    bool takeCaptureRequest(std::string& path)
    {
        if (!captureRequested)
            return false;
        captureRequested = false;
        path = capturePath;
        return true;
    }
    b2World* getWorld() const { return world.get(); }
    MaskedImage* getMaskedImage() const { return maskedImage.ptr(); }
    int getLevelLimitLeft() const { return levelLimitLeft; }
    int getLevelLimitRight() const { return levelLimitRight; }
    bool isUpdating() const { return updating; }
    bool isEditing() const { return editing; }
    float getPhysicsSimulationScale() const { return physicsSimulationScale; }

    // Null puts back the monotonic clock.
    static void setClock(Clock clock);

    // Script API: core, timer and logging.
    void resetTimer();
    int getGameTimer(lua::LuaState* state);
    void requestExit();
    void print(std::string text);
    void printWarning(std::string text);
    void printError(std::string text);
    void printGlobals();
    void setUpdating(bool on);
    void setEditing(bool on);
    void setGameOn(bool on);
    void goToTaskSwitcherLua();
    // Timer pauses; nothing calls them yet.
    void startTimerPause();
    void stopTimerPause();

    // Script API: the physics world.
    void setPhysicsEnabled(bool on);
    bool isPhysicsEnabled();
    void setPhysicsSimulationScale(float scale);
    void setWorldGravity(float x, float y);
    void setMaxTranslation(float t);
    void setLevelLimits(float left, float unused1, float right, float unused2);

    // Script API: files and folders.
    bool checkForLuaFile(std::string name);
    void removeParticleFile(std::string name);
    void createDirectory(std::string name);
    bool checkDirectory(std::string name);

    // A joint or glue link that the script made; glue links have no Box2D joint.
    struct jointData
    {
        std::string name;
        std::string end1;
        std::string end2;
        b2Joint* joint = nullptr;
        int32_t coordType = 0;
        // The name as a Lua string, for the anchors written every frame.
        lua::LuaKey nameKey;
    };

    // Objects, bodies and joints by name, for the physics rules and the drawing.
    GameObject* getGameObject(const std::string& name);
    b2Body* getBody(const std::string& name);
    std::string getBodyName(b2Body* body);
    b2Vec2 getBodyPosition(GameObject* object);
    b2Vec2 getLastPositionFromTransformData(GameObject* object);
    b2Vec2 getCurrentInterpolatedPosition(GameObject* object);
    // Destroys a recorded joint with its record and table; others are left alone.
    void destroyJoint(b2Joint* joint);
    // Welds the queued pairs; run after each physics step.
    void createGlueJoints();
    const std::map<std::string, std::unique_ptr<GameObject>>& getGameObjects() const { return gameObjects; }
    const std::map<int, std::vector<std::string>>& getZOrderLists() const { return zOrderLists; }
    const std::vector<GameObject*>& getVelocityCarryObjects() const { return velocityCarryObjects; }
    const std::vector<jointData>& getJoints() const { return joints; }
    const std::vector<jointData>& getGlueJoints() const { return glueJoints; }
    std::vector<std::pair<b2Body*, b2Body*>>& getGlueQueue() { return glueQueue; }

    // Script API: objects and bodies. Changes to bodies and joints raise a Lua error
    // while the world steps or ends the contacts of a body change.
    void createBoxLua(std::string name, std::string sprite, float x, float y, float width, float height,
                      float density, float friction, float restitution, bool collides, bool unused, float zOrder);
    void createCircleLua(std::string name, std::string sprite, float x, float y, float radius, float density,
                         float friction, float restitution, bool slowDown, float zOrder);
    void createPolygonLua(std::string name, std::string sprite, float x, float y, lua::LuaTable vertices,
                          float density, float friction, float restitution, bool collides, bool unused, float zOrder);
    void removeObject(std::string name);
    void resizeCircle(std::string name, float radius);
    void setScale(std::string name, float sx, float sy);
    void setDensity(std::string name, float value);
    void setFriction(std::string name, float value);
    void setRestitution(std::string name, float value);
    void setObjectParameter(std::string name, float parameter, float value);
    void setPosition(std::string name, float x, float y);
    void setRotation(std::string name, float angle);
    void setVelocity(std::string name, float vx, float vy);
    void setAngularVelocity(std::string name, float w);
    void setLinearDamping(std::string name, float damping);
    void setSleeping(std::string name, bool sleep);
    void applyForce(std::string name, float fx, float fy, float px, float py);
    int applyImpulse(lua::LuaState* state);
    float getAngle(std::string name);
    float getAngularVelocity(std::string name);
    float getSpeed(std::string name);
    int getVelocity(lua::LuaState* state);
    int getWorldPoint(lua::LuaState* state);
    int getLocalPoint(lua::LuaState* state);
    int getIntersectingObjects(lua::LuaState* state);
    void setSensor(std::string name, bool on);
    void setFilterCategory(std::string name, int bits);
    void setFilterMask(std::string name, int bits);
    void setVisible(std::string name, bool on);
    void setColliderType(std::string name, int type);

    // Contacts: a 12 x 12 table by the two objects' collider types.
    static constexpr int COLLIDER_TYPES = 12;
    using ContactHandler = lang::FastDelegate1<b2Contact*, void>;
    using PreSolveHandler = lang::FastDelegate2<b2Contact*, const b2Manifold*, void>;
    struct CollisionEntry
    {
        bool doesCollide = true;
        ContactHandler begin;
        ContactHandler end;
        PreSolveHandler preSolve;
    };
    void setupCollisionTable();
    void setDoesCollide(int32_t a, int32_t b, bool collide);
    void setBeginContactHandler(int32_t a, int32_t b, ContactHandler handler);
    void setEndContactHandler(int32_t a, int32_t b, ContactHandler handler);
    void setPreSolveHandler(int32_t a, int32_t b, PreSolveHandler handler);
    const CollisionEntry& getCollisionEntry(int a, int b) const { return collisionTable[a][b]; }
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* manifold) override;
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
    void basicBeginContact(b2Contact* contact);
    void bubbleBeginContact(b2Contact* contact);
    float countCollisionForce(const b2Body* a, const b2Body* b, float divisor);
    // Per-step forces: water over every object, friction and force adders per object.
    void updateWater(float dt);
    void updateFriction(GameObject& object, float dt);
    void updateForceAdder(GameObject& object, float dt);
    // The two on a view of the object's entry that the caller made.
    void updateFriction(GameObject& object, const lua::LuaTableView& entry);
    void updateForceAdder(GameObject& object, lua::LuaTableView& entry, float dt);

    // Portals and teleporters (GameLuaPortals.cpp). Teleporters are kept by key;
    // storing under a key in use deletes the teleporter there.
    void portalBeginContact(b2Contact* contact);
    void portalEndContact(b2Contact* contact);
    void inheritTeleportation(std::string key, lua::LuaTable names);
    void setAngularDamping(std::string name, float damping);
    void storeTeleporter(const std::string& key, std::unique_ptr<ObjectTeleporter> teleporter);
    const std::map<std::string, std::unique_ptr<ObjectTeleporter>>& getTeleporters() const { return teleporters; }
    // Calls the script's function with the object's name; false when the script removed
    // the object meanwhile, also when it made another one under that name.
    bool callAbout(const GameObject* object, const char* function);
    // Enables or disables the body, then throws what a contact handler it ended kept.
    void setBodyEnabled(b2Body* body, bool enabled);
    // Script API: level files (GameLuaLevels.cpp).
    void loadLevel(std::string path, std::string key);
    void saveLevel(std::string name);

    // Script API: joints and trajectories.
    int createJointLua(lua::LuaState* state);
    int setJointParameters(lua::LuaState* state);
    void checkJointLimits(std::string name);
    void destroyJointLua(std::string name);
    int getTrajectory(lua::LuaState* state);
    // Script API: bundle files and script loading. Failures of a load are logged,
    // and the destination keeps what it had.
    void loadLuaFile(std::string path, std::string tableName);
    int loadLuaFileToObject(lua::LuaState* state);
    // Throws lang::Exception unless table's string "filename" equals name.
    static void verifyLuaTableFileName(const lua::LuaTable& table, const std::string& name);
    // A level file's bytes as "loadLevel" reads them: decrypted with key, unpacked,
    // run as the game's code and checked against the file's name. Throws for any fault.
    static lua::LuaTable readLevel(lua::LuaState* state, const std::vector<uint8_t>& cipher,
                                   const std::vector<unsigned char>& key, const std::string& fileName);
    // Runs the game logic at the bundle path into this table and calls its
    // updateValues; a failure is logged and thrown on.
    void compile(const std::string& path);
    // The block table and the script's start-up assets.
    void createAssets();

    // Script API: persistent tables and data files.
    // A missing or empty file is an empty table. A damaged one is moved aside to
    // name + ".damaged" (or the next free of ".damaged.2" on): one that does not
    // decrypt loads empty, one that is not Lua throws the lua::LuaException. A read
    // that a limit of the text around it stops leaves the file where it is.
    lua::LuaTable loadPersistentFile(const std::string& name);
    // The start-up tables: a file that is not Lua, or none that opens, loads empty, so
    // that the game starts.
    lua::LuaTable loadStartUpTable(const std::string& name);
    // A text longer than FileUtil::MAX_SAVED_TEXT is refused with a lua::LuaException
    // naming function, before any file is opened.
    void saveLuaTable(const std::string& name, lua::LuaTable& table, bool encrypted, const char* function);
    void saveLuaFile(std::string fileName, std::string tableName, bool encrypted);
    void loadTableFromFile(std::string fileName, std::string tableName);
    void saveParticleFile(std::string name);
    bool saveCloudSettings(std::string tableName);
    bool loadCloudSettings();
    std::string exportLuaTableAsJSON(std::string tableName);
    void importJSONToLuaTable(std::string json, std::string tableName);
    lua::LuaTable getDirectoryFileList(std::string path);
    // Script API: drawing, device, store and game services (GameLuaDeviceAPI.cpp).
    void setBGColor(float r, float g, float b);
    void setTopLeft(float x, float y);
    void setAlpha(float alpha);
    void drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b, float a);
    void drawRectLines(float x1, float y1, float x2, float y2, float width, float r, float g, float b, float a);
    int drawUIText(lua::LuaState* state);
    bool isStringOnScreen(const std::string& text, float x, float y, float scaleX, float scaleY,
                          game::Anchor anchor) const;
    void setParticleEditorActive(bool on);
    void setChannelCountLimit(int track, int limit);
    void setAccelerometerActive(bool on);
    int getFullScreenWidth();
    int getFullScreenHeight();
    void setFullScreenMode(bool on);
    bool isInFullScreenMode();
    void setResolution(float width, float height);
    void captureMouse(bool on);
    bool isMouseCaptured();
    bool setMousePosition(int x, int y);
    std::string getClipboardText();
    void enableMotion(bool on);
    bool isMotionEnabled();
    void checkForUpdates();
    void callVersionUpdater();
    void registerStoreStatusListener();
    void initGameCenter();
    void showLeaderboards();
    void showAchievements();
    void getLeaderboardScoresForPlayers();
    void getLeaderboardScoresForRange(std::string board, float from, float to);
    void postHighscore(std::string board, float score, bool social);
    void unlockAchievement(std::string id, std::string text);
    void setGCPopupAllowed(bool allowed);
    void storeStatusChanged(bool available) override;
    // Game-service members nothing calls.
    void prepareGameCenter();
    void removeGameCenter();
    void removeSupport();
    void getFriends();
    void setFriends();
    void getLeaderboardCategories();
    void setLeaderboardCategories();
    void getLeaderboardScoresForFriends();
    void setLeaderboardScores();
    void getAchievements();
    void setAchievements();
    void setAchievementMetaData();
    void getLeaderboardScoreForLocalPlayer();
    void showAchievementPopUp();
    void highScoresPosted();
    void stopMainMenuAnimation();
    void hideLoadingInitGameCenter();
    void setAchievementsLoading();
    // The store's product identifiers; nothing asks for them.
    static const std::vector<std::string>& getStoreProductIds();
    // Script API: interface boxes and text fitting (GameLuaBoxes.cpp).
    int drawBox(lua::LuaState* state);
    void clipText(std::string groupName, std::string textId, float maxWidth);
    // Script API: time, locale, device facts and exact sums (GameLuaTime.cpp).
    lua::LuaTable getCurrentTime();
    int getTimeDifferenceInSeconds(lua::LuaState* state);
    int getTimeDifference(lua::LuaState* state);
    void getCurrentLocale();
    std::string getManufacturer();
    std::string getModel();
    std::string getOSVersion();
    std::string getOSName();
    bool canOpenProgram(std::string name);
    bool openProgram(std::string name);
    std::string sumLuaIntegerTableToString(lua::LuaTable table);
    // Script API: the one asset-group handler (GameLuaAssets.cpp).
    void createDynamicHandler(std::string name);
    DynamicHandler* getDynamicHandler() const { return dynamicHandler.ptr(); }

    // Script API: the scene (GameLuaScene.cpp).
    void drawGame();
    void setWorldScale(float scale);
    void setOffsetedViewport(float x, float y);
    int setRenderState(lua::LuaState* state);
    void captureScreen(std::string path);
    void drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2, bool keepState);
    void drawTexturedRect(std::string spriteName, float x1, float y1, float x2, float y2, bool unused);
    void setSprite(std::string objectName, std::string spriteName);
    void setTexture(std::string objectName, std::string sheetName);
    void setRollingSound(std::string objectName, std::string soundName);
    void reloadIngameSprites();
    float getWorldScale() const { return worldScale; }
    float getMinWorldScale() const { return minWorldScale; }
    DrawUtils* getDrawUtils() const { return drawUtils.ptr(); }

    // Script API: flight trails (GameLuaTrails.cpp). Six trails in two groups of three;
    // the script's index 1..3 counts within the current group.
    static constexpr int TRAILS = 6;
    void startNewTrajectory();
    void addToTrajectory(float index, float x, float y);
    void addPuffToTrajectory(float index, float x, float y);
    void drawTrajectories();
    // Lays a dot for each flying character more than about 31.6 world units from its last one.
    void addTrajectoryPositionsForZazuv(lang::FastDelegate1<GameObject*, b2Vec2> positionOf);
    const std::vector<math::float2>& getTrailDots(int trail) const { return trailDots[trail]; }
    const std::vector<math::float2>& getTrailPuffs(int trail) const { return trailPuffs[trail]; }
    int32_t getTrailGroupBase() const { return trailGroupBase; }
    const std::vector<std::string>& getTrailSpriteNames(int group) const { return trailSpriteNames[group]; }

    // Sprites from image data in memory (GameLuaSpriteImages.cpp): each becomes a one-sprite
    // sheet registered under sheetName, its pivot at the fractions (pivotX, pivotY).
    bool hasSpriteImage(const std::string& spriteName, const std::string& sheetName) const;
    bool createSpriteImage(const void* data, int size, io::FileFormat format, const std::string& spriteName,
                           const std::string& sheetName, float pivotX, float pivotY);
    // Rows of width A8B8G8R8 pixels, top row first.
    bool createSpriteFromData(const void* pixels, unsigned width, unsigned height, const std::string& spriteName,
                              const std::string& sheetName, float pivotX, float pivotY);
    // Themes: layers behind and in front of the objects, with the script's theme sprites
    // (GameLuaTheme.cpp, drawn by GameLuaThemeDraw.cpp).
    struct ThemeSpriteData
    {
        // Null for a name that is not a plain sprite. The sheet is held too, so a
        // theme sprite outliving a released sheet never draws through a freed one.
        lang::Ptr<game::Sprite> sprite;
        lang::Ptr<game::SpriteSheet> sheet;
        float x = 0.f, y = 0.f;
        // The scroll speed of a background theme sprite.
        float z = 0.f;
        float scaleX = 0.f, scaleY = 0.f;
        float angle = 0.f;
        std::string name;
    };
    struct ThemeLayerData
    {
        struct Colour
        {
            unsigned char r = 255, g = 255, b = 255, a = 255;
        };
        std::string layerName;
        std::string layerSpriteName;
        float spriteHeight = 0.f;
        float spriteWidth = 0.f;
        float spritePivotX = 0.f;
        float spritePivotY = 0.f;
        float parallax = 0.f;
        float layerScale = 0.f;
        float scrollOffset = 0.f;
        bool repeat = false;
        bool water = false;
        bool isRect = false;
        bool isParticles = false;
        Colour color;
        float velocity = 0.f;
        float scaleWobbleY = 0.f;
        float positionX = 0.f;
        float offsetY = 0.f;
        std::vector<ThemeSpriteData> sprites;
    };
    void setTheme(std::string themeName);
    void createThemeSprite(std::string name, std::string spriteName, float x, float y, float z, float scaleX,
                           float scaleY, float angle, float layer);
    void modifyThemeSprite(std::string name, float x, float y, float scaleX, float scaleY, float angle, float layer);
    void removeThemeSprite(std::string name, float layer);
    void setThemeRectColour(int layer, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void setThemeForegroundOffsetY(int layer, float offsetY);
    void drawBackgroundNative();
    void drawForegroundNative();
    void drawLayer(float index);
    const std::vector<ThemeLayerData>& getBackgroundLayers() const { return backgroundLayers; }
    const std::vector<ThemeLayerData>& getForegroundLayers() const { return foregroundLayers; }
    const float* getThemeColor() const { return themeColor; }
    const float* getGroundColor() const { return groundColor; }
    float getLevelTime() const { return levelTime; }

    // The aiming lens and the sling's band (GameLuaLens.cpp).
    void drawAimLens(float velocityX, float velocityY, float force);
    void drawRubberband(float x1, float y1, float x2, float y2, float width, std::string spriteName);

    const float* getTopLeft() const { return topLeft; }
    bool isParticleEditorActive() const { return particleEditorActive; }
    bool isAccelerometerActive() const { return accelerometerActive; }
    float getFilteredTiltX() const { return filteredTiltX; }
    DebugConsole* getDebugConsole() const { return debugConsole.get(); }

    // Script API: account, cloud save and ads targeting (GameLuaOnline.cpp). Without
    // an account the account functions do nothing and the queries answer false.
    void loginZelvorId(bool promptLogin, std::string parameter);
    void logoutZelvorId();
    void showProfileView();
    void cancelProfileLoading();
    void cancelZelvorIdLogin();
    void setAccountParameter(std::string name, std::string value);
    void showProfileViewTemp();
    bool isAccountViewActive();
    bool shouldCloudOverwriteLocalSave();
    void setCloudRequestTimeout(int ms);
    // Hands the customer, version and the logged-in user's age and gender to the ads.
    void setAdsTargeting();
    // Registers the push token with the cloud's push service, or withdraws it, on a
    // thread that holds its own copies of the token and the device identity, never the
    // host. Starts nothing before the device has logged in, or offline; true when it did.
    bool startPushRegistration(bool enable, const std::string& token);
    // The game's cloud objects; all null when the build has no cloud server URL, the
    // account and cloud save also until the user-identity service is offered.
    CloudConfiguration* getCloudConfiguration() const { return cloudConfiguration.get(); }
    AnalyticsManager* getAnalytics() const { return analytics.get(); }
    ZelvorAccount* getAccount() const { return account.get(); }
    CloudSync* getCloudSync() const { return cloudSync.get(); }
    ZelvorChannel* getChannel() const { return channel.ptr(); }
    ZelvorAds* getAds() const { return ads.ptr(); }
    // Script API: particles (GameLuaParticles.cpp).
    void drawParticles();
    void drawMenuParticlesInAdvance();
    void drawLevelParticles(float layer);
    void clearParticles();
    Particles* getParticles() const { return particles.get(); }
    gr::Context* getContext() const { return context; }

private:
    // The construction after the push listener is registered.
    void build(lua::LuaState* state, const GameLuaConfig& config);
    void forgetListeners();
    void registerCoreFunctions();
    void registerWorldFunctions();
    void registerFileFunctions();
    void registerObjectFunctions();
    void registerJointFunctions();
    void registerTrajectoryFunctions();
    void registerURLFunctions();
    void registerNotificationFunctions();
    void registerInputFunctions();
    // What the fetches and the level checks share with their threads, which hold it,
    // so that the host never waits for them and may go first. Only the latest fetch's
    // result for each URL and the latest check's outcome count.
    struct OnlineRequests : lang::Object
    {
        struct Fetch
        {
            uint64_t number;
            std::string url;
        };
        lang::Mutex urlMutex;
        std::map<std::string, std::string> urlResults;
        uint64_t latestFetch = 0;
        // The number of the latest fetch started for each URL waiting or running.
        std::map<std::string, uint64_t> latestFetchOf;
        std::deque<Fetch> waitingFetches;
        int runningFetches = 0;
        int urlWorkers = 0;
        lang::Mutex onlineCheckMutex;
        std::string onlineCheckToday;
        int32_t onlineCheckTimeToNext = -1;
        int32_t onlineCheckStatus = 0;
        uint64_t latestCheck = 0;
    };
    // One fetch or check: its number among them and its URL.
    struct OnlineRequest;
    // Runs waiting fetches until none is left.
    static void checkForURLProc(lang::Ptr<OnlineRequests> requests);
    // The host's end: fetches still waiting are not made, as nobody is left to hear them.
    void dropWaitingFetches() noexcept;
    static void checkLevelAvailabilityOnlineProc(lang::Ptr<OnlineRequest> request);
    void requireUnlockedWorld(const char* function) const;
    bool admitObject(const char* function, const std::string& name);
    void finishObject(std::unique_ptr<GameObject> object, const std::string& sprite, float x, float y, float zOrder,
                      bool slowDown);
    void removeJointTable(const std::string& name);
    template <class F>
    void dispatchContact(F&& handler);
    // Throws what a contact handler kept, once the library call that ran it is over.
    void rethrowContactFailure();
    void characterBeginContact(b2Contact* contact, GameObject* a, GameObject* b, const lua::LuaTable& entryA,
                               const lua::LuaTable& entryB);
    void blockBeginContact(GameObject* a, GameObject* b, lua::LuaTableView& entryA, lua::LuaTableView& entryB);
    void glueToGrabber(b2Contact* contact, GameObject* a, GameObject* b, lua::LuaTable entryA, lua::LuaTable entryB);
    void addDeadBlock(const std::string& name, const lua::LuaTable& entry);
    bool isDeadBlock(const std::string& name) const;
    // Runs call, which calls into the script about object during a walk of the
    // objects; false when the script removed object meanwhile, whose name is then
    // in walkedName.
    template <class F>
    bool scriptAbout(const GameObject* object, F&& call)
    {
        walkedObject = object;
        const struct Leave
        {
            const GameObject*& walked;
            ~Leave() { walked = nullptr; }
        } leave{walkedObject};
        call();
        return walkedObject != nullptr;
    }
    // Called by whatever deletes an object.
    void forgetWalked(const GameObject* object);
    bool orderIsStale() const
    {
        return !orderBuilt || orderRemovals != objectRemovals || orderCreations != objectCreations;
    }
    const std::vector<GameObject*>& orderedObjects();
    // The position in orderedObjects after the name.
    size_t orderAfter(const std::string& name);
    // Whether the object was made after a walk that began with creations objects made:
    // a walk visits the objects there were when it began.
    bool madeSince(const GameObject* object, uint64_t creations) const;
    void updateTouches();
    void updatePhysics(float dt);
    void interpolate(float physicsTime);
    void reportObjects(float dt);
    void updateJointAnchors();
    void playRollingSounds();
    float glueDestroyTimer(const std::string& name) const;
    void registerDataFunctions();
    void registerDeviceFunctions();
    // The cloud objects (GameLuaOnline.cpp): built in construction, polled by the
    // frame, told about activation, gone before the configuration.
    void createCloudObjects(const GameLuaConfig& config);
    void createAccount();
    void updateCloudObjects();
    void destroyCloudObjects();
    void routeRemoteNotification(const std::string& payload);
    void registerOnlineFunctions();
    void registerSceneFunctions();
    void registerTrailFunctions();
    // The sprite or else composite sprite of that name; neither is logged for function.
    void resolveSprite(GameObject& object, const std::string& spriteName, const char* function);
    // The objects' sprites, composite sprites and textures looked up again by name once
    // the registry's names have changed: the sheets they came from may be gone.
    void refreshObjectLooks();
    void addTrailPoint(std::vector<math::float2>* lists, const char* function, float index, float x, float y);
    void registerBoxFunctions();
    void registerTimeFunctions();
    void registerAssetFunctions();
    void registerLevelFunctions();
    void updateTeleporters(float physicsTime);
    void dropTeleporter(std::map<std::string, std::unique_ptr<ObjectTeleporter>>::iterator it);
    void dropObjectTeleporters(const GameObject* object);
    void clearTeleporters();
    // Whether the end of the contact that made a waiting teleporter could still abort it.
    bool portalPassStands(const PortalObjectTeleporter& teleporter);
    void restartAudio();
    void followZoom();
    void registerParticleFunctions();
    void registerThemeFunctions();
    void registerLensFunctions();
    ThemeLayerData* themeLayer(float index);
    // Moves the background theme sprites that have a speed, wrapping them round.
    void scrollTheme(float dt);
    void drawGround();
    void drawTiles(const ThemeLayerData& layer, float start, float step);
    void drawThemeSprites(const ThemeLayerData& layer, float parallax);

    gr::Context* context;
    framework::App* app;
    lang::Ptr<game::LuaResources> res;
    game::Resources* resources;
    lua::LuaTable keyPressed;
    lua::LuaTable keyReleased;
    lua::LuaTable keyHold;
    lua::LuaTable cursor;
    lua::LuaTable multitouchSweep;
    lua::LuaTable multitouchZoom;
    bool captureRequested;
    std::string capturePath;
    uint32_t bgColor;
    int32_t transformSlot;
    std::unique_ptr<b2World> world;
    float levelTime;
    std::vector<ThemeLayerData> backgroundLayers;
    std::vector<ThemeLayerData> foregroundLayers;
    float themeColor[3] = {0.f, 0.f, 0.f};
    float groundColor[3] = {0.f, 0.f, 0.f};
    std::map<std::string, float> rollingSounds;
    std::map<std::string, std::unique_ptr<GameObject>> gameObjects;
    std::map<int, std::vector<std::string>> zOrderLists;
    std::vector<GameObject*> velocityCarryObjects;
    std::vector<jointData> joints;
    std::vector<jointData> glueJoints;
    std::vector<std::pair<b2Body*, b2Body*>> glueQueue;
    std::map<std::string, std::unique_ptr<ObjectTeleporter>> teleporters;
    // While the frame's teleporter pass runs, dropped teleporters wait here and their
    // entries stay, empty, so that nothing is freed or erased under the pass.
    bool teleporterPass = false;
    std::vector<std::unique_ptr<ObjectTeleporter>> droppedTeleporters;
    // The entries the pass began with, and the teleporter each held; entries are not
    // erased while it runs. Kept between frames so that the pass allocates nothing.
    std::vector<std::pair<std::map<std::string, std::unique_ptr<ObjectTeleporter>>::iterator, ObjectTeleporter*>>
        passTeleporters;
    // Kept between queries so that one allocates nothing once warm.
    std::vector<b2Body*> queryResult;
    CollisionEntry collisionTable[COLLIDER_TYPES][COLLIDER_TYPES];
    // Whether any entry was given a pre-solve handler: the step asks for every touching
    // contact, and without one there is nothing to look up.
    bool anyPreSolveHandler = false;
    std::exception_ptr contactFailure;
    // Box2D also ends contacts from inside the calls that destroy or change bodies outside
    // the step: as in the step, a contact handler's script may not change the world.
    // Counted while a handler runs.
    int contactCalls = 0;
    // Count removals and creations, so that the frame's walks see the script change
    // the objects.
    unsigned objectRemovals = 0;
    uint64_t objectCreations = 0;
    // The objects in name order for the frame's walks, a copy of gameObjects' order
    // made again once objects have come or gone.
    std::vector<GameObject*> objectOrder;
    unsigned orderRemovals = 0;
    uint64_t orderCreations = 0;
    bool orderBuilt = false;
    const GameObject* walkedObject = nullptr;
    std::string walkedName;
    std::unique_ptr<GameLuaKeys> keys;
    lua::LuaTable objectsTable;
    lua::LuaTable worldTable;
    lua::LuaTable deadBlocksTable;
    lua::LuaTable blockTable;
    lua::LuaTable clippedTextTable;
    float physicsSimulationScale;
    bool physicsEnabled;
    bool levelLoading;
    bool editing;
    bool scriptCompiled;
    float topLeft[2];
    float physicsAccumulator;
    float worldScale;
    float minWorldScale;
    bool particlesDrawnInAdvance;
    unsigned objectLooksVersion = 0;
    std::vector<math::float2> trailDots[TRAILS];
    std::vector<math::float2> trailPuffs[TRAILS];
    int32_t trailGroupBase;
    std::vector<std::string> trailSpriteNames[2];
    lang::Ptr<DrawUtils> drawUtils;
    std::unique_ptr<Particles> particles;
    lang::Ptr<MaskedImage> maskedImage;
    int32_t levelLimitLeft;
    int32_t levelLimitRight;
    std::vector<unsigned char> fileKey;
    lang::Ptr<pf::VideoPlayer> videoPlayer;
    lang::Ptr<pf::AppSettings> appSettings;
    lang::Ptr<pf::LocalNotifications> localNotifications;
    pf::WebViewLuaInterface webViewLua;
    // The script's g_safeToQuit as the last frame copied it.
    bool scriptSafeToQuit;
    lang::Ptr<pf::Accelerometer> accelerometer;
    bool accelerometerActive;
    float filteredTiltX;
    bool particleEditorActive;
    std::unique_ptr<DebugConsole> debugConsole;
    std::string notificationCallback;
    std::map<std::string, std::unique_ptr<TextInput>> textInputFieldMap;
    const lang::Ptr<OnlineRequests> online{new OnlineRequests};
    bool active;
    bool updating;
    lang::Ptr<pf::RemoteNotifications> remoteNotifications;
    char cloudSecret[20];
    flurry::Flurry* flurry;
    std::unique_ptr<CloudConfiguration> cloudConfiguration;
    bool configurationHandled = false;
    std::unique_ptr<AnalyticsManager> analytics;
    // The account before the cloud save, which uses its user identity.
    std::unique_ptr<ZelvorAccount> account;
    std::unique_ptr<CloudSync> cloudSync;
    lang::Ptr<ZelvorChannel> channel;
    lang::Ptr<ZelvorAds> ads;
    int64_t timerStart;
    int64_t pauseStart;
    int64_t pausedTotal;
    std::string pushToken;
    // A registration the device could not make yet, for want of a login: the frame
    // starts it once the device is online, with the last switch (updateCloudObjects).
    bool pushRegistrationOwed = false;
    bool pushRegistrationEnabled = false;
    // Last, so that it releases its assets before anything else goes.
    lang::Ptr<DynamicHandler> dynamicHandler;
};

// The bubble (type 11) of a contact and the object it touches.
void getBubbleAndCollider(b2Contact* contact, GameObject** bubble, GameObject** collider);
// v, or, when it is faster than vmax, v at the speed vmax in its own direction; also a
// speed whose square overflows keeps its direction (GameLuaTrajectory.cpp).
b2Vec2 capSpeed(const b2Vec2& v, float vmax);
