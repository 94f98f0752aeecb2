#pragma once

// The script host of the game's tests: a GameLua over a real Lua state, the resource
// table, a context and the Java stand-ins, with the folders it reads and writes. What
// a host may change in the process goes back after every test.
#include "core/GameLua.h"

#include "flurry/Flurry.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lua/LuaState.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hosttest {

template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

// An application whose frame does nothing; it notes each audio activation.
class TestApp : public framework::App
{
public:
    using framework::App::App;
    void update(float, gr::Context*, int) override {}
    bool activateAudio(bool on) override
    {
        audioActivations.push_back(on);
        return true;
    }
    std::vector<bool> audioActivations;
};

// The OS interface of a phone, with a default data folder the test chooses.
class DataPathOS : public framework::AndroidOSInterface
{
public:
    std::string getDefaultDataPath() override { return dataPath; }
    std::string dataPath;
};

// The host and what it stands on, for a fixture whose folders are in place: its SetUp
// calls setUpHost, its TearDown tearDownHost. HostFixture brings folders of its own;
// beside the fake cloud's fixture the cloud's folders serve.
class TestHost
{
public:
    // Runs the chunk in the host's table; "" when it succeeded, else the error text.
    std::string run(const std::string& code);

protected:
    // Set by a derived fixture's constructor.
    struct Options
    {
        // The size of the GL context setUpHost makes, which reads its effect files from
        // shaders/gles2 of the bundle; a width of 0 makes none (the fixture sets context
        // itself or passes its own to makeHost).
        int width = 64, height = 48;
        // Whether setUpHost makes the host; otherwise the test calls makeHost.
        bool host = true;
        // Compiled into every new host: the contract script first, then this chunk.
        bool contract = false;
        std::string script;
        // HostFixture's bundle: empty for the fixture's own folder, which is given the
        // engine's effect files.
        std::string bundleFolder;
    };

    void setUpHost();
    void tearDownHost();

    // A new host (the old one goes first) on context with res, or on `on` with
    // resources of its own.
    void makeHost(gr::Context* on = nullptr);

    // tests/support/game/contract.lua compiled into the host's table; compiling does
    // not mark the host's script compiled.
    void compileContract();
    // The expression's value as Lua's tostring gives it, or "error: " and the error text.
    std::string eval(const std::string& expression);
    // The lines of the contract's journal that start with prefix, and a fresh journal.
    std::vector<std::string> take(const std::string& prefix = "");
    game::Resources& resources() { return res->getResources(); }

    // The push registry keeps the last token and message for the process; a new host
    // would be given them.
    static void forgetStoredToken();

    Options options;
    DataPathOS os;
    std::unique_ptr<TestApp> app;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<gr::Context> context;
    lang::Ptr<game::LuaResources> res;
    GameLuaConfig config;
    // The analytics back end each new host is given; none unless the test sets one.
    lang::Ptr<flurry::Flurry> analytics;
    std::unique_ptr<GameLua> host;
};

// Runs work in a forked child under a time limit of the given seconds: true when it
// returned true in time. For work that would take the square of a long list (or
// without end) in one call; the child must not need the JVM or the GL context.
bool finishesWithin(unsigned seconds, const std::function<bool()>& work);

// A test host over an app-data folder, a bundle and a folder for plain files of its own.
class HostFixture : public testjvm::JvmTest, public TestHost
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A bundle file made by the packer from the text; extra packer options go first.
    void pack(const std::string& name, const std::string& text, const std::string& packerOptions = "");

    testsupport::TempDir appdata, bundle, plain;
};

} // namespace hosttest
