#pragma once

#include "GameLuaConfig.h"
#include "PellixStoreStatusListener.h"

#include "lang/Ptr.h"
#include "lua/LuaObject.h"
#include "lua/LuaTable.h"
#include "pf/LocalNotificationsListener.h"
#include "pf/RemoteNotificationsListener.h"
#include "pf/VideoPlayerListener.h"
#include "pf/WebViewLuaInterface.h"

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class b2World;
class DebugConsole;

namespace flurry {
class Flurry;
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

    // The frame: the script's update with dt as both arguments.
    void update(float dt);
    // Tells the script about pause and resume once it is compiled.
    void activate(bool active);
    // The script's notifyEventManager(eventId, table); an unbound table arrives as nil.
    void notify(const std::string& eventId, lua::LuaTable table);
    bool safeToQuit() const;
    uint32_t getBGColor() const;
    bool additionalViewsActive();
    void videoPlayEnded();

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
    int getLevelLimitLeft() const { return levelLimitLeft; }
    int getLevelLimitRight() const { return levelLimitRight; }
    bool isUpdating() const { return updating; }
    bool isEditing() const { return editing; }
    float getPhysicsSimulationScale() const { return physicsSimulationScale; }

    // The engine's own maximum translation per physics step and its square; the
    // library's compiled limit stays as it was built.
    static float maxTranslation;
    static float maxTranslationSquared;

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

    // Script API: bundle files and script loading. Failures of a load are logged,
    // and the destination keeps what it had.
    void loadLuaFile(std::string path, std::string tableName);
    int loadLuaFileToObject(lua::LuaState* state);
    // Throws lang::Exception unless table's string "filename" equals name.
    static void verifyLuaTableFileName(const lua::LuaTable& table, const std::string& name);
    // Runs the game logic at the bundle path into this table and calls its
    // updateValues; a failure is logged and thrown on.
    void compile(const std::string& path);
    // The block table and the script's start-up assets.
    void createAssets();

    // Script API: persistent tables and data files.
    // A missing or empty file is an empty table; a damaged one is moved aside to
    // name + ".damaged" and loads empty.
    lua::LuaTable loadPersistentFile(const std::string& name);
    void saveLuaTable(const std::string& name, lua::LuaTable& table, bool encrypted);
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

    const float* getTopLeft() const { return topLeft; }
    bool isParticleEditorActive() const { return particleEditorActive; }
    bool isAccelerometerActive() const { return accelerometerActive; }
    float getFilteredTiltX() const { return filteredTiltX; }
    DebugConsole* getDebugConsole() const { return debugConsole.get(); }

private:
    // The construction after the push listener is registered.
    void build(lua::LuaState* state, const GameLuaConfig& config);
    void forgetListeners();
    void registerCoreFunctions();
    void registerWorldFunctions();
    void registerFileFunctions();
    void registerDataFunctions();
    void registerDeviceFunctions();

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
    std::map<std::string, float> rollingSounds;
    std::map<int, std::vector<std::string>> zOrderLists;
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
    std::vector<std::string> trailNames;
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
    bool active;
    bool updating;
    lang::Ptr<pf::RemoteNotifications> remoteNotifications;
    char cloudSecret[20];
    int64_t timerStart;
    int64_t pauseStart;
    int64_t pausedTotal;
    std::string pushToken;
};
