/*
 * Builds and dismantles the script host that the tests run Lua against. A fixture's SetUp puts its
 * folders in place and then calls setUpHost, which resets process-wide state before it makes the
 * application, the Lua state, the resources and the host, in that order. Tests then go through
 * run, which turns exceptions into text; eval builds on run, and take reads the journal table out
 * of the host. tearDownHost releases the objects from the host down and puts the process-wide
 * values back, so it has to run while the JVM can still be called.
 */
#include "HostFixture.h"

#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "io/RootFolders.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "net/CertificateCopy.h"
#include "pf/JavaNatives.h"
#include "pf/RemoteNotifications.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"
#include "util/RegistryAccessor.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace hosttest {

namespace {

const char SERVICE_CALLS[] = "com/zelvor/morvane/ServiceCalls";

// Pushes and local notifications arrive through the exported natives, which the VM
// cannot find in a test binary.
void bindNatives()
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> remote{std::string("com/zelvor/morvane/RemoteNotificationsClientWrapper")};
    const JNINativeMethod remoteNatives[] = {
        {const_cast<char*>("announceRemoteMessage"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteMessage)},
        {const_cast<char*>("announceRemoteRegistrationID"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(
             &Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteRegistrationID)},
    };
    java::ClassRef<java::LocalRef> local{std::string("com/zelvor/morvane/LocalNotificationsWrapper")};
    const JNINativeMethod localNatives[] = {
        {const_cast<char*>("notificationReceived"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_LocalNotificationsWrapper_notificationReceived)},
    };
    // The counts must match the arrays above. A throw here leaves the once_flag in setUpHost
    // unset, so the next test tries the binding again.
    if (env->RegisterNatives(remote.get(), remoteNatives, 2) != JNI_OK ||
        env->RegisterNatives(local.get(), localNatives, 1) != JNI_OK)
        throw std::runtime_error("binding the notification natives failed");
}

} // namespace

std::string TestHost::run(const std::string& code)
{
    try {
        state->compile(code.data(), static_cast<int>(code.size()), "test", host.get());
    } catch (const std::exception& e) {
        const std::string text = e.what();
        // An empty result means success, so an exception with an empty text still has to return
        // something.
        return text.empty() ? "an exception without a text" : text;
    }
    return "";
}

void TestHost::setUpHost()
{
    static std::once_flag bound;
    std::call_once(bound, bindNatives);
    callStatic<void>(SERVICE_CALLS, "reset", "()V");
    lang::event::clearEvents();
    forgetStoredToken();
    util::RegistryAccessor::setRegistryKey(std::vector<uint8_t>(32, 7));
    // The state of a new GL context, whatever the test before left.
    testgl::restoreDefaults();
    gr::gles2::GL_State::reset();
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    // A context the fixture set beforehand is kept, and the resources below are then made for it.
    if (!context && options.width > 0) {
        context = gr::gles2::GL_createContext(options.width, options.height, gr::Context::ORIENTATION_0);
        // The host's masked image loads its effect from the bundle.
        context->setShaderPath("shaders/gles2");
    }
    app = std::make_unique<TestApp>(&os);
    state = new lua::LuaState();
    if (context)
        res = new game::LuaResources(state.ptr(), context.ptr());
    if (options.host)
        makeHost();
}

void TestHost::tearDownHost()
{
    // The host goes first because it was built on raw pointers to the app, the state and the
    // context; the resources likewise go before the state and context they were given.
    host.reset();
    res = nullptr;
    state = nullptr;
    analytics = nullptr;
    app.reset();
    context = nullptr;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    GameLua::setClock(nullptr);
    // Level loads set the step's translation limit.
    b2_maxTranslation = 2.f;
    // The square of the limit above; the two must change together.
    b2_maxTranslationSquared = 4.f;
    util::RegistryAccessor::setRegistryKey({});
    lang::event::clearEvents();
    forgetStoredToken();
    JNIEnv* env = java::jni::getJNIEnv();
    // JNI allows few calls while an exception is pending, so it is noted and cleared before the
    // Java call below.
    const bool pending = env->ExceptionCheck();
    EXPECT_FALSE(pending) << "a Java exception was left pending";
    if (pending)
        env->ExceptionClear();
    callStatic<void>(SERVICE_CALLS, "reset", "()V");
}

void TestHost::makeHost(gr::Context* on)
{
    // The old host must be gone before its resources are replaced.
    host.reset();
    if (on)
        res = new game::LuaResources(state.ptr(), on);
    else
        on = context.ptr();
    host = std::make_unique<GameLua>(app.get(), res, state.ptr(), on, config, analytics.ptr());
    if (options.contract)
        compileContract();
    if (!options.script.empty()) {
        // A failed assertion returns only from makeHost; the caller carries on with the host in
        // place.
        ASSERT_EQ("", run(options.script));
    }
}

void TestHost::compileContract()
{
    const std::string text = testsupport::readText(testsupport::sourceDir() + "/tests/support/game/contract.lua");
    // Unlike run, this lets a compile error reach the caller as an exception.
    state->compile(text.data(), static_cast<int>(text.size()), "contract", host.get());
}

std::string TestHost::eval(const std::string& expression)
{
    // The result passes through a variable in the host's table: eval("1 + 2") runs "evaluated =
    // _G.tostring(1 + 2)" and returns "3".
    const std::string error = run("evaluated = _G.tostring(" + expression + ")");
    return error.empty() ? host->getString("evaluated") : "error: " + error;
}

std::vector<std::string> TestHost::take(const std::string& prefix)
{
    std::vector<std::string> out;
    const lua::LuaTable journal = host->getTable("journal");
    // Entries count from 1 and end at the first nil; an empty prefix matches every line.
    for (int i = 1; !journal.isNil(i); ++i)
        if (journal.getString(i).rfind(prefix, 0) == 0)
            out.push_back(journal.getString(i));
    // Lines that did not match are dropped too.
    host->setTable("journal", lua::LuaTable(state.ptr()));
    return out;
}

void TestHost::forgetStoredToken()
{
    pf::detail::remoteNotificationTokenReceived("");
    pf::detail::notifyRemoteNotificationListeners("");
}

bool finishesWithin(unsigned seconds, const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // SIGALRM's default action kills the child, so a timeout fails the WIFEXITED check below.
        alarm(seconds);
        bool done = false;
        try {
            done = work();
        } catch (...) {
        }
        // _exit skips exit handlers and static destructors, which would otherwise act on state
        // copied from the parent.
        _exit(done ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HostFixture::SetUp()
{
    testjvm::JvmTest::SetUp();
    io::detail::setAppdataPath(appdata.path());
    // The next request copies the bundle's certificates into this test's folder.
    net::detail::processCertificates().reset();
    if (options.bundleFolder.empty()) {
        std::filesystem::create_directories(bundle.file("shaders"));
        std::filesystem::copy(testsupport::sourceDir() + "/assets/shaders/gles2", bundle.file("shaders/gles2"),
                              std::filesystem::copy_options::recursive);
        testjvm::setBundleFolder(bundle.path());
    } else {
        testjvm::setBundleFolder(options.bundleFolder);
    }
    // Comes last, since making the context needs the JVM and the bundle's shaders.
    setUpHost();
}

void HostFixture::TearDown()
{
    tearDownHost();
    io::detail::setAppdataPath(".");
    testjvm::JvmTest::TearDown();
}

void HostFixture::pack(const std::string& name, const std::string& text, const std::string& packerOptions)
{
    const std::string source = plain.file("source.lua");
    testsupport::writeText(source, text);
    // Name and options reach the shell unquoted, so options may hold several words but a name no
    // spaces. mkdir makes the folders within the name, such as levels for "levels/one.lua".
    ASSERT_EQ(0, testsupport::runCommand("mkdir -p $(dirname " + bundle.file(name) + ") && " CATAPAX_PACK " " +
                                         packerOptions + " " + source + " " + bundle.file(name)));
}

} // namespace hosttest
