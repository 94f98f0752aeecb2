/*
 * Records the absolute stack top and sets it again later, dropping extra values or padding with
 * nil.
 */
#include "lua/LuaStackRestore.h"

#include "lua/LuaState.h"

#include <lua.hpp>

namespace lua {

LuaStackRestore::LuaStackRestore(LuaState* state) : LuaStackRestore(state->getLuaState()) {}

LuaStackRestore::LuaStackRestore(lua_State* lua) : m_lua(lua), m_top(lua_gettop(lua)) {}

LuaStackRestore::~LuaStackRestore()
{
    lua_settop(m_lua, m_top);
}

} // namespace lua
