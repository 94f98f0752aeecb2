#pragma once

#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <lua.hpp>

#include <string>

namespace luatest {

// Runs code as a chunk named name, with env as its environment when given.
inline void run(lua::LuaState& state, const std::string& code, const std::string& name = "x",
                lua::LuaTable* env = nullptr)
{
    state.compile(code.data(), static_cast<int>(code.size()), name, env);
}

// The text of the lua::LuaException that running code throws.
inline std::string failureText(lua::LuaState& state, const std::string& code, const std::string& name = "x")
{
    try {
        run(state, code, name);
    } catch (const lua::LuaException& e) {
        return e.what();
    }
    return "(no exception)";
}

// The global t after running "t = " followed by constructor.
inline lua::LuaTable tableOf(lua::LuaState& state, const std::string& constructor)
{
    run(state, "t = " + constructor);
    return state.globals().getTable("t");
}

// Number of registry references in use.
inline int liveReferences(lua::LuaState& state)
{
    lua_State* L = state.getLuaState();
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) != LUA_TNUMBER)
            ++count;
        lua_pop(L, 1);
    }
    return count;
}

} // namespace luatest
