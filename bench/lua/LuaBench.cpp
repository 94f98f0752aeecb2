// Bound native methods, table writes and entry reads against the raw Lua C API doing the
// same; saved-table text and JSON export of tables.
#include "io/ByteArrayOutputStream.h"
#include "lua/JSONExporter.h"
#include "lua/LuaKey.h"
#include "lua/LuaObject.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "lua/LuaTableView.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {


// The loops in LOOP repeat this number as a literal; the two must agree for the per-call figures
// to be right.
constexpr int CALLS = 1000000;

class Counter : public lua::LuaObject
{
public:
    // The method is registered together with this, so the counter has to stay alive and in place
    // while scripts can still call it.
    explicit Counter(lua::LuaState* state) : lua::LuaObject(state) { registerMethod("add", this, &Counter::add); }
    float add(float v)
    {
        sum += v;
        return sum;
    }
    // A float running sum, never checked for its value. Adding 1, 2, 3 and so on passes 16,777,216
    // at i = 5793, and from there on additions may round; the raw version adds in float too, so
    // the arithmetic is the same on both sides.
    float sum = 0;
};

// Plays the part of Counter::sum for the raw function. Being global, it carries on from one raw
// benchmark to the next.
float g_rawSum = 0;

int rawAdd(lua_State* L)
{
    g_rawSum += static_cast<float>(luaL_checknumber(L, 1));
    lua_pushnumber(L, g_rawSum);
    return 1;
}

// Looks up o.add once, outside the loop, so the million passes measure the call itself. The call
// is add(i) without the object, which is why the number is argument 1 in the native functions.
const char* LOOP = "function loop(o) local add = o.add for i = 1, 1000000 do add(i) end end";

// Compiles and runs the code at once. With nullptr as the last argument its functions land in the
// globals, where the benchmarks fetch them by name.
void run(lua::LuaState& state, const char* code)
{
    state.compile(code, static_cast<int>(std::char_traits<char>::length(code)), "bench", nullptr);
}

void BM_BoundMethodCalls(benchmark::State& st)
{
    // The state is declared before the counter, so it is destroyed after it; the counter was built
    // on a pointer to this state.
    lua::LuaState state;
    Counter counter(&state);
    state.globals().setTable("obj", counter);
    run(state, LOOP);
    lua::LuaFunction loop = state.globals().getFunction("loop");
    lua::LuaFunction call;
    // Wraps the loop in a function without arguments, so the timed part is a bare call from C++.
    run(state, "function go() loop(obj) end");
    call = state.globals().getFunction("go");
    const long before = newCount();
    for (auto _ : st)
        call();
    // Divides by single calls, not by iterations: one stray allocation in a whole pass shows as
    // 0.000001, while one in each call shows as 1.
    st.counters["native_allocs_per_call"] =
        static_cast<double>(newCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}
BENCHMARK(BM_BoundMethodCalls)->Unit(benchmark::kMillisecond);

void BM_RawCFunctionCalls(benchmark::State& st)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Builds by hand the same shape the bound version has, a global obj with a function add, so
    // LOOP runs unchanged on both. setfield and setglobal each pop what they store and leave the
    // stack empty.
    lua_newtable(L);
    lua_pushcfunction(L, rawAdd);
    lua_setfield(L, -2, "add");
    lua_setglobal(L, "obj");
    luaL_dostring(L, LOOP);
    luaL_dostring(L, "function go() loop(obj) end");
    for (auto _ : st) {
        lua_getglobal(L, "go");
        // Takes the function off the stack and asks for no results, so the stack does not grow
        // from one iteration to the next.
        lua_pcall(L, 0, 0, 0);
    }
    st.SetItemsProcessed(st.iterations() * CALLS);
    lua_close(L);
}
BENCHMARK(BM_RawCFunctionCalls)->Unit(benchmark::kMillisecond);

// The same loops run inside a coroutine that the script makes itself.
const char* COROUTINE_GO = "function go() local co = coroutine.create(loop) coroutine.resume(co, obj) end";

void BM_BoundMethodCallsInCoroutine(benchmark::State& st)
{
    lua::LuaState state;
    Counter counter(&state);
    state.globals().setTable("obj", counter);
    run(state, LOOP);
    // go finds loop by name when it runs, so both chunks have to be run before the first timed
    // call. One coroutine is made for a million calls, which spreads its cost thin.
    run(state, COROUTINE_GO);
    lua::LuaFunction call = state.globals().getFunction("go");
    const long before = newCount();
    for (auto _ : st)
        call();
    st.counters["native_allocs_per_call"] =
        static_cast<double>(newCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}
BENCHMARK(BM_BoundMethodCallsInCoroutine)->Unit(benchmark::kMillisecond);

void BM_RawCFunctionCallsInCoroutine(benchmark::State& st)
{
    lua_State* L = luaL_newstate();
    // The script needs the coroutine library, which a bare state does not have.
    luaL_openlibs(L);
    lua_newtable(L);
    lua_pushcfunction(L, rawAdd);
    lua_setfield(L, -2, "add");
    lua_setglobal(L, "obj");
    luaL_dostring(L, LOOP);
    luaL_dostring(L, COROUTINE_GO);
    for (auto _ : st) {
        lua_getglobal(L, "go");
        lua_pcall(L, 0, 0, 0);
    }
    st.SetItemsProcessed(st.iterations() * CALLS);
    lua_close(L);
}
BENCHMARK(BM_RawCFunctionCallsInCoroutine)->Unit(benchmark::kMillisecond);

// A method that reads its own arguments from the state it is given: from a
// script's coroutine it gets a state over that coroutine for the call.
class StateCounter : public lua::LuaObject
{
public:
    explicit StateCounter(lua::LuaState* state) : lua::LuaObject(state)
    {
        // Unlike registerMethod with its plain float, this form hands the method a state to read
        // from and push to, and the method returns how many results it pushed.
        registerLuaMethod("add", this, &StateCounter::add);
    }
    int add(lua::LuaState* state)
    {
        // Has to read from the state passed in and not from the one the object was built on,
        // because the arguments of a call made in a coroutine are on that coroutine's stack.
        sum += static_cast<float>(lua_tonumber(state->getLuaState(), 1));
        state->pushNumber(sum);
        return 1;
    }
    float sum = 0;
};

// Shared body of the two StateCounter benchmarks; the text in go decides whether the loop runs on
// the main thread or in a coroutine.
void stateMethodCalls(benchmark::State& st, const char* go)
{
    lua::LuaState state;
    StateCounter counter(&state);
    state.globals().setTable("obj", counter);
    run(state, LOOP);
    run(state, go);
    lua::LuaFunction call = state.globals().getFunction("go");
    const long before = newCount();
    for (auto _ : st)
        call();
    st.counters["native_allocs_per_call"] =
        static_cast<double>(newCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}

void BM_StateMethodCalls(benchmark::State& st)
{
    stateMethodCalls(st, "function go() loop(obj) end");
}
BENCHMARK(BM_StateMethodCalls)->Unit(benchmark::kMillisecond);

void BM_StateMethodCallsInCoroutine(benchmark::State& st)
{
    stateMethodCalls(st, COROUTINE_GO);
}
BENCHMARK(BM_StateMethodCallsInCoroutine)->Unit(benchmark::kMillisecond);

void BM_TableSetNumberByName(benchmark::State& st)
{
    lua::LuaState state;
    lua::LuaTable t(&state);
    const long before = newCount();
    for (auto _ : st) {
        // The same key is written each time, so after the first write the table does not grow and
        // the loop measures overwriting.
        for (int i = 0; i < CALLS; ++i)
            t.setNumber("x", static_cast<float>(i));
    }
    st.counters["native_allocs_per_call"] =
        static_cast<double>(newCount() - before) / (static_cast<double>(st.iterations()) * CALLS);
    st.SetItemsProcessed(st.iterations() * CALLS);
}
BENCHMARK(BM_TableSetNumberByName)->Unit(benchmark::kMillisecond);

void BM_RawSetNumberByName(benchmark::State& st)
{
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    // luaL_ref pops the table and keeps it in the registry, which protects it from collection and
    // lets the loop fetch it by number.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        for (int i = 0; i < CALLS; ++i) {
            // Each write restores the stack height it found. The table, key and value go on,
            // rawset takes off the key and value, and settop drops the table.
            const int top = lua_gettop(L);
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushstring(L, "x");
            lua_pushnumber(L, static_cast<float>(i));
            lua_rawset(L, -3);
            lua_settop(L, top);
        }
    }
    st.SetItemsProcessed(st.iterations() * CALLS);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_close(L);
}
BENCHMARK(BM_RawSetNumberByName)->Unit(benchmark::kMillisecond);

// Four reads of 170 entries of 20 fields, as the water reads the game's objects: by
// name through LuaTable, by interned key through LuaTableView, and the raw C API with
// the same interned keys.
constexpr int ENTRIES = 170;
// Of these four names the generated entries have just timeWithoutMoving, with the value 0. The
// other three reads find nil, so missing fields are a large part of what is measured.
const char* const ENTRY_KEYS[] = {"homing", "floatability", "isEggGrenade", "timeWithoutMoving"};

std::vector<lua::LuaTable> makeEntries(lua::LuaState& state)
{
    // The loop bound 170 has to match ENTRIES. Sixteen numbered fields and four named ones make up
    // the 20 fields.
    run(state, "entries = {} for i = 1, 170 do local e = {} for k = 1, 16 do e['field' .. k] = k end "
               "e.timeWithoutMoving = 0 e.mass = 1 e.name = 'box' .. i e.sprite = '' entries[i] = e end");
    // The table handles are gathered here, ahead of the timing, so the benchmarks measure field
    // reads and not the walk through the outer table.
    std::vector<lua::LuaTable> entries;
    const lua::LuaTable all = state.globals().getTable("entries");
    for (int i = 1; i <= ENTRIES; ++i)
        entries.push_back(all.getTable(i));
    return entries;
}

void BM_EntryReadsByName(benchmark::State& st)
{
    lua::LuaState state;
    const std::vector<lua::LuaTable> entries = makeEntries(state);
    float sum = 0.f;
    for (auto _ : st)
        for (const lua::LuaTable& e : entries) {
            // Asks for the type first and the value second, so a field that is present is looked
            // up twice. A missing one stops after the first test.
            sum += e.isBoolean(ENTRY_KEYS[0]) && e.getBoolean(ENTRY_KEYS[0]);
            sum += e.isNumber(ENTRY_KEYS[1]) ? e.getNumber(ENTRY_KEYS[1]) : 0.f;
            sum += e.isBoolean(ENTRY_KEYS[2]) && e.getBoolean(ENTRY_KEYS[2]);
            sum += e.isNumber(ENTRY_KEYS[3]) ? e.getNumber(ENTRY_KEYS[3]) : 0.f;
        }
    benchmark::DoNotOptimize(sum);
    // Counts single reads: 170 entries with four reads make 680 items for each iteration.
    st.SetItemsProcessed(st.iterations() * ENTRIES * 4);
}
BENCHMARK(BM_EntryReadsByName);

void BM_EntryReadsByKey(benchmark::State& st)
{
    lua::LuaState state;
    const std::vector<lua::LuaTable> entries = makeEntries(state);
    // Made once before the timed loop, so turning the names into keys is not part of the measured
    // reads.
    const lua::LuaKey keys[] = {{&state, ENTRY_KEYS[0]}, {&state, ENTRY_KEYS[1]}, {&state, ENTRY_KEYS[2]},
                                {&state, ENTRY_KEYS[3]}};
    float sum = 0.f;
    for (auto _ : st)
        for (const lua::LuaTable& table : entries) {
            // One view for each table serves all four reads, so its cost is shared among them.
            const lua::LuaTableView e(&state, table);
            sum += e.isTrue(keys[0]);
            sum += e.numberOr(keys[1], 0.f);
            sum += e.isTrue(keys[2]);
            sum += e.numberOr(keys[3], 0.f);
        }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * ENTRIES * 4);
}
BENCHMARK(BM_EntryReadsByKey);

void BM_RawEntryReadsByKey(benchmark::State& st)
{
    lua_State* L = luaL_newstate();
    // The same script as in makeEntries; a change to one needs the same change in the other. No
    // libraries are opened, since the script uses nothing but the language itself.
    luaL_dostring(L, "entries = {} for i = 1, 170 do local e = {} for k = 1, 16 do e['field' .. k] = k end "
                     "e.timeWithoutMoving = 0 e.mass = 1 e.name = 'box' .. i e.sprite = '' entries[i] = e end");
    std::vector<int> entries;
    lua_getglobal(L, "entries");
    for (int i = 1; i <= ENTRIES; ++i) {
        lua_rawgeti(L, -1, i);
        // Pops the entry and stores it in the registry, so the outer table is back at -1 for the
        // next pass.
        entries.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_pop(L, 1);
    int keys[4];
    for (int k = 0; k < 4; ++k) {
        // Storing the key strings in the registry lets the loop push them by number, without
        // handing their characters to Lua again.
        lua_pushstring(L, ENTRY_KEYS[k]);
        keys[k] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Expects the entry on top of the stack. The key is pushed above it and rawget replaces the
    // key with the value, so each use leaves one value more for the caller to pop.
    const auto get = [&](int k) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, keys[k]);
        lua_rawget(L, -2);
    };
    float sum = 0.f;
    for (auto _ : st)
        for (const int ref : entries) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            get(0);
            sum += lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
            lua_pop(L, 1);
            get(1);
            sum += lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.f;
            lua_pop(L, 1);
            get(2);
            sum += lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
            lua_pop(L, 1);
            get(3);
            sum += lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.f;
            // Two pops here: the last value and the entry beneath it. With one, the stack would
            // grow by a table for each entry.
            lua_pop(L, 2);
        }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * ENTRIES * 4);
    lua_close(L);
}
BENCHMARK(BM_RawEntryReadsByKey);

// About 1 MB of saved-table text: keyed members, nested lists and strings.
std::string savedTableText()
{
    lua::LuaState state;
    // Entry k2, for example, is {2, 2 / 7, 'v2'} with flag true and a string of 24 letters.
    // Together the script makes 9,000 such tables and one list of 40,000 whole numbers.
    const std::string setup = "t = {} for i = 1, 9000 do t['k' .. i] = {i, i / 7, 'v' .. i, flag = i % 2 == 0, "
                              "s = string.rep('x', 24)} end t.list = {} for i = 1, 40000 do t.list[i] = i * 3 end";
    state.compile(setup.data(), static_cast<int>(setup.size()), "setup", nullptr);
    io::ByteArrayOutputStream out;
    state.globals().getTable("t").write(out, 0, false);
    // Copied into a string of its own, because the stream and the state both end with this
    // function.
    return std::string(out.data().begin(), out.data().end());
}

// Table text read as outside text is read (instruction and memory budgets on)...
void BM_ReadSavedTableLimited(benchmark::State& st)
{
    const std::string text = savedTableText();
    lua::LuaState state;
    for (auto _ : st) {
        // A new table in each iteration, so the text fills an empty table and not one that already
        // has the keys. The unlimited version does the same, which keeps the two comparable.
        lua::LuaTable t(&state);
        t.read(text);
        benchmark::DoNotOptimize(t.size());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadSavedTableLimited)->Unit(benchmark::kMillisecond);

// ...against the same chunk run in the table with no budgets.
void BM_ReadSavedTableUnlimited(benchmark::State& st)
{
    const std::string text = savedTableText();
    lua::LuaState state;
    for (auto _ : st) {
        lua::LuaTable t(&state);
        // Passing &t makes the chunk's assignments land in t; with nullptr, as in the setup
        // scripts, they would go to the globals.
        state.compile(text.data(), static_cast<int>(text.size()), "", &t);
        benchmark::DoNotOptimize(t.size());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadSavedTableUnlimited)->Unit(benchmark::kMillisecond);

void makeTable(lua::LuaState& state, const std::string& setup)
{
    state.compile(setup.data(), static_cast<int>(setup.size()), "setup", nullptr);
}

// Writing the saved table as text: names, numbers (whole and fractions), strings.
void BM_WriteSavedTable(benchmark::State& st)
{
    lua::LuaState state;
    // The same script as in savedTableText(), so the writing rate here and the reading rates above
    // concern the same text. Keep the two in step.
    makeTable(state, "t = {} for i = 1, 9000 do t['k' .. i] = {i, i / 7, 'v' .. i, flag = i % 2 == 0, "
                     "s = string.rep('x', 24)} end t.list = {} for i = 1, 40000 do t.list[i] = i * 3 end");
    lua::LuaTable t = state.globals().getTable("t");
    int64_t bytes = 0;
    for (auto _ : st) {
        // A fresh stream for each pass, so its size is that of one write and not a growing total.
        io::ByteArrayOutputStream out;
        t.write(out, 0, false);
        // Kept outside the loop because the stream is gone when the rate is worked out; each pass
        // writes the same table.
        bytes = int64_t(out.data().size());
        benchmark::DoNotOptimize(out.data().data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}
BENCHMARK(BM_WriteSavedTable)->Unit(benchmark::kMillisecond);

// The same kinds of values exported as JSON.
void BM_ExportTableAsJSON(benchmark::State& st)
{
    lua::LuaState state;
    // Each entry uses names for all its fields here, where the saved table mixes positions and
    // names, so compare the two byte rates with care.
    makeTable(state, "t = {} for i = 1, 9000 do t['k' .. i] = {id = i, ratio = i / 7, name = 'v' .. i,"
                     " flag = i % 2 == 0, s = string.rep('x', 24)} end t.list = {} for i = 1, 40000 do"
                     " t.list[i] = i * 3 end");
    lua::LuaTable t = state.globals().getTable("t");
    int64_t bytes = 0;
    for (auto _ : st) {
        // A new exporter for each pass keeps earlier output out of the size taken below.
        lua::JSONExporter exporter;
        t.traverse(exporter);
        bytes = int64_t(exporter.getJSON().size());
        benchmark::DoNotOptimize(bytes);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}
BENCHMARK(BM_ExportTableAsJSON)->Unit(benchmark::kMillisecond);

} // namespace




