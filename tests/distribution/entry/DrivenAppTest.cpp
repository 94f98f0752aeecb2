// A binary with a game's start-up hooks: the entry points start and drive an
// application that scripts must not delete or replace.
#include "../gl/GlScript.h"

#include "distribution/Game/Game.h"

#include "framework/android/AndroidOSInterface.h"
#include "framework/android/GameHooks.h"
#include "framework/android/JNIMain.h"
#include "game/host.h"
#include "lang/event.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <climits>
#include <string>

namespace {

// The size of the context at the last frame, which clears it as a game's frame does.
int s_frameWidth = 0;
int s_frameHeight = 0;

class DrivenApp : public framework::App
{
public:
    using App::App;
    void update(float, gr::Context* context, int) override
    {
        context->clear(0xff000000u, true, false, false);
        s_frameWidth = context->width();
        s_frameHeight = context->height();
    }
};

int s_made = 0;

JNIEnv* env()
{
    JNIEnv* e = nullptr;
    testjvm::vm()->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
    return e;
}

} // namespace

namespace framework {

void configure(App::Configuration&, OSInterface&)
{
}

App* init(OSInterface* os, gr::Context*)
{
    ++s_made;
    return new DrivenApp(os);
}

} // namespace framework

namespace {

using framework::App;

class DrivenAppTest : public bindtest::GlScript
{
protected:
    void TearDown() override
    {
        // A script's game application goes with its handle, at the next pass of the event queue.
        run("app = nil second = nil");
        script->collect();
        lang::event::process(0.f);
        framework::nativeDeinit(env(), nullptr);
        if (App::initialized())
            App::deleteApp();
        host::reset();
        host::detail::setContext(nullptr);
        GlScript::TearDown();
    }

    App* start(int width = 32, int height = 32)
    {
        jstring path = env()->NewStringUTF("/tmp");
        const bool started = framework::nativeInit(env(), nullptr, width, height, path) == JNI_TRUE;
        env()->DeleteLocalRef(path);
        return started ? App::get() : nullptr;
    }
    framework::AndroidOSInterface os;
};

TEST_F(DrivenAppTest, TheRunningApplicationStaysInPlace)
{
    App* running = start();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(framework::detail::drivenApp(), running);
    const int made = s_made;

    EXPECT_EQ(error("Framework.App_deleteApp()"), "framework::App::deleteApp: the application is running");
    EXPECT_EQ(error("Framework.init(Framework.App_get():getOSInterface(), ctx)"),
              "framework::init: the application is running");
    EXPECT_EQ(App::get(), running);
    EXPECT_EQ(s_made, made);

    // Once the entry points have let go, the script may end the application.
    framework::nativeDeinit(env(), nullptr);
    EXPECT_EQ(App::get(), nullptr);
}

// The same rule for the scene framework's application that module Game constructs.
TEST_F(DrivenAppTest, AScriptsGameApplicationDoesNotReplaceTheRunningOne)
{
    script->open(luaopen_Game);
    App* running = start();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(error("second = Game.App(Framework.App_get():getOSInterface(), ctx)"),
              "game::App::App: the application is running");
    EXPECT_EQ(App::get(), running);
    EXPECT_EQ(run("return second"), "nil");
    // The entry points go on driving their own application, to the end.
    script->collect();
    lang::event::process(0.f);
    EXPECT_EQ(framework::nativeUpdate(env(), nullptr), JNI_TRUE);
    framework::nativeDeinit(env(), nullptr);
    EXPECT_EQ(App::get(), nullptr);
    // Once they have let go, a script may make one.
    global<framework::OSInterface, distribution::framework_module::Framework>(
        "os", static_cast<framework::OSInterface*>(&os));
    EXPECT_EQ(run("second = Game.App(os, ctx) return bind_type(second)"), "game::App *");
    ASSERT_NE(App::get(), nullptr);
    EXPECT_EQ(App::get()->getOSInterface(), &os);
}

TEST_F(DrivenAppTest, AScriptsGameApplicationReplacesOneNothingDrives)
{
    script->open(luaopen_Game);
    framework::AndroidOSInterface otherOS;
    DrivenApp earlier(&otherOS);
    earlier.setDataPath("earlier");
    global<framework::OSInterface, distribution::framework_module::Framework>(
        "os", static_cast<framework::OSInterface*>(&os));
    EXPECT_EQ(run("app = Game.App(os, ctx) return bind_type(app)"), "game::App *");
    App* made = App::get();
    ASSERT_NE(made, &earlier);
    EXPECT_EQ(made->getOSInterface(), &os);
    EXPECT_EQ(earlier.getOSInterface(), &otherOS);
    EXPECT_EQ(earlier.path("x"), "earlier/x");
    // Its handle deletes it at the next pass of the event queue; the earlier one stays.
    EXPECT_EQ(run("app = nil return 1"), "1");
    script->collect();
    lang::event::process(0.f);
    EXPECT_EQ(App::get(), nullptr);
    EXPECT_EQ(earlier.getOSInterface(), &otherOS);
}

TEST_F(DrivenAppTest, InitMakesTheGamesApplicationWhenThereIsNone)
{
    global<framework::OSInterface, distribution::framework_module::Framework>(
        "os", static_cast<framework::OSInterface*>(&os));
    const int made = s_made;
    EXPECT_EQ(run("app = Framework.init(os, ctx) return bind_type(app)"), "framework::App *");
    EXPECT_EQ(s_made, made + 1);
    ASSERT_NE(App::get(), nullptr);
    EXPECT_EQ(App::get()->getOSInterface(), &os);
    EXPECT_EQ(run("return bind_equals(app, Framework.App_get())"), "true");
    // Not driven by the entry points: the script may delete it.
    EXPECT_EQ(run("Framework.App_deleteApp() return Framework.App_initialized()"), "false");
}

TEST_F(DrivenAppTest, InitBesideAnApplicationNothingDrives)
{
    framework::AndroidOSInterface otherOS;
    DrivenApp earlier(&otherOS);
    earlier.setDataPath("earlier");
    ASSERT_EQ(App::get(), &earlier);
    global<framework::OSInterface, distribution::framework_module::Framework>(
        "os", static_cast<framework::OSInterface*>(&os));
    const int made = s_made;
    EXPECT_EQ(run("app = Framework.init(os, ctx) return bind_equals(app, Framework.App_get())"), "true");
    EXPECT_EQ(s_made, made + 1);
    ASSERT_NE(App::get(), &earlier);
    EXPECT_EQ(App::get()->getOSInterface(), &os);
    // The earlier application is neither deleted nor changed.
    EXPECT_EQ(earlier.getOSInterface(), &otherOS);
    EXPECT_EQ(earlier.path("x"), "earlier/x");
    EXPECT_FALSE(earlier.quitRequested());
    EXPECT_EQ(run("Framework.App_deleteApp() return Framework.App_initialized()"), "false");
    EXPECT_EQ(earlier.getOSInterface(), &otherOS);
}

// Sizes that no surface has are held to what one can have before the context takes
// them, so that the frame's arithmetic on them stays in range.
TEST_F(DrivenAppTest, SurfaceSizesAreHeldToWhatASurfaceCanHave)
{
    const int most = 32768;
    struct Case
    {
        int width, height, heldWidth, heldHeight;
    };
    const Case cases[] = {
        {INT_MAX, INT_MAX, most, most}, {INT_MIN, INT_MIN, 0, 0}, {-1, 7, 0, 7},       {0, 0, 0, 0},
        {100000, 3, most, 3},           {40, 24, 40, 24},         {most, 1, most, 1},
    };
    ASSERT_NE(start(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(framework::nativeResize(env(), nullptr, c.width, c.height), JNI_TRUE);
        EXPECT_EQ(framework::nativeUpdate(env(), nullptr), JNI_TRUE);
        EXPECT_EQ(s_frameWidth, c.heldWidth);
        EXPECT_EQ(s_frameHeight, c.heldHeight);
    }
    // The size a start-up is given is held the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE("start-up " + std::to_string(c.width) + "x" + std::to_string(c.height));
        framework::nativeDeinit(env(), nullptr);
        ASSERT_NE(start(c.width, c.height), nullptr);
        EXPECT_EQ(framework::nativeUpdate(env(), nullptr), JNI_TRUE);
        EXPECT_EQ(s_frameWidth, c.heldWidth);
        EXPECT_EQ(s_frameHeight, c.heldHeight);
    }
}

} // namespace
