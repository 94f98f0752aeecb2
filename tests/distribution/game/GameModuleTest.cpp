/*
 * Checks what opening the Game module leaves behind: the values on the Lua stack, the module table
 * with its constants, functions and read-only variables, and the item functions in the class
 * metatables. The first and last tests work on the raw Lua stack and return it to its earlier
 * height, while the middle one runs a table of scripts.
 */
#include "GameFixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace {

using bindtest::Case;
using gametest_bind::GameScript;

// Opens the module once more on a state that has it already, and inspects what the call leaves on
// the stack.
TEST_F(GameScript, OpeningLeavesTheGlobalsAndTheModuleTable)
{
    lua_State* L = script.L();
    // Kept so that the slots can be named from the bottom and the stack restored at the end.
    const int top = lua_gettop(L);
    // The function reports one result but leaves two values: the globals table at top + 1 and the
    // module table at top + 2.
    EXPECT_EQ(luaopen_Game(L), 1);
    ASSERT_EQ(lua_gettop(L), top + 2);
    lua_getglobal(L, "Game");
    // The raw comparison tests for the same table and runs no metamethods.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    // In Lua 5.1 the globals table is reached through this pseudo-index; copying it to the top
    // allows the comparison.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_rawequal(L, -1, top + 1));
    lua_settop(L, top);
}

// Constants can be read, event variables cannot be assigned, and names the module does not know
// are simply stored, as Game.mine shows.
TEST_F(GameScript, ModuleTableHoldsConstantsCommandsAndImmutableVariables)
{
    // Reading an event variable makes a new userdata around the same native event, so bind_equals
    // is true while == is false. toString cuts its number toward zero, so 1.7 gives style 1 and
    // -0.5 gives style 0, and a number outside the styles gives Unknown instead of an error.
    // getBindingInitFunctions returns a different object on each call, unlike the three managers.
    const Case cases[] = {
        {"return Game.Anchor_RIGHT", "2"},
        {"return Game.SystemFont_Italic", "2"},
        {"return Game.Anchor_VPIVOT + Game.Anchor_HPIVOT", "7"},
        {"return Game.Entity_SERIALIZE_NONRECURSIVE + Game.Entity_SERIALIZE_IDS", "3"},
        {"return Game.IFont", "nil"},
        {"return type(Game.BitmapFont) .. type(Game.SystemFont) .. type(Game.Entity)", "functionfunctionfunction"},
        {"return bind_type(Game.App_EVENT_PAUSE)", "lang::event::Event< void () > *"},
        {"return bind_equals(Game.App_EVENT_PAUSE, Game.App_EVENT_PAUSE)", "true"},
        {"return Game.App_EVENT_PAUSE == Game.App_EVENT_PAUSE", "false"},
        {"return bind_type(Game.SystemComponent_UPDATE_INPUT) == bind_type(Game.SystemComponent_UPDATE_LOGIC)",
         "true"},
        {"return bind_equals(Game.SystemComponent_UPDATE_INPUT, Game.SystemComponent_UPDATE_LOGIC)", "false"},
        {"return bind_type(Game.SystemComponent_UPDATE_RENDER)", "lang::event::Event< void (gr::Context *) > *"},
        {"Game.App_EVENT_PAUSE = 1", "error: This variable is immutable"},
        {"Game.SystemComponent_UPDATE_RENDER = 1", "error: This variable is immutable"},
        {"Game.mine = 3 return Game.mine", "3"},
        {"return Game.SystemFont_toString(1.7)", "Bold"},
        {"return Game.SystemFont_toString(-0.5)", "Normal"},
        {"return Game.SystemFont_toString('2')", "Italic"},
        {"return Game.SystemFont_toString(3) .. Game.SystemFont_toString(-1)", "UnknownUnknown"},
        {"return Game.SystemFont_toString('x')",
         "error: Error in game::SystemFont::toString (arg 1), expected 'game::SystemFont::Style' got 'string'"},
        {"return Game.SystemFont_toString()", "error: Error in game::SystemFont::toString expected 1..1 args, got 0"},
        {"return bind_type(Game.SystemFont_getAvailableFontNames())", "std::vector< std::string > *"},
        {"return bind_equals(Game.getSystems(), Game.getSystems())", "true"},
        {"return bind_equals(Game.getEntityHierarchyManager(), Game.getEntityHierarchyManager())", "true"},
        {"return bind_equals(Game.getCameraManager(), Game.getCameraManager())", "true"},
        {"return bind_equals(Game.getBindingInitFunctions(), Game.getBindingInitFunctions())", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

// The item functions stand in the Entity metatable and in the component classes'
// metatables that exist; a class without them reads unknown names as nil.
TEST_F(GameScript, ItemAccessIsInstalledWhereTheClassesExist)
{
    lua_State* L = script.L();
    // This registry table holds the class metatables under their short names. It stays on the
    // stack through both loops, so each pass must leave it on top.
    lua_getfield(L, LUA_REGISTRYINDEX, "BIND");
    // CameraComponent is the probe's class here, opened before Game.
    const std::pair<const char*, lua_CFunction> expected[] = {
        {"Entity", distribution::game_module::EntityGetItem},
        {"CameraComponent", distribution::game_module::ComponentGetItem},
    };
    for (const auto& [name, get] : expected) {
        lua_getfield(L, -1, name);
        // Without a table here the next lua_getfield would raise an error outside any protected
        // call.
        ASSERT_TRUE(lua_istable(L, -1)) << name;
        lua_getfield(L, -1, "__getitem");
        EXPECT_EQ(lua_tocfunction(L, -1), get) << name;
        // Drops the function and the metatable, which brings the registry table back to index -1.
        lua_pop(L, 2);
    }
    // These classes have metatables but no item function of their own.
    for (const char* name : {"Component", "SystemComponent", "Sprite"}) {
        lua_getfield(L, -1, name);
        lua_getfield(L, -1, "__getitem");
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    // Without item functions a write to an unknown name is dropped silently, and the read that
    // follows gives nil.
    EXPECT_EQ(script.run("local c = Game.Component() c.nothing = 1 return c.nothing"), "nil");
}

} // namespace
