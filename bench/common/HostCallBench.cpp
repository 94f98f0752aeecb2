// GameLua::update calling the script's update(dt, dt) through lua::LuaObject::call,
// 10^6 times, beside a raw lua_pcall of the same function: time per call and heap
// allocations per call (the goal is none).
#include "BenchHost.h"

#include "game/LuaResources.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 1000000;

const char* const kScript = "local total = 0\n"
                            "function update(dt, again) total = total + dt + again end\n"
                            "function calculatePlaytime() end\n";

struct Host : benchhost::Host
{
    Host() : benchhost::Host(CATAPAX_ASSETS, kScript) { host->setScriptCompiled(true); }
};

void report(benchmark::State& state, long allocations)
{
    const double calls = double(state.iterations()) * kCalls;
    state.counters["allocs/call"] = double(allocations) / calls;
    state.counters["time/call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HostUpdate(benchmark::State& state)
{
    Host h;
    h.host->update(1.f / 60.f);
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        for (int i = 0; i < kCalls; ++i)
            h.host->update(1.f / 60.f);
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_HostUpdate)->Unit(benchmark::kMillisecond);

// The same member fetched raw from the host's table and called with lua_pcall.
void BM_RawPcall(benchmark::State& state)
{
    Host h;
    lua_State* L = h.state->getLuaState();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        for (int i = 0; i < kCalls; ++i) {
            h.host->getRef();
            lua_pushstring(L, "update");
            lua_rawget(L, -2);
            lua_pushnumber(L, 1.0 / 60.0);
            lua_pushnumber(L, 1.0 / 60.0);
            if (lua_pcall(L, 2, 0, 0) != 0)
                lua_pop(L, 1);
            lua_pop(L, 1);
        }
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_RawPcall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
