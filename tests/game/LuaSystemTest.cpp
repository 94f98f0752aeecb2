/*
 * Checks the Lua module loader by writing small script files and reading them back as fields of
 * the global table scripts. The chunks passed to run() carry their own asserts, and the C++ side
 * checks what Lua cannot show, such as exception texts, userdata fields and delegate calls. The
 * chunks of one test share one Lua state, so a global such as held keeps a module table from one
 * run() to the next. Order matters: a module is stored at its first read, so a file changed later
 * is seen only after a reload or a refresh.
 */
#include "LuaProbe.h"

#include "game/Entity.h"
#include "game/host.h"
#include "lua/LuaException.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaTable.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

using game::LuaSystemComponent;

class LuaSystemTest : public luaprobe::LuaFixture
{};

TEST_F(LuaSystemTest, FolderTablesLoadModulesOnFirstRead)
{
    writeScript("scripts/ui/menu.lua", "x = 1\nfunction name() return 'menu' end\n");
    writeScript("scripts/hud.lua", "function name() return 'hud' end\n");
    // Sits in a folder named like hud.lua, so scripts.hud could mean the file or the folder.
    writeScript("scripts/hud/inner.lua", "function name() return 'inner' end\n");
    // rawget skips metamethods, so those asserts prove that the first read stored the table. A
    // name with neither file nor folder still yields a table with a _path, not nil, so a misspelt
    // path does not fail at the read itself.
    run(R"(
        assert(scripts._path == 'scripts', scripts._path)
        local m = scripts.ui.menu
        assert(scripts.ui._path == 'scripts/ui', scripts.ui._path)
        assert(m._path == 'scripts/ui/menu.lua', m._path)
        assert(m.name() == 'menu')
        assert(m.x == 1 and x == nil, 'a top-level assignment lands in the module')
        assert(rawget(scripts.ui, 'menu') == m)
        assert(scripts.hud.name() == 'hud', 'a module file hides the folder')
        local nothing = scripts.nothing
        assert(type(nothing) == 'table' and rawget(scripts, 'nothing') == nothing)
        assert(nothing._path == 'scripts/nothing')
        held = m
    )");
    // Stored: a second read touches no file.
    removeScript("scripts/ui/menu.lua");
    run("assert(scripts.ui.menu == held and scripts.ui.menu.name() == 'menu')");
}

// A module is the game's own code: string methods and long loops at its top level,
// also in a module read by another. Modules read inside each other stop at a depth,
// with an error that names the file.
TEST_F(LuaSystemTest, ModulesRunAsCode)
{
    // Each script leaves its result in ready. In the math row the highest index is 3599 + 7200 =
    // 10799, and # does not count index 0, hence "10799". The outer row loads scripts.data while
    // its own load is still running.
    const struct
    {
        const char* name;
        std::string text;
        const char* ready;
    } rows[] = {
        {"format", "ready = ('level %d'):format(5)", "level 5"},
        {"method", "local title = 'menu' ready = title:upper()", "MENU"},
        {"strings", "L = {} for i = 0, 20000 do L[i] = tostring(i) end ready = L[20000]", "20000"},
        {"math",
         "S = {} for i = 0, 3599 do S[i] = math.sin(i) S[i+3600] = math.cos(i) S[i+7200] = math.sqrt(i) end "
         "ready = tostring(#S)",
         "10799"},
        {"outer", "ready = scripts.data.ready", "data"},
        {"upper", "function upper(s) return s:upper() end ready = 'upper'", "upper"},
    };
    // 75000 lines of 12 characters make a module of about 900000 characters, all run at its top
    // level.
    std::string data;
    for (int i = 0; i < 75000; ++i)
        data += "t[#t+1] = 1\n";
    writeScript("scripts/data.lua", "t = {}\n" + data + "ready = 'data'\n");
    for (const auto& row : rows)
        writeScript(std::string("scripts/") + row.name + ".lua", row.text);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        run(std::string("got = scripts.") + row.name + ".ready");
        // lua_getglobal leaves a value on the stack in each pass. The text from lua_tostring
        // belongs to Lua and stays valid while that value is on the stack, so the guard must
        // outlive the comparison.
        lua::LuaStackRestore guard(state);
        lua_getglobal(state->getLuaState(), "got");
        EXPECT_STREQ(row.ready, lua_tostring(state->getLuaState(), -1));
    }
    run("assert(scripts.upper.upper('ab') == 'AB' and ('x'):rep(2) == 'xx')");

    // The read happens before the module has finished loading, so no stored table can answer it
    // and each read starts another load until the depth limit ends the chain.
    writeScript("scripts/self.lua", "value = scripts.self.value\n");
    try {
        run("local t = scripts.self");
        FAIL() << "a module that reads itself ran";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("scripts/self.lua")) << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("more than 8 deep")) << e.what();
    }
    // The state must stay usable after the failed nested load, string methods included.
    run("assert(('x'):upper() == 'X')");
}

TEST_F(LuaSystemTest, ModulesSeeTheLoaderBeforeTheGlobals)
{
    // The three functions cover three lookups: print is found in the loader first, _G.print
    // reaches the global one explicitly, and someGlobal falls through to the globals.
    writeScript("scripts/tool.lua", R"(
        function say(v) print(v) end
        function globalPrint() return _G.print end
        function undefinedName() return someGlobal end
    )");
    run(R"(
        someGlobal = 5
        local t = scripts.tool
        t.say('text')
        assert(t.globalPrint() == print and t.print ~= print)
        assert(t.undefinedName() == 5)
    )");
    try {
        run("scripts.tool.say(1)");
        FAIL() << "a number passed the type check";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("STRING")) << e.what();
    }
}

TEST_F(LuaSystemTest, ReloadReplacesTheStoredTableAndLeavesHeldOnesAlone)
{
    writeScript("scripts/ui/menu.lua", "function name() return 'old' end\n");
    run("held = scripts.ui.menu");
    writeScript("scripts/ui/menu.lua", "function name() return 'new' end\n");
    // held still points at the table from before the reload, so it keeps the old function while a
    // new read through scripts gets the new one. reloadAll drops even the folder tables, which
    // rawget shows without loading them again.
    run(R"(
        held.reload(held)
        assert(held.name() == 'old')
        assert(scripts.ui.menu ~= held and scripts.ui.menu.name() == 'new')
        held.reloadAll()
        assert(rawget(scripts, 'ui') == nil)
    )");
    EXPECT_THROW(run("held.reload(1)"), lua::LuaException);
}

// Stands for a scripted component: joins the system and notes what the loader hands
// over when a function is replaced.
class RefWatcher : public game::Component
{
public:
    explicit RefWatcher(lua::LuaState* state) : m_state(state)
    {
        addDelegate(LuaSystemComponent::METHOD_UPDATE_REGISTRY_REFS,
                    lang::FastDelegate2<int, int>(this, &RefWatcher::moved));
    }
    PropertyMap& getProperties() const override
    {
        static PropertyMap properties;
        return properties;
    }
    void moved(int oldIndex, int newIndex)
    {
        // Both indices are stack positions. Each pushed copy is popped by the lua_setglobal after
        // it, so newIndex still means the same slot even when it counts from the top.
        lua_State* lua = m_state->getLuaState();
        lua_pushvalue(lua, oldIndex);
        lua_setglobal(lua, "seenOld");
        lua_pushvalue(lua, newIndex);
        lua_setglobal(lua, "seenNew");
        ++calls;
    }
    int calls = 0;

private:
    lua::LuaState* m_state;
};

TEST_F(LuaSystemTest, RefreshPatchesInPlaceAndReportsTheReplacedFunctions)
{
    // The second version of this file replaces f, drops gone and changes value, so one refresh
    // covers a replaced function, a missing name and a plain value.
    writeScript("scripts/m.lua", "function f() return 1 end\nfunction gone() return 'kept' end\nvalue = 1\n");
    lang::Ptr<RefWatcher> watcher(new RefWatcher(state));
    luaSystem->add(watcher.ptr());
    run("held = scripts.m; oldF = held.f");
    writeScript("scripts/m.lua", "function f() return 2 end\nvalue = 2\n");
    run(R"(
        assert(held.refreshScript(held) == true)
        assert(scripts.m == held and held.f() == 2 and held.value == 2)
        assert(held.gone() == 'kept')
        assert(seenOld == oldF and seenNew == held.f)
    )");
    // One call, for f alone: the changed number and the function missing from the new file are not
    // reported.
    EXPECT_EQ(1, watcher->calls);

    // With its file gone, a refresh returns false and leaves the table as it was. A table that is
    // no module gives false too.
    removeScript("scripts/m.lua");
    run("assert(held.refreshScript(held) == false and held.f() == 2)");
    run("assert(held.refreshScript({}) == false)");
}

TEST_F(LuaSystemTest, RefreshLuaScriptsPatchesEveryCachedTable)
{
    writeScript("scripts/a.lua", "function f() return 'a1' end\n");
    writeScript("scripts/b.lua", "function f() return 'b1' end\n");
    run("a = scripts.a; b = scripts.b");
    writeScript("scripts/a.lua", "function f() return 'a2' end\n");
    // b keeps its old function because its file is gone, and that must not stop a from being
    // patched.
    removeScript("scripts/b.lua");
    luaSystem->call<void()>(LuaSystemComponent::REFRESH_SCRIPTS);
    run("assert(a.f() == 'a2' and b.f() == 'b1')");
}

TEST_F(LuaSystemTest, ACompileErrorStoresNothingAndTheNextReadTriesAgain)
{
    writeScript("scripts/bad.lua", "function (\n");
    try {
        run("local t = scripts.bad");
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Error while compiling Lua:")) << e.what();
    }
    // rawget is needed here, since a plain read would start another load and throw again.
    run("assert(rawget(scripts, 'bad') == nil)");
    writeScript("scripts/bad.lua", "ok = true\n");
    run("assert(scripts.bad.ok == true)");
}

TEST_F(LuaSystemTest, SetGlobalPushesTypedPointersIntoTheLoader)
{
    writeScript("scripts/g.lua", "function get() return entity end\n");
    game::Entity entity("E");
    // The name is given without a space before the star, yet the type found is "game::Entity *",
    // so the lookup has to cope with the spacing.
    luaSystem->setGlobal(&entity, "game::Entity*", "entity");
    run("assert(bind_type(scripts.g.get()) == 'game::Entity *' and _G.entity == nil)");
    {
        lua::LuaStackRestore guard(state);
        run("result = scripts.g.get()");
        lua_getglobal(state->getLuaState(), "result");
        auto* ud = bind::bindUserdata(state->getLuaState(), -1);
        ASSERT_NE(nullptr, ud);
        EXPECT_EQ(&entity, ud->pointer);
        // Lua must not own the entity: it lives on the C++ stack and would otherwise be deleted by
        // the collector.
        EXPECT_EQ(0, ud->own);
        EXPECT_EQ(luaprobe::probeType("game::Entity *"), ud->type);
    }
    // A null object and an unknown type both read back as nil. A valid pointer is set first in
    // each pass, so the nil cannot be left over from the pass before.
    for (auto [object, typeName] : {std::pair<void*, const char*>{nullptr, "game::Entity*"}, {&entity, "no::Such"}}) {
        luaSystem->setGlobal(&entity, "game::Entity*", "entity");
        luaSystem->setGlobal(object, typeName, "entity");
        run("assert(scripts.g.get() == nil)");
    }
}

TEST_F(LuaSystemTest, UpdateCallsTheJoinedComponentsAndJSONKeepsTheFolder)
{
    struct Ticker : game::Component
    {
        Ticker() { addDelegate(LuaSystemComponent::UPDATE, lang::FastDelegate1<float>(this, &Ticker::tick)); }
        PropertyMap& getProperties() const override
        {
            static PropertyMap properties;
            return properties;
        }
        void tick(float dt) { total += dt; }
        float total = 0;
    };
    lang::Ptr<Ticker> ticker(new Ticker());
    luaSystem->add(ticker.ptr());
    // The system is called with UPDATE_INPUT, and the joined component receives UPDATE with the
    // same time step.
    luaSystem->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, ticker->total);

    EXPECT_EQ("scripts", luaSystem->serialize().getString("folder"));
    util::JSON other;
    // The folder stays as it was: reading "other" does not change what is written back.
    other["folder"] = "other";
    luaSystem->deserialize(other);
    EXPECT_EQ("scripts", luaSystem->serialize().getString("folder"));
    EXPECT_EQ("Folder", luaSystem->getDescription()["folder"].getString("prettyname"));
}

} // namespace
