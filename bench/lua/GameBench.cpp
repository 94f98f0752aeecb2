// e:name() and reading and writing e.translation2d from a Lua loop through the module
// Game, against raw C closures making the same engine calls: time and heap
// allocations per access (a read makes one owned float2).
#include "distribution/Game/Game.h"
#include "distribution/Lang/Lang.h"
#include "distribution/Math/Math.h"
#include "bind/Binding.h"
#include "lua/LuaState.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

// Must match the 1000000 written in the Lua loops, as the counters divide by it.
constexpr int CALLS = 1000000;

// Gives null when bindUserdata finds no binding userdata at the index, so callers test the result.
// The class is not compared: scripts have to pass an entity here.
game::Entity* entityAt(lua_State* L, int index)
{
    bind::BindingUserdata* ud = bind::bindUserdata(L, index);
    return ud ? static_cast<game::Entity*>(ud->pointer) : nullptr;
}

int rawName(lua_State* L)
{
    game::Entity* e = entityAt(L, 1);
    if (!e)
        return luaL_error(L, "bad call");
    // The length is passed along, so the name is copied into Lua without a search for its end.
    lua_pushlstring(L, e->name().data(), e->name().size());
    return 1;
}

// The vector in its userdata block, with the float2 class metatable taken from a
// prototype in upvalue 1.
int rawRead(lua_State* L)
{
    game::Entity* e = entityAt(L, 1);
    if (!e)
        return luaL_error(L, "bad call");
    const math::float3x4& m = e->getTransform().toFloat3x4();
    // Column 3 of the matrix holds the translation; rows 0 and 1 are its x and y.
    const math::float2 v(m(0, 3), m(1, 3));
    // Upvalue 1 is the float2 that run() binds to this closure. Its header serves as the template
    // for the new userdata, and the fields that differ are set after the copy.
    bind::BindingUserdata* proto = bind::bindUserdata(L, lua_upvalueindex(1));
    auto* out = static_cast<bind::BindingUserdata*>(lua_newuserdata(L, sizeof(bind::BindingUserdata) + sizeof(v)));
    *out = *proto;
    out->own = 1;
    // The vector is built in the space behind the header, so a read needs a single userdata and no
    // separate heap object.
    out->pointer = new (out + 1) math::float2(v);
    out->inlineBytes = sizeof(v);
    lua_getmetatable(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int rawWrite(lua_State* L)
{
    game::Entity* e = entityAt(L, 1);
    bind::BindingUserdata* ud = bind::bindUserdata(L, 2);
    if (!e || !ud)
        return luaL_error(L, "bad call");
    const auto* v = static_cast<const math::float2*>(ud->pointer);
    // Works on a copy of the matrix and replaces two cells, so rotation, scale and z stay as they
    // were.
    math::float3x4 m = e->getTransform().toFloat3x4();
    m(0, 3) = v->x;
    m(1, 3) = v->y;
    math::Transform t(m);
    // The transform is built from the matrix alone, so the entity's present mode is carried over
    // before the new transform is set.
    t.setMode(e->getTransform().getMode());
    e->setTransform(t);
    return 0;
}

// Prepares a fresh Lua state with the three modules, the raw functions and the globals e and v,
// then times go(). The loop text must define go.
void run(benchmark::State& st, const char* loop)
{
    lua::LuaState state;
    lua_State* L = state.getLuaState();
    for (lua_CFunction open : {luaopen_Lang, luaopen_Math, luaopen_Game}) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    lua_pushcfunction(L, rawName);
    lua_setglobal(L, "rawName");
    // Leaves one float2 on the stack, which lua_pushcclosure then takes off as the upvalue of
    // rawRead. Math has to be open by now.
    luaL_dostring(L, "return Math.float2(0, 0)");
    lua_pushcclosure(L, rawRead, 1);
    lua_setglobal(L, "rawRead");
    lua_pushcfunction(L, rawWrite);
    lua_setglobal(L, "rawWrite");
    // The globals are created in the same chunk as the loop, so an error in either stops the
    // benchmark with Lua's own message.
    if (luaL_dostring(L, (std::string("e = Game.Entity('bench') v = Math.float2(3, 4) ") + loop).c_str()) != 0) {
        st.SkipWithError(lua_tostring(L, -1));
        return;
    }
    // Counted from here so that modules, entity and script are left out.
    const long before = allocationCount();
    for (auto _ : st) {
        lua_getglobal(L, "go");
        lua_call(L, 0, 0);
    }
    st.counters["allocs_per_access"]
        = static_cast<double>(allocationCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}

void BM_EntityName(benchmark::State& st)
{
    // Copying the global e into a local keeps a global lookup out of each pass.
    run(st, "function go() local e = e for i = 1, 1000000 do e:name() end end");
}
BENCHMARK(BM_EntityName)->Unit(benchmark::kMillisecond);

void BM_RawEntityName(benchmark::State& st)
{
    run(st, "function go() local e, f = e, rawName for i = 1, 1000000 do f(e) end end");
}
BENCHMARK(BM_RawEntityName)->Unit(benchmark::kMillisecond);

// A borrowed entity pushed: a handle that lives by the entity's liveness record.
void BM_EntityRoot(benchmark::State& st)
{
    run(st, "function go() local e = e for i = 1, 1000000 do e:root() end end");
}
BENCHMARK(BM_EntityRoot)->Unit(benchmark::kMillisecond);

void BM_TranslationRead(benchmark::State& st)
{
    // The vector read is dropped at once, so collecting it is part of the measured time.
    run(st, "function go() local e = e for i = 1, 1000000 do local t = e.translation2d end end");
}
BENCHMARK(BM_TranslationRead)->Unit(benchmark::kMillisecond);

void BM_RawTranslationRead(benchmark::State& st)
{
    run(st, "function go() local e, f = e, rawRead for i = 1, 1000000 do local t = f(e) end end");
}
BENCHMARK(BM_RawTranslationRead)->Unit(benchmark::kMillisecond);

void BM_TranslationWrite(benchmark::State& st)
{
    // Assigns the same vector each time; no float2 is created by the script inside the loop.
    run(st, "function go() local e, v = e, v for i = 1, 1000000 do e.translation2d = v end end");
}
BENCHMARK(BM_TranslationWrite)->Unit(benchmark::kMillisecond);

void BM_RawTranslationWrite(benchmark::State& st)
{
    run(st, "function go() local e, v, f = e, v, rawWrite for i = 1, 1000000 do f(e, v) end end");
}
BENCHMARK(BM_RawTranslationWrite)->Unit(benchmark::kMillisecond);

} // namespace
