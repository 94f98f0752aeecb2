// The game's application started as a phone starts it: the Java renderer calls the
// engine's entry points, which call the game's hooks, over a bundle made by the packer.
#include "core/GameApp.h"
#include "core/GameLua.h"
#include "GameRenderer.h"
#include "files/KeyProviders.h"

#include "audio/AudioOutput.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "framework/android/JNIMain.h"
#include "lua/LuaState.h"
#include "io/InputStream.h"
#include "io/VFS.h"
#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"
#include "util/AES.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

using gametest::Renderer;
using testsupport::runCommand;
using testsupport::writeText;

const char* const kGameLogic = R"(
local G = _G
seen = {}
journal = {}
frames = 0
function updateValues() seen.starAtUpdate = G.type(starTable) end
function createStartUpAssets()
  seen.blockAtAssets = G.type(blockTable)
  local falses = 0
  for _, t in G.ipairs({ keyPressed, keyReleased, keyHold }) do
    for _, v in G.pairs(t) do if v == false then falses = falses + 1 end end
  end
  seen.falseKeys = falses
  seen.audioEnabled = G.tostring(settings.audioEnabled)
  G.res.createAudioOutput(2, 16, 44100)
end
function update(dt) lastDt = dt frames = frames + 1 end
function gamePaused() journal[#journal + 1] = "paused" end
function gameResumed() journal[#journal + 1] = "resumed" end
function calculatePlaytime() end
function notifyEventManager() end
)";

class GameAppTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        testjvm::JvmTest::SetUp();
        gametest::registerRenderer();
        testjvm::setBundleFolder(bundle.path());
        ASSERT_EQ(0, runCommand("mkdir -p " + bundle.file("data/shaders") + " && cp -r " + testsupport::sourceDir() +
                                "/assets/shaders/gles2 " + bundle.file("data/shaders/")));
        pack("data/scripts/starLimits.lua", "starTable = { 100, 200, 300 }\n");
        pack("data/scripts/blocks.lua", "wood = { strength = 3 }\n");
        pack("data/levels/first.lua", "filename = 'first.lua'\n");
        pack("data/scripts_common/gamelogic.lua", kGameLogic);
        // A player's saved volume.
        saveSettings("volume = 0.25\n");
    }

    void saveSettings(const std::string& text)
    {
        util::AES aes(getVariableKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        std::vector<unsigned char> cipher;
        aes.encrypt(std::vector<unsigned char>(text.begin(), text.end()), cipher);
        testsupport::writeBytes(appdata.file("settings.lua"), cipher);
    }

    // The analytics agent's calls since the last take, one a line.
    static std::vector<std::string> agentCalls()
    {
        std::vector<std::string> out;
        for (const std::string& line : testwebview::takeServiceCallLines())
            if (line.rfind("FlurryAgent.on", 0) == 0)
                out.push_back(line);
        return out;
    }

    void TearDown() override
    {
        if (framework::detail::drivenApp())
            renderer.call(renderer.deinit);
        setSilent(false);
        testjvm::JvmTest::TearDown();
    }

    void pack(const std::string& name, const std::string& text)
    {
        writeText(plain.file("source.lua"), text);
        ASSERT_EQ(0, runCommand("mkdir -p $(dirname " + bundle.file(name) + ") && " CATAPAX_PACK " " +
                                plain.file("source.lua") + " " + bundle.file(name)));
    }

    static void setSilent(bool silent)
    {
        java::ClassRef<java::LocalRef> cls{std::string("com/zelvor/morvane/App")};
        java::LocalRef app(java::jni::CallStaticMethod<jobject>(
            cls.get(), java::jni::GetStaticMethodID(cls.get(), "getInstance", "()Lcom/zelvor/morvane/App;")));
        java::jni::CallMethod<void>(app.get(), java::jni::GetMethodID(cls.get(), "setSilentProfile", "(Z)V"),
                                    silent);
    }

    GameApp* app() { return static_cast<GameApp*>(framework::detail::drivenApp()); }

    // Runs the chunk in the host's table; "" when it succeeded, else the error text.
    std::string run(const std::string& code)
    {
        try {
            app()->getLuaState()->compile(code.data(), static_cast<int>(code.size()), "test", host());
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
        return "";
    }

    std::string eval(const std::string& expression)
    {
        const std::string error = run("evaluated = _G.tostring(" + expression + ")");
        return error.empty() ? host()->getString("evaluated") : error;
    }
    GameLua* host() { return app()->getGameLua(); }

    testsupport::TempDir bundle, plain, appdata;
    Renderer renderer;
};

TEST_F(GameAppTest, StartUpThroughTheHooks)
{
    setSilent(true);
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    ASSERT_NE(nullptr, app());
    const lua::LuaTable seen = host()->getTable("seen");
    EXPECT_EQ("table", seen.getString("starAtUpdate"));
    EXPECT_EQ("table", seen.getString("blockAtAssets"));
    EXPECT_EQ(3 * framework::App::KEY_COUNT, static_cast<int>(seen.getNumber("falseKeys")));
    EXPECT_EQ("false", seen.getString("audioEnabled")) << "the silent profile";
    EXPECT_FLOAT_EQ(0.25f, host()->getTable("settings").getNumber("volume"));
    EXPECT_TRUE(host()->isScriptCompiled());

    for (const std::string* folder : {&dataFolder, &imageFolder, &fontFolder, &audioFolder, &localizationFolder,
                                      &levelFolder, &scriptFolder, &commonScriptFolder, &platformFolder})
        EXPECT_EQ("", *folder);
    EXPECT_EQ("shaders", shaderFolder);
    lang::Ptr<io::InputStream> level = io::VFS::openRead(io::URI("/levels/first.lua"));
    ASSERT_TRUE(level);
    EXPECT_GT(level->available(), 0);

    EXPECT_TRUE(renderer.frame());
    EXPECT_EQ(1.f, host()->getNumber("frames"));
    EXPECT_TRUE(app()->isAudioActive());
}

TEST_F(GameAppTest, AScriptThatDoesNotCompileFailsStartUp)
{
    pack("data/scripts_common/gamelogic.lua", "function updateValues( end\n");
    testsupport::LogCapture log;
    EXPECT_FALSE(renderer.start(64, 48, appdata.path()));
    EXPECT_EQ(nullptr, framework::detail::drivenApp());
    EXPECT_TRUE(log.contains(1, "Unable to compile data/scripts_common/gamelogic.lua")) << log.dump();
    EXPECT_TRUE(log.contains("expected near 'end'")) << log.dump();
}

TEST_F(GameAppTest, TheFrame)
{
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    GameApp* a = app();
    gr::Context* context = nullptr;

    a->update(0.5f, context, 3);
    EXPECT_FLOAT_EQ(0.1f, host()->getNumber("lastDt"));
    a->update(std::nanf(""), context, 3);
    EXPECT_FLOAT_EQ(0.1f, host()->getNumber("lastDt"));

    // Pinch: two still fingers, then twice the distance, then one lifted.
    renderer.touch(0, 10, 10, 1);
    renderer.touch(0, 20, 10, 2);
    a->setZoom(0.75f);
    a->update(0.02f, context, 3);
    EXPECT_TRUE(a->isZooming());
    EXPECT_FLOAT_EQ(0.75f, a->getZoom());
    renderer.touch(2, 30, 10, 2);
    a->update(0.02f, context, 3);
    EXPECT_FLOAT_EQ(1.5f, a->getZoom());
    renderer.touch(1, 30, 10, 2);
    a->update(0.02f, context, 3);
    EXPECT_FALSE(a->isZooming());
    renderer.touch(1, 10, 10, 1);

    // Wheel steps at zoom 0.5: plain, with SHIFT, with CONTROL.
    struct Wheel
    {
        framework::App::KeyType held;
        float target;
    };
    const Wheel wheels[] = {{framework::App::KEY_NONE, 0.6f}, {framework::App::KEY_SHIFT, 0.505f}};
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.target);
        a->setZoom(0.5f);
        a->setKeyDown(w.held, true);
        a->mouseWheel(1);
        a->setKeyDown(w.held, false);
        EXPECT_EQ(1.f, host()->getTable("cursor").getNumber("wheel"));
        EXPECT_TRUE(host()->getTable("cursor").getBoolean("wheelTriggered"));
        a->update(0.1f, context, 3);
        EXPECT_TRUE(a->isZooming());
        EXPECT_GT(a->getZoom(), 0.5f);
        EXPECT_LT(a->getZoom(), w.target);
        EXPECT_FALSE(host()->getTable("cursor").getBoolean("wheelTriggered"));
        for (int i = 0; i < 5; ++i)
            a->update(0.1f, context, 3);
        EXPECT_FALSE(a->isZooming());
        EXPECT_EQ(w.target, a->getZoom()) << "ends exactly on the target";
    }
    a->setZoom(0.5f);
    a->setKeyDown(framework::App::KEY_CONTROL, true);
    a->mouseWheel(-2);
    a->setKeyDown(framework::App::KEY_CONTROL, false);
    a->update(0.1f, context, 3);
    EXPECT_EQ(0.5f, a->getZoom());
    EXPECT_FALSE(a->isZooming());
    EXPECT_EQ(-2.f, host()->getTable("cursor").getNumber("wheel"));

    // Volume keys, clamped.
    struct Volume
    {
        framework::App::KeyType key;
        float before, after;
    };
    const Volume volumes[] = {{framework::App::KEY_VOLUME_UP, 0.95f, 1.f}, {framework::App::KEY_VOLUME_DOWN, 0.05f, 0.f}};
    for (const Volume& v : volumes) {
        SCOPED_TRACE(v.before);
        ASSERT_EQ("", run("_G.res.setMasterVolume(" + std::to_string(v.before) + ")"));
        a->keyDown(v.key);
        a->update(0.02f, context, 3);
        EXPECT_TRUE(host()->getTable("keyPressed").getBoolean(framework::App::toString(v.key)));
        EXPECT_EQ(v.after, host()->getTable("settings").getNumber("volume"));
        a->update(0.02f, context, 3);
        EXPECT_FALSE(host()->getTable("keyPressed").getBoolean(framework::App::toString(v.key))) << "reported once";
    }

    // With updating off the frame is presented and captured, nothing drawn.
    const float frames = host()->getNumber("frames");
    host()->setUpdating(false);
    host()->requestCapture(appdata.file("still.png"));
    a->update(0.02f, context, 3);
    EXPECT_EQ(frames, host()->getNumber("frames"));
    EXPECT_TRUE(testsupport::fileExists(appdata.file("still.png")));
    host()->setUpdating(true);
}

// The script's scale becomes the zoom and its reference, so the next frame sees no
// zoom change; a capture asked twice in a frame is written once, after present.
TEST_F(GameAppTest, WorldScaleAndScreenCaptureThroughTheFrame)
{
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    GameApp* a = app();
    a->setZoom(0.8f);
    ASSERT_EQ("", run("zoomLevel = 3 setWorldScale(0.4)"));
    EXPECT_FLOAT_EQ(0.4f, a->getZoom());
    EXPECT_FLOAT_EQ(0.4f, a->getReferenceZoom());
    EXPECT_FLOAT_EQ(0.4f, host()->getWorldScale());
    a->update(0.02f, nullptr, 3);
    EXPECT_EQ(3.f, host()->getNumber("zoomLevel")) << "the next frame reports no zoom change";

    const std::string first = appdata.file("first.png"), second = appdata.file("second.png");
    ASSERT_EQ("", run("setBGColor(10, 200, 30) captureScreen('" + first + "') captureScreen('" + second + "')"));
    EXPECT_FALSE(testsupport::fileExists(second)) << "nothing is written before the frame ends";
    a->update(0.02f, nullptr, 3);
    EXPECT_FALSE(testsupport::fileExists(first));
    ASSERT_TRUE(testsupport::fileExists(second));
    std::string out;
    ASSERT_EQ(0, runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + second +
                                "').convert('RGB'); print(im.size[0], im.size[1], *im.getpixel((32, 24)))\"",
                            &out));
    EXPECT_EQ("64 48 10 200 30\n", out) << "the frame cleared to the background colour";
    std::remove(second.c_str());
    a->update(0.02f, nullptr, 3);
    EXPECT_FALSE(testsupport::fileExists(second)) << "the request was taken";
}

TEST_F(GameAppTest, PauseResumeAudioAndARestart)
{
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    audio::AudioOutput* output = app()->getResources()->getResources().getAudioOutput();
    ASSERT_NE(nullptr, output);
    EXPECT_TRUE(output->isStarted());
    ASSERT_EQ("", run("settings.audioEnabled = false"));
    app()->activateAudio(false);
    EXPECT_FALSE(output->isStarted());
    app()->activateAudio(true);
    EXPECT_FALSE(output->isStarted()) << "audio switched off in the settings";
    ASSERT_EQ("", run("settings.audioEnabled = true"));
    app()->activateAudio(true);
    EXPECT_TRUE(output->isStarted());

    renderer.call(renderer.pause);
    renderer.call(renderer.resume);
    EXPECT_EQ("resumed paused resumed", eval("_G.table.concat(journal, ' ')"));

    ASSERT_TRUE(renderer.frame());
    renderer.call(renderer.deinit);
    EXPECT_EQ(nullptr, framework::detail::drivenApp());
    ASSERT_TRUE(renderer.start(64, 48, appdata.path())) << "a second start builds the game again";
    EXPECT_EQ("table", host()->getTable("seen").getString("starAtUpdate"));
    ASSERT_TRUE(renderer.frame());
    EXPECT_EQ(1.f, host()->getNumber("frames"));
}

// A pause or a resume whose script raises still takes its other steps: its events fire
// and the audio follows the application; the script's error is logged.
TEST_F(GameAppTest, APauseOrResumeWhoseScriptRaisesTakesItsOtherSteps)
{
    pack("data/scripts_common/gamelogic.lua",
         std::string(kGameLogic) + "function gamePaused() if failing then G.error('gamePaused failed') end end\n"
                                   "function gameResumed() if failing then G.error('gameResumed failed') end end\n");
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    audio::AudioOutput* output = app()->getResources()->getResources().getAudioOutput();
    ASSERT_NE(nullptr, output);
    ASSERT_TRUE(output->isStarted());
    std::vector<std::string> heard;
    const lang::Ptr<lang::event::Link> activation = lang::event::listen(
        framework::App::EVENT_ACTIVATE, [&](bool on) { heard.push_back(on ? "activate" : "deactivate"); });
    const lang::Ptr<lang::event::Link> audio = lang::event::listen(
        framework::App::EVENT_ACTIVATE_AUDIO, [&](bool on) { heard.push_back(on ? "audio on" : "audio off"); });
    ASSERT_EQ("", run("failing = true"));
    const struct
    {
        bool active;
        const char* error;
        std::vector<std::string> events;
    } cases[] = {
        {false, "gamePaused failed", {"deactivate", "audio off"}},
        {true, "gameResumed failed", {"activate", "audio on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        testsupport::LogCapture log;
        heard.clear();
        renderer.call(c.active ? renderer.resume : renderer.pause);
        EXPECT_TRUE(log.contains(c.error)) << log.dump();
        EXPECT_EQ(c.events, heard);
        EXPECT_EQ(c.active, app()->isAudioActive());
        EXPECT_EQ(c.active, output->isStarted());
    }
}

} // namespace

namespace {

TEST(GameAppMath, TweensAndTheSegmentMapping)
{
    struct Tween
    {
        float (*ease)(float, float, float, float);
        float t, expected;
    };
    // From 2 by 4 over 1 s; values worked by hand from the easing formulas.
    const Tween tweens[] = {
        {tweenEaseCubicOut, 0.f, 2.f},      {tweenEaseCubicOut, 0.5f, 5.5f},   {tweenEaseCubicOut, 1.f, 6.f},
        {tweenEaseCubicInOut, 0.f, 2.f},    {tweenEaseCubicInOut, 0.25f, 2.25f}, {tweenEaseCubicInOut, 0.5f, 4.f},
        {tweenEaseCubicInOut, 0.75f, 5.75f}, {tweenEaseCubicInOut, 1.f, 6.f},
    };
    for (const Tween& t : tweens)
        EXPECT_FLOAT_EQ(t.expected, t.ease(t.t, 2.f, 4.f, 1.f)) << t.t;

    // The unit segment from the origin onto one from (1, 1) twice as long, turned a quarter.
    const math::float3x4 m =
        spaceConversionMatrix(math::float3(0, 0, 0), math::float3(1, 0, 0), math::float3(1, 1, 0), math::float3(1, 3, 0));
    struct Point
    {
        math::float3 in, out;
    };
    const Point points[] = {{{0, 0, 0}, {1, 1, 0}}, {{1, 0, 0}, {1, 3, 0}}, {{0, 1, 0}, {-1, 1, 0}}};
    for (const Point& p : points) {
        const math::float3 got = m.transform(p.in);
        EXPECT_NEAR(p.out.x, got.x, 1e-5f);
        EXPECT_NEAR(p.out.y, got.y, 1e-5f);
    }
}

TEST_F(GameAppTest, TheAnalyticsSessionFollowsTheApplication)
{
    using Lines = std::vector<std::string>;
    const std::string standard = std::string("FlurryAgent.onStartSession(true, ") + CONFIGURED_FLURRY_KEY + ")";
    const std::string premium = std::string("FlurryAgent.onStartSession(true, ") + CONFIGURED_PREMIUM_FLURRY_KEY + ")";
    const char* const end = "FlurryAgent.onEndSession(true)";
    const struct
    {
        const char* settings;
        const char* logic;
        Lines started;
        const std::string& session;
    } cases[] = {
        {"volume = 0.25\n", "", {standard}, standard},
        {"isPremium = false\n", "customerString = 'c-1'\n",
         {standard, "FlurryAgent.onEvent(Customer String, {ID=c-1})"}, standard},
        {"isPremium = true\n", "", {premium}, premium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings + std::string(c.logic));
        saveSettings(c.settings);
        pack("data/scripts_common/gamelogic.lua", std::string(kGameLogic) + c.logic);
        testwebview::takeServiceCalls();
        ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
        // The construction's, then the platform's first resume's (the agent allows it).
        Lines started = c.started;
        started.push_back(c.session);
        EXPECT_EQ(started, agentCalls());
        renderer.call(renderer.pause);
        renderer.call(renderer.resume);
        EXPECT_EQ((Lines{end, c.session}), agentCalls());
        // The platform's last pause, then the application's own end.
        renderer.call(renderer.deinit);
        EXPECT_EQ((Lines{end, end}), agentCalls());
    }
}

} // namespace

// The script host's frame restarts a stopped output only while the application's
// audio is on and the settings allow it, and moves the script's zoom by half of the
// application's change from its reference.
TEST_F(GameAppTest, TheScriptFrameRestartsAudioAndFollowsTheZoom)
{
    ASSERT_TRUE(renderer.start(64, 48, appdata.path()));
    GameApp* a = app();
    audio::AudioOutput* output = a->getResources()->getResources().getAudioOutput();
    ASSERT_NE(nullptr, output);
    struct Case
    {
        bool appAudio;
        const char* enabled;
        bool started;
    } cases[] = {{true, "false", false}, {true, "'yes'", false}, {false, "true", false}, {true, "true", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        a->activateAudio(c.appAudio);
        output->stopOutput();
        ASSERT_EQ("", run(std::string("settings.audioEnabled = ") + c.enabled));
        a->update(0.02f, nullptr, 3);
        EXPECT_EQ(c.started, output->isStarted());
    }

    ASSERT_EQ("", run("zoomLevel = 2"));
    a->setReferenceZoom(0.5f);
    a->setZoom(0.8f);
    a->update(0.02f, nullptr, 3);
    EXPECT_FLOAT_EQ(2.15f, host()->getNumber("zoomLevel"));
    EXPECT_TRUE(host()->isBoolean("zooming"));
    EXPECT_FALSE(host()->getBoolean("zooming"));
    a->setZoom(0.5f);
    a->update(0.02f, nullptr, 3);
    EXPECT_FLOAT_EQ(2.15f, host()->getNumber("zoomLevel")) << "no change from the reference";
}
