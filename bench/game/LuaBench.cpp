/*
 * Measures what it costs to run one small Lua function 100 times, first through the component
 * system's update and then by bare protected calls on the same Lua state. Both benchmarks share a
 * scene that compiles the function once and keeps it as a registry reference. The difference
 * between their times is the overhead of event dispatch and component handling.
 */
#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/SystemComponent.h"
#include "game/host.h"
#include "lang/event.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace {

using lang::Ptr;

constexpr int COMPONENTS = 100;
const char* const HANDLER = "handler = function(self, dt) total = total + dt end total = 0";

struct Scene
{
    Ptr<game::LuaSystemComponent> system;
    lua::LuaState* state = nullptr;
    std::vector<Ptr<game::Entity>> entities;
    std::vector<Ptr<game::LuaComponent>> components;
    // Registry key of the handler. Fetching by it avoids a lookup of the global name on each call.
    int ref = 0;

    Scene()
    {
        system = new game::LuaSystemComponent();
        host::addSystem(game::LuaSystemComponent::TYPE, system.ptr());
        // The system writes its state's address through the pointer passed in, so the system has
        // to be registered and alive while this state is used.
        system->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
        state->compile(HANDLER, static_cast<int>(std::string(HANDLER).size()), "bench", nullptr);
        lua_State* lua = state->getLuaState();
        lua_getglobal(lua, "handler");
        // Pops the function off the stack and returns an integer key for it.
        ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    }
    ~Scene()
    {
        // The components were attached by hand, so they are detached by hand, while the Lua system
        // and its state still exist; only then is the host reset.
        for (auto& c : components) {
            c->onDetach();
            c->detachBase();
        }
        components.clear();
        entities.clear();
        host::reset();
    }
};

// One Lua system frame: 100 scripted components handling the update.
void BM_LuaUpdateFrame(benchmark::State& state)
{
    Scene scene;
    for (int i = 0; i < COMPONENTS; ++i) {
        // Appended, not "E" + to_string: GCC 12 warns falsely (-Wrestrict) on that at -O3.
        std::string name = "E";
        name += std::to_string(i);
        Ptr<game::Entity> e(new game::Entity(name));
        Ptr<game::LuaComponent> c(new game::LuaComponent());
        // These entities never join a live tree, so initialising and attaching are called
        // explicitly, before the handler is registered.
        c->initialize(e.ptr());
        c->attachBase();
        c->registerHandler<float>(game::LuaSystemComponent::UPDATE, scene.ref);
        scene.entities.push_back(e);
        scene.components.push_back(c);
    }
    const long before = newCount();
    for (auto _ : state)
        scene.system->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.016f);
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LuaUpdateFrame);

// The same 100 calls made straight through the protected call.
void BM_LuaDirectCalls(benchmark::State& state)
{
    Scene scene;
    lua_State* lua = scene.state->getLuaState();
    const long before = newCount();
    for (auto _ : state) {
        for (int i = 0; i < COMPONENTS; ++i) {
            lua::LuaStackRestore guard(scene.state);
            // Pushes the function, then its two arguments. The handler ignores self, so nil will
            // do; the guard restores the stack at the end of each pass.
            lua_rawgeti(lua, LUA_REGISTRYINDEX, scene.ref);
            lua_pushnil(lua);
            lua_pushnumber(lua, 0.016f);
            scene.state->call(2, 0);
        }
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LuaDirectCalls);

} // namespace
