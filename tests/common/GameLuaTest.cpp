// The script host over a real Lua state, the resource table, the GL context and the
// Java stand-ins, with the game-contract script of tests/support compiled into it.
#include "core/GameLua.h"
#include "HostFixture.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "lua/LuaException.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/webview/WebViewStandIn.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using hosttest::callStatic;
using testwebview::takeServiceCalls;

// The time fakeClock reports, in milliseconds: ScriptCalls resets the timer at 1000 and expects 1
// second to show from 1500 on, half a second later.
int64_t s_now = 0;
// A plain function over a file-level variable, so the test moves time by assigning s_now and never
// has to wait.
int64_t fakeClock()
{
    return s_now;
}

class GameLuaTest : public hosttest::HostFixture
{
protected:
    // These values must be set before makeHost runs, since the host's table is filled during
    // construction. ConstructionFillsTheTable repeats them as its expected values, so a change
    // here has to be made there too.
    GameLuaTest()
    {
        // The tests call makeHost themselves, which lets them build a second host or expect the
        // construction to throw.
        options.host = false;
        config.imagePath = "images/";
        config.fontPath = "fonts/";
        config.audioPath = "audio/";
        config.localizationPath = "texts/";
        config.levelPath = "levels/";
        config.scriptPath = "scripts/";
        config.commonScriptPath = "common/";
        config.deviceModel = "desktop";
        config.isHDVersion = true;
    }

    // Takes the table instead of reading it from the host, so that a journal fetched earlier can
    // still be read after the host is destroyed.
    static std::vector<std::string> lines(const lua::LuaTable& journal)
    {
        std::vector<std::string> out;
        // Lua sequences start at 1 and the first nil ends the walk, so an empty journal gives an
        // empty vector and entries behind a hole would not be seen.
        for (int i = 1; !journal.isNil(i); ++i)
            out.push_back(journal.getString(i));
        return out;
    }

    std::vector<std::string> takeJournal() { return take(); }
};

TEST_F(GameLuaTest, ConstructionFillsTheTable)
{
    makeHost();
    // The recorded service calls come back as one text, so the order of two calls is the order of
    // their positions in it.
    const std::string calls = takeServiceCalls();
    const size_t enabled = calls.find("RemoteNotificationsClientWrapper.setEnabled(true)");
    const size_t deviceId = calls.find("DeviceIDCreator.getUniqueId()");
    // Both finds must succeed before the positions are compared: npos is the largest size_t, so a
    // missing device id call would otherwise pass the "less than" check below.
    ASSERT_NE(std::string::npos, enabled) << calls;
    ASSERT_NE(std::string::npos, deviceId) << calls;
    EXPECT_LT(enabled, deviceId) << "remote notifications are enabled before the device id is read";

    std::string digest;
    // The expected digest comes from the shell's sha1sum, independent of the host's own hashing.
    // The cut keeps the 40 hex digits and drops the file name column that sha1sum prints after
    // them.
    ASSERT_EQ(0, testsupport::runCommand("printf %s catapax-desktop-0001 | sha1sum | cut -c1-40", &digest));
    // Drops the trailing newline of the command's output. If nothing but newlines came back, npos
    // + 1 wraps to 0 and the whole text is erased.
    digest.erase(digest.find_last_not_of("\n") + 1);
    // The host stores the digest in upper case while sha1sum prints lower case. The unsigned char
    // parameter matters because toupper is undefined for negative values.
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_EQ(digest, host->getString("uniqueDeviceId"));
    EXPECT_EQ(36u, host->getString("uniqueInstallationId").size());

    EXPECT_EQ(64.f, host->getNumber("screenWidth"));
    EXPECT_EQ(48.f, host->getNumber("screenHeight"));
    EXPECT_EQ(-1.f, host->getTable("multitouchZoom").getNumber("zoomCoolingTime"));
    // These tables must exist, empty, before a script runs, so that scripts can index them without
    // creating them first.
    for (const char* table : {"keyPressed", "keyReleased", "keyHold", "cursor", "multitouchSweep", "clippedText",
                              "objects", "nuked"}) {
        ASSERT_TRUE(host->isTable(table)) << table;
        EXPECT_EQ(0, host->getTable(table).size()) << table;
    }
    struct Text
    {
        const char* key;
        const char* value;
    } texts[] = {{"imagePath", "images/"},    {"fontPath", "fonts/"},   {"audioPath", "audio/"},
                 {"localizationPath", "texts/"}, {"levelPath", "levels/"}, {"scriptPath", "scripts/"},
                 {"commonScriptPath", "common/"}, {"deviceModel", "desktop"}};
    // One side of the comparison is a std::string, so the texts are compared by content and not by
    // pointer.
    for (const Text& t : texts)
        EXPECT_EQ(t.value, host->getString(t.key)) << t.key;
    struct Flag
    {
        const char* key;
        bool value;
    } flags[] = {{"isLiteVersion", false}, {"isHDVersion", true}, {"isBetaVersion", false},
                 {"iapEnabled", false},    {"CXIDEnabled", false}};
    for (const Flag& f : flags) {
        // The type is checked first because a missing flag and a false one are different things to
        // this test.
        ASSERT_TRUE(host->isBoolean(f.key)) << f.key;
        EXPECT_EQ(f.value, host->getBoolean(f.key)) << f.key;
    }
    // WebView is looked up in the Lua globals, not in the host's own table like the values above.
    EXPECT_TRUE(state->globals().isTable("WebView"));

    EXPECT_FALSE(host->isPhysicsEnabled());
    EXPECT_FALSE(host->isScriptCompiled());
    EXPECT_TRUE(host->isUpdating());
    b2World* world = host->getWorld();
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(b2Vec2(0.f, 20.f), world->GetGravity());
    EXPECT_TRUE(world->GetAllowSleeping());
    EXPECT_NE(nullptr, host->getMaskedImage());
    EXPECT_EQ(0xFFFFFFFFu, host->getBGColor());
    EXPECT_FALSE(host->safeToQuit());
    EXPECT_FALSE(host->RayCollide(nullptr, nullptr));
    EXPECT_FALSE(host->additionalViewsActive());
    host->videoPlayEnded();
    // The list must hold exactly one entry, so this also shows that construction did not record an
    // audio activation before the video ended.
    EXPECT_EQ(std::vector<bool>{true}, app->audioActivations);
}

TEST_F(GameLuaTest, ActivationAndEventsReachTheCompiledScript)
{
    makeHost();
    compileContract();
    host->activate(true);
    // The contract script is already loaded here, yet nothing is called: the compiled flag opens
    // the way to the script, not the presence of its functions.
    EXPECT_EQ(std::vector<std::string>{}, takeJournal()) << "before compilation nothing is called";

    host->setScriptCompiled(true);
    host->activate(true);
    host->activate(false);
    // A default-made table belongs to no Lua state and reaches the script as nil, while the one
    // made from the state below arrives as a table, even though it is empty.
    host->notify("EID_SYNC_SUCCESS", lua::LuaTable());
    lua::LuaTable data(state.ptr());
    host->notify("EID_START_CLOUD_SYNC", data);
    host->update(0.25f);
    EXPECT_EQ((std::vector<std::string>{"gameResumed()", "gamePaused()", "notifyEventManager(EID_SYNC_SUCCESS, nil)",
                                        "notifyEventManager(EID_START_CLOUD_SYNC, table)", "update(0.25, 0.25)"}),
              takeJournal());

    // A failing or missing member reaches the native caller.
    ASSERT_EQ("", run("failing.gameResumed = true"));
    // Written as try and catch, not EXPECT_THROW, because the message is checked too: the script's
    // own error text has to survive the trip into the native exception.
    try {
        host->activate(true);
        ADD_FAILURE() << "a failing member went unnoticed";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("gameResumed failed")) << e.what();
    }
    // With the function gone from the table, activate(false) has nothing to call and throws. The
    // notify after it uses another function, so one missing member does not shut off the rest.
    host->remove("gamePaused");
    EXPECT_THROW(host->activate(false), lua::LuaException);
    EXPECT_NO_THROW(host->notify("EID_X", data)) << "the other members still answer";
}

TEST_F(GameLuaTest, DestructionAsksThePlaytimeAndNeverThrows)
{
    makeHost();
    compileContract();
    // The handle is taken while the host is alive. The Lua state belongs to the fixture and
    // outlives the host, so the entry written during destruction can still be read.
    lua::LuaTable journal = host->getTable("journal");
    host.reset();
    EXPECT_EQ(std::vector<std::string>{"calculatePlaytime()"}, lines(journal));

    makeHost();
    compileContract();
    ASSERT_EQ("", run("failing.calculatePlaytime = true"));
    // The capture must be in place before the host is destroyed, as the log is the one place where
    // this failure shows.
    testsupport::LogCapture log;
    // Destructors are noexcept unless declared otherwise, so an exception leaving this one would
    // end the process. The host has to catch the script's error and log it, here at level 1, the
    // level printError also uses.
    EXPECT_NO_THROW(host.reset());
    EXPECT_TRUE(log.contains(1, "calculatePlaytime failed")) << log.dump();
}

TEST_F(GameLuaTest, ScriptCalls)
{
    makeHost();
    testsupport::writeText(bundle.file("present.lua"), "x = 1");
    // The clock is replaced before any timer call, so the reset and the later readings use the
    // same source.
    GameLua::setClock(fakeClock);
    testsupport::LogCapture log;
    // Asks the Java App singleton over JNI instead of the host, which proves that setGameOn really
    // crosses to the Java side.
    auto sleepAllowed = [] {
        java::ClassRef<java::LocalRef> cls{std::string("com/zelvor/morvane/App")};
        java::LocalRef app(java::jni::CallStaticMethod<jobject>(
            cls.get(), java::jni::GetStaticMethodID(cls.get(), "getInstance", "()Lcom/zelvor/morvane/App;")));
        return java::jni::CallMethod<bool>(app.get(), java::jni::GetMethodID(cls.get(), "isSleepAllowed", "()Z"));
    };
    // The rows run in order on one host, so what a row sets stays set for the rows after it and
    // for the timer checks at the end.
    struct Case
    {
        const char* code;
        // An error text the failure starts with, or "" for success.
        const char* error;
        // This runs for failing rows as well, so those carry an empty lambda: calling an empty
        // std::function would throw bad_function_call.
        std::function<void()> check;
    } cases[] = {
        {"print(5)", "Excepted type STRING at stack position 1 but found NUMBER", [] {}},
        {"print()", "Excepted type STRING at stack position 1 but found INVALID", [] {}},
        {"print('quiet')", "", [] {}},
        {"setLevelLimits(10, 99, 20, 99)", "",
         [&] {
             // The first and third arguments become the left and right limits. The other two do
             // not show in these getters but are still required: a call with one argument fails at
             // position 2.
             EXPECT_EQ(10, host->getLevelLimitLeft());
             EXPECT_EQ(20, host->getLevelLimitRight());
         }},
        {"setLevelLimits(-2.9, 0, 1e12, 0)", "",
         [&] {
             // Fractions are cut towards zero, so -2.9 gives -2 and not -3. A value beyond the int
             // range stops at its end, so 1e12 gives 2147483647.
             EXPECT_EQ(-2, host->getLevelLimitLeft());
             EXPECT_EQ(2147483647, host->getLevelLimitRight());
         }},
        {"setLevelLimits(1)", "Excepted type NUMBER at stack position 2 but found INVALID", [] {}},
        {"setMaxTranslation(3)", "",
         [] {
             // The limit and its square are separate values and must change together: 3 has to
             // give 9.
             EXPECT_EQ(3.f, b2_maxTranslation);
             EXPECT_EQ(9.f, b2_maxTranslationSquared);
         }},
        {"printWarning('low fuel') printError('no fuel')", "",
         [&] {
             // Warnings are logged at level 2 and errors at level 1.
             EXPECT_TRUE(log.contains(2, "low fuel")) << log.dump();
             EXPECT_TRUE(log.contains(1, "no fuel")) << log.dump();
         }},
        {"setGameOn(true)", "", [&] { EXPECT_FALSE(sleepAllowed()); }},
        {"setGameOn(false)", "", [&] { EXPECT_TRUE(sleepAllowed()); }},
        {"requestExit()", "",
         [&] {
             EXPECT_TRUE(app->quitRequested());
             EXPECT_EQ(0, app->getReturnCode());
         }},
        {"found, missing = checkForLuaFile('present.lua'), checkForLuaFile('absent.lua')", "",
         [&] {
             EXPECT_TRUE(host->getBoolean("found"));
             EXPECT_FALSE(host->getBoolean("missing"));
         }},
        {"createDirectory('d') removeParticleFile('p') folder = checkDirectory('.')", "",
         [&] {
             // The answer must be a real boolean false. A nil would leave "folder" unset and fail
             // this check.
             ASSERT_TRUE(host->isBoolean("folder"));
             EXPECT_FALSE(host->getBoolean("folder"));
         }},
        {"setWorldGravity(1, -2) setPhysicsEnabled(true) on = isPhysicsEnabled()", "",
         [&] {
             EXPECT_EQ(b2Vec2(1.f, -2.f), host->getWorld()->GetGravity());
             EXPECT_TRUE(host->getBoolean("on"));
         }},
        {"setPhysicsSimulationScale(2.5) setUpdating(false) setEditing(true) printGlobals() goToTaskSwitcherLua()", "",
         [&] {
             EXPECT_EQ(2.5f, host->getPhysicsSimulationScale());
             EXPECT_FALSE(host->isUpdating());
             EXPECT_TRUE(host->isEditing());
         }},
        {"setUpdating(1)", "Excepted type BOOLEAN at stack position 1 but found NUMBER", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string got = run(c.code);
        // A failing row matches when the message starts with its text: rfind from position 0 can
        // only match at the front. What follows that start is left open. A successful run returns
        // an empty string.
        if (*c.error)
            EXPECT_EQ(0u, got.rfind(c.error, 0)) << got;
        else
            EXPECT_EQ("", got);
        c.check();
    }

    // Whole seconds since the reset, rounded.
    struct Tick
    {
        // With the reset at 1000, 1499 is 0.499 s and gives 0, and 1500 is 0.5 s and gives 1.
        // Likewise 2499 gives 1 and 2500 gives 2, so halves round up.
        int64_t now;
        float seconds;
    } ticks[] = {{1000, 0.f}, {1499, 0.f}, {1500, 1.f}, {2499, 1.f}, {2500, 2.f}, {61000, 60.f}};
    // The starting time has to be set before resetTimer, which takes the current clock reading as
    // its zero.
    s_now = 1000;
    ASSERT_EQ("", run("resetTimer()"));
    for (const Tick& t : ticks) {
        s_now = t.now;
        ASSERT_EQ("", run("seconds = getGameTimer()"));
        EXPECT_EQ(t.seconds, host->getNumber("seconds")) << t.now;
    }
}

TEST_F(GameLuaTest, EveryRegisteredName)
{
    // compileContract is left out on purpose of the comparison: the contract's own functions sit
    // in the same table and would be counted as registered names.
    makeHost();
    // The sets are compared for equality, so a newly registered function must be added here and a
    // removed one taken out. Names listed twice, such as checkDirectory, count once.
    const std::set<std::string> expected = {
        "resetTimer",        "getGameTimer",      "requestExit",         "print",
        "printWarning",      "printError",        "printGlobals",        "setUpdating",
        "setEditing",        "setGameOn",         "goToTaskSwitcherLua", "setPhysicsEnabled",
        "isPhysicsEnabled",  "setPhysicsSimulationScale", "setWorldGravity", "setMaxTranslation",
        "setLevelLimits",    "checkForLuaFile",   "removeParticleFile",  "createDirectory",
        "checkDirectory",
        // objects and bodies
        "createBox", "createCircle", "createPolygon", "resizeCircle", "removeObject", "setColliderType",
        "setVisible", "setFilterCategory", "setFilterMask", "setSensor", "setSleeping", "setPosition",
        "setRotation", "setVelocity", "setAngularVelocity", "setLinearDamping", "setFriction",
        "setRestitution", "setDensity", "setScale", "setObjectParameter", "applyImpulse", "applyForceNative",
        "getAngle", "getAngularVelocity", "getSpeed", "getVelocity", "getWorldPoint", "getLocalPoint",
        "getIntersectingObjects",
        "native_startURLThread", "checkLevelAvailabilityOnline", "getOnlineCheckStatus",
        "setNotificationCallback", "addNotificationAfter", "removeNotification", "removeAllNotifications",
        "setNotificationsEnabled", "createTextInputField", "activateTextInputField", "deactivateTextInputField",
        "removeTextInputField", "activateDebugConsole", "deactivateDebugConsole", "playVideo",
        // joints and trajectories
        "createJoint", "setJointParameters", "checkJointLimits", "destroyJoint", "getTrajectory",
        // portals and level files
        "inheritTeleportation", "setAngularDamping", "loadLevel", "saveLevel",
        "checkDirectory",    "loadLuaFile",       "loadLuaFileToObject", "saveLuaFile",
        "loadTableFromFile", "saveParticleFile",  "getDirectoryFileList", "exportLuaTableAsJSON",
        "importJSONToLuaTable", "saveCloudSettings", "loadCloudSettings",
        "setBGColor", "setTopLeft", "setAlpha", "drawLine2D", "drawRectLines", "drawUITextNative",
        "setParticleEditorActive", "setChannelCountLimit", "setAccelerometerActive", "getFullScreenWidth",
        "getFullScreenHeight", "setFullScreenMode", "isInFullScreenMode", "setResolution", "captureMouse",
        "isMouseCaptured", "setMousePosition", "getClipboardText", "enableMotion", "isMotionEnabled",
        "checkForUpdates", "callVersionUpdater", "registerStoreStatusListener", "initGameCenter",
        "showLeaderboards", "showAchievements", "getLeaderboardScoresForPlayers", "getLeaderboardScoresForRange",
        "postHighscore", "unlockAchievement", "setGCPopupAllowed",
        // account, cloud save and ads
        "loginZelvorId", "logoutZelvorId", "showProfileView", "cancelProfileLoading", "cancelZelvorIdLogin",
        "setAccountParameter", "showProfileViewTemp", "isAccountViewActive", "shouldCloudOverwriteLocalSave",
        "setCloudRequestTimeout",
        // the scene and the trails
        "drawGameNative", "setWorldScale", "setOffsetedViewport", "setRenderState", "captureScreen", "drawRect",
        "drawTexturedRect", "setSprite", "setTexture", "setRollingSound", "native_reloadIngameSprites",
        "startNewTrajectory", "addToTrajectory", "addPuffToTrajectory",
        // boxes, text fitting, time, locale, device facts, sums and the asset handler
        "drawBoxNative", "clipText", "getCurrentTime", "getTimeDifference", "getTimeDifferenceInSeconds",
        "getCurrentLocale", "getManufacturer", "getModel", "getOSVersion", "getOSName", "canOpenProgram",
        "openProgram", "native_sumLuaIntegerTableToString", "createDynamicHandler",
        // particles
        "drawParticlesNative", "drawMenuParticlesInAdvance", "drawLevelParticlesNative", "clearParticles",
        // themes, the aiming lens and the rubber band
        "setTheme", "createThemeSprite", "modifyThemeSprite", "removeThemeSprite", "setThemeRectColour",
        "setThemeForegroundOffsetY", "drawBackgroundNative", "drawForegroundNative", "drawLayer",
        "drawAimLensNative", "drawRubberband",
    };
    // The unqualified "names" lands in the host's table, where it is read back below. The standard
    // functions are reached through _G.
    ASSERT_EQ("", run("names = {} for k, v in _G.pairs(this) do if _G.type(v) == 'function' then "
                      "names[#names + 1] = k end end"));
    // pairs gives no fixed order, so the names are gathered in a set before comparing.
    std::set<std::string> found;
    const lua::LuaTable names = host->getTable("names");
    for (int i = 1; !names.isNil(i); ++i)
        found.insert(names.getString(i));
    EXPECT_EQ(expected, found);
}

// The push registry is one for the process: a push after the host is gone reaches nothing freed.
TEST_F(GameLuaTest, APushAfterTheHostIsGone)
{
    makeHost();
    compileContract();
    host.reset();
    java::StringRef<java::LocalRef> message(std::string("{\"gift\":1}"));
    // The push is fired from the Java side after the host was destroyed, so any handler still
    // bound to that host would be reached by it.
    callStatic<void>("com/zelvor/morvane/RemoteNotificationsClientWrapper", "fireMessage", "(Ljava/lang/String;)V",
                     message.get());
    java::StringRef<java::LocalRef> token(std::string("token-7"));
    callStatic<void>("com/zelvor/morvane/RemoteNotificationsClientWrapper", "fireToken", "(Ljava/lang/String;)V",
                     token.get());
    // Runs whatever the two pushes queued, so a late delivery would happen inside this test.
    lang::event::process(0);
    // A new host is given the stored token and message on registering, and takes them quietly.
    makeHost();
    lang::event::process(0);
    host.reset();

    // Nor does one after a host whose construction failed.
    java::StringRef<java::LocalRef> method(std::string("DeviceIDCreator.getUniqueId"));
    // Construction enables remote notifications before it reads the device id, so failing that
    // read stops it after the notification step, when there is already something to undo.
    callStatic<void>("com/zelvor/morvane/ServiceCalls", "setFailing", "(Ljava/lang/String;Z)V", method.get(), true);
    EXPECT_THROW(makeHost(), std::exception);
    // The Java exception may still be pending after the C++ one was caught, and most JNI calls are
    // not allowed while one is.
    java::jni::getJNIEnv()->ExceptionClear();
    callStatic<void>("com/zelvor/morvane/RemoteNotificationsClientWrapper", "fireMessage", "(Ljava/lang/String;)V",
                     message.get());
    lang::event::process(0);
}

} // namespace
