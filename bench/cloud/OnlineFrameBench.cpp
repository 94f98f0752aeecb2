// The script host's frame with a script of empty callbacks, online (the configuration
// loaded, a logged-in account with its cloud save, the channel and the ads built over
// the fake cloud) beside the same host offline: mean frame time and heap allocations
// per steady frame. Run with CATAPAX_SOURCE_DIR set to the source tree.
#include "support/Allocations.h"
#include "support/cloud/FakeCloud.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include "core/GameLua.h"
#include "files/KeyProviders.h"
#include "channel/ChannelUtils.h"
#include "cloud/Cloud.h"
#include "cloud/SecureStorage.h"
#include "services/cloud/ZelvorAccount.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/LuaResources.h"
#include "gr/gles2/GL_Context.h"
#include "lang/Thread.h"
#include "lua/LuaState.h"
#include "util/RegistryAccessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;

// Builds script hosts over an app that does nothing and times their update, which leaves the cost
// of the host itself. The cloud's server URL is global, and its value while a Host is built and
// stepped decides which side that Host stands for. onlineHost seeds the fake cloud, creates the
// shared s_online and steps it until the account is logged in; main runs the benchmarks only if
// that succeeds. BM_OfflineFrame changes the URL around a Host of its own and then puts it back.
class NullApp : public framework::App
{
public:
    using framework::App::App;
    void update(float, gr::Context*, int) override {}
};

// The tables and functions exist but are empty, so the script adds next to nothing to a frame.
const char* const kScript = "ZelvorAccount = {profile = {}, stats = {}} CloudSync = {}\n"
                            "function update() end function notifyEventManager() end\n"
                            "function calculatePlaytime() end\n";

struct Host
{
    lang::Ptr<gr::Context> context;
    framework::AndroidOSInterface os;
    std::unique_ptr<NullApp> app;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> res;
    std::unique_ptr<GameLua> host;

    Host()
    {
        context = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        app = std::make_unique<NullApp>(&os);
        state = new lua::LuaState();
        res = new game::LuaResources(state.ptr(), context.ptr());
        // The masked image's effect is in the assets; the fake cloud's CA in its bundle.
        testjvm::setBundleFolder(CATAPAX_ASSETS);
        host = std::make_unique<GameLua>(app.get(), res, state.ptr(), context.ptr(), GameLuaConfig(), nullptr);
        // Switched only after GameLua is built, because its constructor needs the assets folder,
        // while the login made in later updates needs the fake cloud's files.
        testjvm::setBundleFolder(fakeCloud().bundleFile(""));
        state->compile(kScript, static_cast<int>(std::char_traits<char>::length(kScript)), "bench", host.get());
    }

    // Goes from user to used: GameLua was given plain pointers to the app, the Lua state and the
    // context, so it leaves first and the context last. The os member outlives the app that points
    // to it.
    ~Host()
    {
        host.reset();
        res = nullptr;
        state = nullptr;
        app.reset();
        context = nullptr;
    }
};

void measure(benchmark::State& state, Host& h)
{
    // One second of game time, so that work done only in the first frames stays out of the
    // figures.
    for (int i = 0; i < 30; ++i)
        h.host->update(1.f / 30.f);
    const long before = allocationCount();
    for (auto _ : state)
        h.host->update(1.f / 30.f);
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}

std::unique_ptr<Host> s_online;

void BM_OnlineFrame(benchmark::State& state)
{
    measure(state, *s_online);
}
BENCHMARK(BM_OnlineFrame);

void BM_OfflineFrame(benchmark::State& state)
{
    cirrel::Cloud::setServerUrl("");
    // The framework may call this function several times while it looks for an iteration count,
    // and each call builds and warms up a new Host outside the timed loop.
    Host h;
    measure(state, h);
    cirrel::Cloud::setServerUrl(fakeCloud().url(""));
}
BENCHMARK(BM_OfflineFrame);

bool onlineHost()
{
    util::JSON config = fakeCloud().state("identity");
    char secret[20];
    // The fake identity gets the secret that setCloudKey produces, not the fake cloud's own
    // constant that the other cloud benchmarks pass.
    config["clientSecret"] = std::string(setCloudKey(secret));
    util::JSON::ArrayType services;
    for (const char* name : {"identityLevel2", "storage", "collector", "ads", "channel"}) {
        util::JSON s;
        s["name"] = name;
        // Only the channel has a version in its path: "{base}/channel/1.0/" beside, for example,
        // "{base}/storage/".
        s["url"] = std::string("{base}/") + name + (std::string(name) == "channel" ? "/1.0/" : "/");
        services.push_back(s);
    }
    // Index 4 is the channel, last in the list above; a reordered list needs a new index here.
    services[4]["parameters"]["front"] = "{base}/front/channel";
    config["services"] = services;
    fakeCloud().seed("identity", config);
    cirrel::SecureStorage().set("IdentityLevel1ConfigCache", "");
    cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
    cirrel::Cloud::setServerUrl(fakeCloud().url(""));
    channel::resetDefaults();
    s_online = std::make_unique<Host>();
    const std::string login = "loginZelvorId(false, '')";
    // Up to 500 steps with 20 ms of sleep after each, so the login gets at least 10 s before this
    // gives up.
    for (int i = 0; i < 500; ++i) {
        s_online->host->update(1.f / 30.f);
        ZelvorAccount* account = s_online->host->getAccount();
        if (account && !account->isLoginInProgress() && account->isLoggedIn())
            return true;
        // No account yet means keep stepping, and a login in progress means wait. An account that
        // is neither logged in nor logging in is told to log in through the script, again on each
        // such step, so a failed attempt is repeated.
        if (account && !account->isLoginInProgress())
            s_online->state->compile(login.data(), static_cast<int>(login.size()), "bench", s_online->host.get());
        lang::Thread::sleep(20);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(64, 64);
    fakeCloud().SetUp();
    util::RegistryAccessor::setRegistryKey(std::vector<uint8_t>(32, 7));
    int status = 0;
    // A failed login sets the status instead of returning, so both paths go through the same
    // teardown below.
    if (onlineHost()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "the online host did not log in\n");
        status = 1;
    }
    // The shared host must go while the GL context, the JVM and the fake cloud still exist.
    s_online.reset();
    cirrel::Cloud::setServerUrl("");
    fakeCloud().TearDown();
    testgl::stop();
    testjvm::stop();
    benchmark::Shutdown();
    return status;
}
