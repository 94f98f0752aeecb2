// The script component's event interface from Lua: lc:call with 1, 8 and 32 delegates,
// a touch fired natively on 100 scripted components, callEvent reaching 32 listeners.
#include "game/Entity.h"
#include "game/InputComponent.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/host.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"

#include "bind/Binding.h"
#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

// Declared by hand, with C linkage to match its definition.
extern "C" int luaopen_Component(lua_State* lua);

namespace {

using lang::Ptr;

// The repeat loop runs inside Lua, so the cost of entering the script from C++ is spread over 100
// calls.
constexpr int CALLS = 100;

// A Lua state with count scripted components, each on its own entity, reachable from scripts as
// components[1] to components[count], with lc as the first. Count must therefore be at least 1.
struct Scripted
{
    Ptr<game::LuaSystemComponent> system;
    // Not owned: the system fills it in through GET_LUA_STATE, and it must not be used after
    // host::reset.
    lua::LuaState* state = nullptr;
    std::vector<Ptr<game::Entity>> entities;
    std::vector<Ptr<game::LuaComponent>> components;

    explicit Scripted(int count)
    {
        // Registered before the system is created, since the scripts need the Component table in
        // that system's state.
        host::detail::addBindingInitFunc(&luaopen_Component);
        system = new game::LuaSystemComponent();
        host::addSystem(game::LuaSystemComponent::TYPE, system.ptr());
        system->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
        lua_State* lua = state->getLuaState();
        bind::BindingModule* head = bind::bindGetModule(lua);
        bind::BindingTypeInfo* type = bind::bindQueryType(head, head, "game::LuaComponent *");
        // This table stays on the stack through the loop. Each pushed component lands above it, so
        // the table is at -2, and lua_rawseti pops the component again. lua_setglobal finally pops
        // the table and leaves the stack as it was.
        lua_newtable(lua);
        for (int i = 0; i < count; ++i) {
            Ptr<game::Entity> e(new game::Entity("Scripted"));
            Ptr<game::LuaComponent> c(new game::LuaComponent());
            c->initialize(e.ptr());
            c->attachBase();
            bind::bindPushPointer(lua, c.ptr(), type, 0);
            lua_rawseti(lua, -2, i + 1);
            // These references keep the entities and components alive while scripts use them,
            // until the destructor lets them go.
            entities.push_back(e);
            components.push_back(c);
        }
        lua_setglobal(lua, "components");
        run("total = 0 handler = function(e, a, b, c) total = total + 1 end lc = components[1]");
    }
    ~Scripted()
    {
        // Undoes the setup backwards: components are detached while their entities still exist,
        // then released before them. The host is reset last, so the next benchmark run can build
        // its scene from the start.
        for (auto& c : components) {
            c->onDetach();
            c->detachBase();
        }
        components.clear();
        entities.clear();
        host::reset();
    }
    void run(const std::string& source) { state->compile(source.c_str(), static_cast<int>(source.size()), "bench", nullptr); }
};

void perHandler(benchmark::State& state, double handlersPerIteration, long allocations)
{
    // The library multiplies this by the iterations and divides by the time. The allocations are a
    // total for the whole run, so they are divided by the handlers and then by the iterations:
    // 1600 allocations over 10 iterations of 800 handlers give 0.2.
    state.counters["handlers/s"] = benchmark::Counter(handlersPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs/handler"] = benchmark::Counter(
        static_cast<double>(allocations) / handlersPerIteration, benchmark::Counter::kAvgIterations);
}

// lc:call(ev, x) from a script, with n delegates bound to the event.
void BM_ScriptCall(benchmark::State& state)
{
    const int delegates = static_cast<int>(state.range(0));
    Scripted scene(1);
    // The same handler is registered n times on one component, so one lc:call runs n handlers and
    // one iteration runs 100 * n.
    scene.run("ev = Component.LuaSystemComponent_UPDATE for i = 1, " + std::to_string(delegates)
              + " do lc:registerHandler(ev, handler) end "
                "function raise() for i = 1, " + std::to_string(CALLS) + " do lc:call(ev, 0.5) end end");
    lua_State* lua = scene.state->getLuaState();
    lua_getglobal(lua, "raise");
    // luaL_ref pops the function and keeps it in the registry, so the timed loop fetches it by
    // number without a lookup by name.
    const int raise = luaL_ref(lua, LUA_REGISTRYINDEX);
    const long before = newCount();
    for (auto _ : state) {
        // Puts the stack back at the end of each iteration, so it cannot grow over a long run.
        lua::LuaStackRestore guard(scene.state);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, raise);
        scene.state->call(0, 0);
    }
    perHandler(state, CALLS * delegates, newCount() - before);
}
BENCHMARK(BM_ScriptCall)->Arg(1)->Arg(8)->Arg(32);

// A touch click fired natively on 100 scripted components, each with one handler, as
// the input component fires it on its entity's components.
void BM_NativeTouchOn100(benchmark::State& state)
{
    Scripted scene(100);
    scene.run("for _, c in ipairs(components) do c:registerHandler(Component.InputComponent_TOUCH_CLICKED, handler) end");
    const long before = newCount();
    for (auto _ : state) {
        // The signature in the template argument has to fit the event's three integers. No script
        // loop is involved, so each call crosses from C++ into Lua by itself.
        for (auto& c : scene.components)
            c->call<void(int, int, int)>(game::InputComponent::TOUCH_CLICKED, 1, 20, 30);
    }
    perHandler(state, 100, newCount() - before);
}
BENCHMARK(BM_NativeTouchOn100);

// lc:callEvent(ev, x) from a script, reaching one listener on each of 32 components.
void BM_ScriptCallEvent32(benchmark::State& state)
{
    Scripted scene(32);
    // Every component listens, but only the first one raises the event. One iteration therefore
    // runs 100 * 32 = 3200 handlers, the number given to perHandler.
    scene.run("ev = Component.LuaSystemComponent_UPDATE for _, c in ipairs(components) do c:listenEvent(ev, handler) end "
              "function raise() for i = 1, " + std::to_string(CALLS) + " do lc:callEvent(ev, 0.5) end end");
    lua_State* lua = scene.state->getLuaState();
    lua_getglobal(lua, "raise");
    const int raise = luaL_ref(lua, LUA_REGISTRYINDEX);
    const long before = newCount();
    for (auto _ : state) {
        lua::LuaStackRestore guard(scene.state);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, raise);
        scene.state->call(0, 0);
    }
    perHandler(state, CALLS * 32, newCount() - before);
}
BENCHMARK(BM_ScriptCallEvent32);

} // namespace
