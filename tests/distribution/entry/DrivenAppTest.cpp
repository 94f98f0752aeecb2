// A binary with a game's start-up hooks: the entry points start and drive an
// application that scripts must not delete or replace.
#include "../gl/GlScript.h"

#include "framework/android/AndroidOSInterface.h"
#include "framework/android/GameHooks.h"
#include "framework/android/JNIMain.h"

#include <gtest/gtest.h>
#include <jni.h>

namespace {

class DrivenApp : public framework::App
{
public:
    using App::App;
    void update(float, gr::Context*, int) override { }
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
        framework::nativeDeinit(env(), nullptr);
        if (App::initialized())
            App::deleteApp();
        GlScript::TearDown();
    }
    framework::AndroidOSInterface os;
};

TEST_F(DrivenAppTest, TheRunningApplicationStaysInPlace)
{
    jstring path = env()->NewStringUTF("/tmp");
    ASSERT_EQ(framework::nativeInit(env(), nullptr, 32, 32, path), JNI_TRUE);
    env()->DeleteLocalRef(path);
    App* running = App::get();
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

} // namespace
