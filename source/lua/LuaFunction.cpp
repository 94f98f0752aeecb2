#include "lua/LuaFunction.h"

#include "lua/LuaState.h"

#include <lua.hpp>

namespace lua {

LuaFunction::LuaFunction(LuaState* state, int index) : m_state(nullptr), m_ref(-1)
{
    if (!state)
        return;
    lua_State* lua = state->getLuaState();
    lua_pushvalue(lua, index);
    m_ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    m_state = state;
}

LuaFunction::LuaFunction(const LuaFunction& other) : lang::Object(), m_state(nullptr), m_ref(-1)
{
    if (!other.bound())
        return;
    lua_State* lua = other.m_state->getLuaState();
    lua_rawgeti(lua, LUA_REGISTRYINDEX, other.m_ref);
    m_ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    m_state = other.m_state;
}

LuaFunction& LuaFunction::operator=(const LuaFunction& other)
{
    LuaState* state = nullptr;
    int ref = -1;
    if (other.bound()) {
        lua_State* lua = other.m_state->getLuaState();
        lua_rawgeti(lua, LUA_REGISTRYINDEX, other.m_ref);
        ref = luaL_ref(lua, LUA_REGISTRYINDEX);
        state = other.m_state;
    }
    if (bound())
        luaL_unref(m_state->getLuaState(), LUA_REGISTRYINDEX, m_ref);
    m_state = state;
    m_ref = ref;
    return *this;
}

LuaFunction::~LuaFunction()
{
    if (bound())
        luaL_unref(m_state->getLuaState(), LUA_REGISTRYINDEX, m_ref);
}

bool LuaFunction::bound() const noexcept
{
    return m_state && m_state->getLuaState() && m_ref >= 0;
}

void LuaFunction::operator()()
{
    getRef();
    m_state->call(0, 0);
}

void LuaFunction::getRef() const
{
    lua_rawgeti(m_state->getLuaState(), LUA_REGISTRYINDEX, m_ref);
}

} // namespace lua
