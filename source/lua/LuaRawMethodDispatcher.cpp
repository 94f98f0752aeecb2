/*
 * Reads string and table arguments after an exact type check, and pushes string and table results.
 */
#include "lua/LuaRawMethodDispatcher.h"

#include "lua/LuaNumbers.h"

#include <lua.hpp>

namespace lua::detail {

std::string readString(lua_State* lua, int pos)
{
    // Checked first, since lua_tostring would turn a number into text and give null for a table,
    // which std::string cannot take.
    LuaState::checkType(lua, pos, LuaState::TYPE_STRING);
    return std::string(lua_tostring(lua, pos));
}

LuaTable readTable(lua_State* lua, LuaState* state, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_TABLE);
    lua_pushvalue(lua, pos);
    return LuaTable(state->m_home, luaL_ref(lua, LUA_REGISTRYINDEX));
}

void pushResult(lua_State* lua, const std::string& value)
{
    lua_pushlstring(lua, value.data(), value.size());
}

void pushResult(lua_State* lua, const LuaTable& value)
{
    LuaState::pushTable(lua, &value);
}

} // namespace lua::detail
