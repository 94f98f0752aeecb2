// Queries of the script host's world as a script makes them: getIntersectingObjects
// over 500 objects beside Box2D's QueryAABB with the same box, and getTrajectory
// beside the same 300 point tables built with the raw Lua C API. Time and heap
// allocations per call.
#include "BenchHost.h"
#include "physics/GameObject.h"

#include "game/LuaResources.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

// 500 boxes in a 25 x 20 grid; the query box covers a 5 x 5 block of them.
const char* const kScript = "objects.world = {} objects.joints = {}\n"
                            "for i = 0, 499 do\n"
                            "  createBox('box' .. i, '', (i % 25) * 2, _G.math.floor(i / 25) * 2, 1, 1, 1, 0, 0, "
                            "true, false, 0)\n"
                            "end\n"
                            "createCircle('shot', '', 0, -10, 0.5, 1, 0, 0, false, 0)\n"
                            "setVelocity('shot', 20, -25)\n"
                            "local box = {x = 10, y = 10, left = -1, right = 9, down = -1, up = 9}\n"
                            "function query() return getIntersectingObjects(box) end\n"
                            "function predict() return getTrajectory('shot') end\n"
                            "function calculatePlaytime() end\n";

struct Host : benchhost::Host
{
    Host() : benchhost::Host(CATAPAX_ASSETS, kScript) {}

    // Calls the script's function and drops its result.
    void call(const char* name)
    {
        lua_State* L = state->getLuaState();
        host->getRef();
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        if (lua_pcall(L, 0, 1, 0) != 0)
            std::abort();
        lua_pop(L, 2);
    }
};

void report(benchmark::State& state, long allocations)
{
    state.counters["allocs/call"] = double(allocations) / double(state.iterations());
}

void BM_GetIntersectingObjects(benchmark::State& state)
{
    Host h;
    h.call("query");
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.call("query");
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_GetIntersectingObjects);

struct Counter : b2QueryCallback
{
    int found = 0;
    bool ReportFixture(b2Fixture*) override
    {
        ++found;
        return true;
    }
};

void BM_RawQueryAABB(benchmark::State& state)
{
    Host h;
    b2AABB box;
    box.lowerBound.Set(9.f, 9.f);
    box.upperBound.Set(19.f, 19.f);
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        Counter counter;
        h.host->getWorld()->QueryAABB(&counter, box);
        benchmark::DoNotOptimize(counter.found);
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_RawQueryAABB);

void BM_GetTrajectory(benchmark::State& state)
{
    Host h;
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.call("predict");
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_GetTrajectory);

// The same 300 tables, written straight with the C API.
void BM_RawTrajectoryTables(benchmark::State& state)
{
    Host h;
    lua_State* L = h.state->getLuaState();
    const GameObject* shot = h.host->getGameObject("shot");
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        const b2Vec2 v = shot->body->GetLinearVelocity();
        lua_createtable(L, 299, 1);
        for (int n = 0; n < 300; ++n) {
            const float i = static_cast<float>(n);
            lua_createtable(L, 0, 3);
            lua_pushnumber(L, shot->drawX + v.x / 30.f * i);
            lua_setfield(L, -2, "x");
            lua_pushnumber(L, shot->drawY + v.y / 30.f * i + 20.f / 900.f * i * (i + 1.f) * 0.5f);
            lua_setfield(L, -2, "y");
            lua_pushnumber(L, i / 30.f);
            lua_setfield(L, -2, "t");
            lua_rawseti(L, -2, n);
        }
        lua_pop(L, 1);
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_RawTrajectoryTables);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
