// The script host's frame (dt 1/30, one step) on 150 boxes in towers on static ground,
// 20 circles, 10 joints, water over the lower third and 10 continuous force adders,
// with a script of empty callbacks; beside the same world stepped by Box2D alone.
// Median and 99th-percentile frame times, and heap allocations per steady frame.
#include "BenchHost.h"

#include "game/LuaResources.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kScript =
    "for _, n in _G.ipairs({'applyForcesAtPhysicsStep', 'updatePhysicsStep', 'removeBlocks', "
    "'clearLuaForceFunctions', 'updateObjectProperties', 'update', 'playWaterSplash', 'zazuCollision', "
    "'blockCollision', 'calculatePlaytime'}) do this[n] = function() end end\n"
    "objects.world = {} objects.joints = {} deadBlocks = {} blockTable = {damageFactors = {}}\n"
    "objects.waterLevel = -14 waterMaxBuoyancyDepth = 3 timeSinceLevelStart = 0\n"
    "createBox('ground', '', 0, 20.5, 200, 1, 0, 0.6, 0, true, false, 0)\n"
    "for t = 0, 9 do for i = 0, 14 do\n"
    "  createBox('box' .. t .. '_' .. i, '', t * 6 - 30, 19.5 - i, 0.9, 0.9, 1, 0.6, 0, true, false, 1)\n"
    "end end\n"
    "for i = 0, 19 do createCircle('ball' .. i, '', i * 3 - 30, 2, 0.4, 1, 0.3, 0.2, false, 2) end\n"
    "for j = 0, 9 do createJoint({type = 3, name = 'j' .. j, end1 = 'ball' .. (2 * j), "
    "end2 = 'ball' .. (2 * j + 1)}) end\n"
    "for i = 0, 9 do local n = 'ball' .. i setObjectParameter(n, 8, 1) "
    "objects.world[n].forceX = 2 objects.world[n].forceY = -30 end\n"
    "setPhysicsEnabled(true)\n";

struct Host : benchhost::Host
{
    Host() : benchhost::Host(CATAPAX_ASSETS, kScript) {}
};

constexpr float kStep = 1.0f / 30.0f;
constexpr size_t kFrames = 600;

template <class Frame>
void measure(benchmark::State& state, Frame&& frame)
{
    std::vector<double> times(kFrames);
    long allocations = 0;
    size_t frames = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        for (size_t i = 0; i < kFrames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            frame();
            times[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        allocations += allocationCount() - before;
        frames += kFrames;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[kFrames / 2];
    state.counters["p99_us"] = times[kFrames * 99 / 100];
    state.counters["allocs/frame"] = double(allocations) / double(frames);
}

// The frames start where the scene has settled a second, on both sides.
void BM_Frame(benchmark::State& state)
{
    Host h;
    for (int i = 0; i < 30; ++i)
        h.host->update(kStep);
    measure(state, [&] { h.host->update(kStep); });
}
BENCHMARK(BM_Frame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RawStep(benchmark::State& state)
{
    Host h;
    for (int i = 0; i < 30; ++i)
        h.host->update(kStep);
    b2World* world = h.host->getWorld();
    measure(state, [&] {
        world->Step(kStep, 10, 10);
        world->ClearForces();
    });
}
BENCHMARK(BM_RawStep)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
