// Wrapped method calls and pushes of the binding runtime against raw C closures
// doing the same work.
#include "distribution/Math/Math.h"
#include "bind/Binding.h"
#include "bind/Wrap.h"
#include "lua/LuaState.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

// The Lua loops below spell this number out as 1000000. Change both together, or the per-call
// figures are divided by the wrong count.
constexpr int CALLS = 1000000;

struct Counter
{
    float weight = 1;
    float mix(float a, float b) const { return weight * a + b; }
    Counter* self() { return this; }
};

// Declared ahead of its definition because the two need each other: the type table in Bench takes
// this address, and the definition below uses Bench in its wrappers.
extern bind::BindingClass counterClass;

// Handed to bind::fn as a template argument, this ties each wrapper to one set of types, casts and
// one module.
struct Bench
{
    using Types = bind::TypeTable<bind::Type<Counter, "_p_Counter", "Counter *", &counterClass>>;
    using Casts = bind::CastTable<>;
    static bind::BindingModule module;
};

bind::ModuleStorage<Bench::Types, Bench::Casts> storage;
bind::BindingModule Bench::module = storage.module("Bench", nullptr, nullptr, nullptr, "");

constexpr bind::Row make{.native = "Counter::Counter", .luaName = "new_Counter", .owned = true};
// The receiver comes first in the type list, ahead of the two numbers, and is const because mix is
// a const method.
constexpr bind::Row mix{
    .native = "Counter::mix", .luaName = "Counter_mix", .types = {"Counter const *", "float", "float"}};
// The counter lives for the whole benchmark.
constexpr bind::Row self{
    .native = "Counter::self", .luaName = "Counter_self", .types = {"Counter *"}, .lasting = true};
// The pair of nulls marks the end of the list, so new methods go before it.
constexpr bind::BindingMethod methods[] = {
    {"mix", bind::fn<Bench, &Counter::mix, mix>},
    {"self", bind::fn<Bench, &Counter::self, self>},
    {nullptr, nullptr},
};
bind::BindingClass counterClass = {
    "Counter", nullptr, bind::fn<Bench, &bind::make<Counter>, make>, &bind::destroy<Counter>, methods, nullptr, {}, {}};

// The same work by hand: it still tells its own userdata from any other before
// reading it, and takes numbers with the auxiliary library's checks.
int rawMix(lua_State* L)
{
    bind::BindingUserdata* ud = bind::bindUserdata(L, 1);
    // Three values are expected: the object and two numbers. luaL_error does not come back; the
    // return is there for the compiler.
    if (!ud || lua_gettop(L) != 3)
        return luaL_error(L, "bad call");
    const auto* c = static_cast<const Counter*>(ud->pointer);
    lua_pushnumber(L, c->mix(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}

int rawSelf(lua_State* L)
{
    bind::BindingUserdata* ud = bind::bindUserdata(L, 1);
    if (!ud)
        return luaL_error(L, "bad call");
    // The copy brings over the pointer and the other fields of the source. Clearing own afterwards
    // matters, since the original userdata still owns the counter and two owners would both claim
    // it.
    auto* out = static_cast<bind::BindingUserdata*>(lua_newuserdata(L, sizeof(bind::BindingUserdata)));
    *out = *ud;
    out->own = 0;
    // Borrowing the metatable of the argument gives the new handle the same class without a lookup
    // by name. After the push the userdata sits at -2.
    lua_getmetatable(L, 1);
    lua_setmetatable(L, -2);
    return 1;
}

void runLoop(benchmark::State& st, const char* setup)
{
    lua::LuaState state;
    lua_State* L = state.getLuaState();
    // The lambda captures nothing, so it converts to a plain lua_CFunction.
    lua_pushcfunction(L, [](lua_State* l) { return bind::bindOpenModule(l, &Bench::module); });
    lua_call(L, 0, 0);
    lua_pushcfunction(L, rawMix);
    lua_setglobal(L, "rawMix");
    lua_pushcfunction(L, rawSelf);
    lua_setglobal(L, "rawSelf");
    // The setup runs after the module and the raw functions are in place, since its first lines
    // read Bench, rawMix or rawSelf into locals. It leaves a global go that the timed loop calls.
    luaL_dostring(L, setup);
    // Taken after the setup, so that opening the module and compiling the script do not count.
    const long before = allocationCount();
    for (auto _ : st) {
        lua_getglobal(L, "go");
        lua_call(L, 0, 0);
    }
    // Averaged over all calls: 3,000,000 allocations in three iterations would give 1.0.
    st.counters["allocs_per_call"]
        = static_cast<double>(allocationCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}

void BM_BoundMethodObjectAndTwoNumbers(benchmark::State& st)
{
    runLoop(st,
            "local o = Bench.Counter() local f = o.mix "
            "function go() for i = 1, 1000000 do f(o, i, 2) end end");
}
BENCHMARK(BM_BoundMethodObjectAndTwoNumbers)->Unit(benchmark::kMillisecond);

void BM_RawClosureObjectAndTwoNumbers(benchmark::State& st)
{
    runLoop(st,
            "local o = Bench.Counter() local f = rawMix "
            "function go() for i = 1, 1000000 do f(o, i, 2) end end");
}
BENCHMARK(BM_RawClosureObjectAndTwoNumbers)->Unit(benchmark::kMillisecond);

// Collection runs inside the loop, so the counts include the frees' partners only.
void BM_BoundPointerPush(benchmark::State& st)
{
    // Nothing keeps the result, so each pushed handle is garbage at once.
    runLoop(st,
            "local o = Bench.Counter() local f = o.self "
            "function go() for i = 1, 1000000 do f(o) end end");
}
BENCHMARK(BM_BoundPointerPush)->Unit(benchmark::kMillisecond);

void BM_RawPointerPush(benchmark::State& st)
{
    runLoop(st,
            "local o = Bench.Counter() local f = rawSelf "
            "function go() for i = 1, 1000000 do f(o) end end");
}
BENCHMARK(BM_RawPointerPush)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// One million float3 additions from a Lua loop through the Math module's "__add",
// against a raw C closure that allocates and adds the same userdata.
int rawAdd3(lua_State* L)
{
    bind::BindingUserdata* a = bind::bindUserdata(L, 1);
    bind::BindingUserdata* b = bind::bindUserdata(L, 2);
    if (!a || !b)
        return luaL_error(L, "bad call");
    const auto& x = *static_cast<const math::float3*>(a->pointer);
    const auto& y = *static_cast<const math::float3*>(b->pointer);
    // One block holds the header and, right behind it, the vector, so an addition asks Lua for
    // memory once. The fields copied from the first operand include its pointer, which is why the
    // lines after the copy must replace it.
    auto* out
        = static_cast<bind::BindingUserdata*>(lua_newuserdata(L, sizeof(bind::BindingUserdata) + sizeof(math::float3)));
    *out = *a;
    out->own = 1;
    // Constructs the sum in the bytes just after the header; the pointer leads into the userdata
    // itself, and the vector lives exactly as long as that block.
    out->pointer = new (out + 1) math::float3(x + y);
    out->inlineBytes = sizeof(math::float3);
    lua_getmetatable(L, 1);
    lua_setmetatable(L, -2);
    return 1;
}

// Follows the same steps as runLoop, with Math opened in place of the Bench module.
void runAdditions(benchmark::State& st, const char* loop)
{
    lua::LuaState state;
    lua_State* L = state.getLuaState();
    lua_pushcfunction(L, luaopen_Math);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, rawAdd3);
    lua_setglobal(L, "rawAdd3");
    luaL_dostring(L, loop);
    const long before = allocationCount();
    for (auto _ : st) {
        lua_getglobal(L, "go");
        lua_call(L, 0, 0);
    }
    st.counters["allocs_per_addition"]
        = static_cast<double>(allocationCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    // kIsRate divides by the time taken and kInvert turns the result over, which gives seconds for
    // one addition. Two iterations in 0.1 s make 20,000,000 additions a second, or 0.00000005 s
    // each, that is 50 ns.
    st.counters["ns_per_addition"] = benchmark::Counter(static_cast<double>(st.iterations()) * CALLS,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Float3AdditionsThroughMath(benchmark::State& st)
{
    runAdditions(st,
                 "local a, b = Math.float3(1, 2, 3), Math.float3(0.5, 0.5, 0.5) "
                 "function go() for i = 1, 1000000 do local c = a + b end end");
}
BENCHMARK(BM_Float3AdditionsThroughMath)->Unit(benchmark::kMillisecond);

void BM_Float3AdditionsRawClosure(benchmark::State& st)
{
    // Holds the function in a local, so the loop pays for a call and not for a global lookup.
    runAdditions(st,
                 "local a, b = Math.float3(1, 2, 3), Math.float3(0.5, 0.5, 0.5) local add = rawAdd3 "
                 "function go() for i = 1, 1000000 do local c = add(a, b) end end");
}
BENCHMARK(BM_Float3AdditionsRawClosure)->Unit(benchmark::kMillisecond);

} // namespace
