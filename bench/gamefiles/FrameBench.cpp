// GameApp::update with a game script whose update does nothing, beside a raw
// lua_pcall of that update: the application's own share of a frame (clamp, zoom,
// key tables, render scene, present) and the heap allocations of a steady frame.
#include "core/GameApp.h"
#include "core/GameLua.h"
#include "cloud/Cloud.h"

#include "framework/android/AndroidOSInterface.h"
#include "framework/android/GameHooks.h"
#include "gr/gles2/GL_Context.h"
#include "io/RootFolders.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace {

// Frames run in one benchmark iteration. Reported iteration times cover all of them; only the
// counters set in report are per frame.
constexpr int kFrames = 10000;

// A complete offline application over a temporary bundle, built anew by each benchmark function.
// Members are destroyed in reverse order, so the app goes before the os and context it was given,
// and the directories go last.
struct Game
{
    testsupport::TempDir appdata, bundle, plain;
    lang::Ptr<gr::Context> context;
    framework::AndroidOSInterface os;
    std::unique_ptr<GameApp> app;

    void pack(const std::string& name, const std::string& text)
    {
        // Every script passes through the same plain file, which the next call overwrites. The
        // target's folder is created first because names carry a path: data/scripts/blocks.lua
        // needs data/scripts.
        testsupport::writeText(plain.file("source.lua"), text);
        testsupport::runCommand("mkdir -p $(dirname " + bundle.file(name) + ") && " CATAPAX_PACK " " +
                                plain.file("source.lua") + " " + bundle.file(name));
    }

    Game()
    {
        io::detail::setAppdataPath(appdata.path());
        testjvm::setBundleFolder(bundle.path());
        // Copying the gles2 folder itself puts the shaders under data/shaders/gles2 in the bundle.
        testsupport::runCommand("mkdir -p " + bundle.file("data/shaders") + " && cp -r " CATAPAX_SOURCE_DIR
                                "/assets/shaders/gles2 " + bundle.file("data/shaders/"));
        pack("data/scripts/starLimits.lua", "perShot = 1\n");
        pack("data/scripts/blocks.lua", "tower = {}\n");
        // The bodies are empty so that hardly any script work is mixed into the frame being
        // measured.
        pack("data/scripts_common/gamelogic.lua", "function updateValues() end\n"
                                                  "function createStartUpAssets() end\n"
                                                  "function update(dt, again) end\n"
                                                  "function calculatePlaytime() end\n");
        framework::App::Configuration configuration;
        framework::configure(configuration, os);
        // The frame alone: the host plays offline, with no cloud objects.
        cirrel::Cloud::setServerUrl("");
        context = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
        app = std::make_unique<GameApp>(context.ptr(), &os);
    }
};

void report(benchmark::State& state, long allocations)
{
    // With 5 iterations this is 50,000 frames.
    const double frames = double(state.iterations()) * kFrames;
    state.counters["allocs/frame"] = double(allocations) / frames;
    // The rate is frames per second and the inversion makes it seconds per frame: 50,000 frames in
    // 0.1 s show as 2 microseconds.
    state.counters["time/frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GameAppUpdate(benchmark::State& state)
{
    Game g;
    // The first frame runs before the loop, so work done only once does not count towards the
    // steady frames.
    g.app->update(1.f / 60.f, g.context.ptr(), 3);
    long allocations = 0;
    for (auto _ : state) {
        // The count is taken around the inner loop alone, which keeps allocations made between
        // iterations out of the total.
        const long before = allocationCount();
        for (int i = 0; i < kFrames; ++i)
            g.app->update(1.f / 60.f, g.context.ptr(), 3);
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_GameAppUpdate)->Unit(benchmark::kMillisecond);

// The script's update fetched raw from the host's table and called with lua_pcall.
void BM_RawPcallOfUpdate(benchmark::State& state)
{
    Game g;
    lua_State* L = g.app->getLuaState()->getLuaState();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        for (int i = 0; i < kFrames; ++i) {
            // Leaves the host's table on the stack for the lua_rawget below, which swaps the key
            // for the function. lua_pcall consumes the function and both numbers, so only the
            // table remains, and the last pop removes it. The stack must end each frame at its
            // starting height, or it would grow over the 10,000 frames.
            g.app->getGameLua()->getRef();
            lua_pushstring(L, "update");
            lua_rawget(L, -2);
            lua_pushnumber(L, 1.0 / 60.0);
            lua_pushnumber(L, 1.0 / 60.0);
            // On failure the message lies above the table and has to come off first, so that the
            // pop after it still removes the table.
            if (lua_pcall(L, 2, 0, 0) != 0)
                lua_pop(L, 1);
            lua_pop(L, 1);
        }
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_RawPcallOfUpdate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Both services must be up before a benchmark builds its Game, and they stop only after the
    // last Game has been destroyed.
    testjvm::start();
    testgl::start(64, 64);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
