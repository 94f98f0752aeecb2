#include "lua/LuaRawMethodDispatcher.h"

#include "lua/LuaNumbers.h"

#include <lua.hpp>

namespace lua::detail {

bool readBoolean(lua_State* lua, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_BOOLEAN);
    return lua_toboolean(lua, pos) != 0;
}

float readFloat(lua_State* lua, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_NUMBER);
    return toFloat(lua_tonumber(lua, pos));
}

int readInt(lua_State* lua, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_NUMBER);
    return toInt(lua_tonumber(lua, pos));
}

unsigned char readByte(lua_State* lua, int pos)
{
    return static_cast<unsigned char>(static_cast<unsigned>(readInt(lua, pos)) & 0xFFu);
}

std::string readString(lua_State* lua, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_STRING);
    return std::string(lua_tostring(lua, pos));
}

LuaTable readTable(lua_State* lua, LuaState* state, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_TABLE);
    lua_pushvalue(lua, pos);
    return LuaTable(state->m_home, luaL_ref(lua, LUA_REGISTRYINDEX));
}

void pushResult(lua_State* lua, bool value)
{
    lua_pushboolean(lua, value);
}

void pushResult(lua_State* lua, float value)
{
    lua_pushnumber(lua, value);
}

void pushResult(lua_State* lua, int value)
{
    lua_pushnumber(lua, value);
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
