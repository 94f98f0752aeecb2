/*
 * Gives a native object its script-side table and ties the two lifetimes together. The constructor
 * fills the table and places a flag in Lua memory, registerClosure passes that flag to the
 * closures it makes, and the destructor clears both the flag and slot 0. Calls push the member
 * found by name and run it through the state.
 */
#include "lua/LuaObject.h"

#include <lua.hpp>

namespace lua {

LuaObject::LuaObject(LuaState* state) : LuaTable(state)
{
    LuaStackRestore guard(m_state);
    getRef();
    // Stored as a LuaObject pointer, so code reading slot 0 must cast back to that type first.
    m_state->pushLightUserData(this);
    m_state->rawSetI(-2, 0);
    m_state->pushString("_G");
    lua_pushvalue(m_state->getLuaState(), LUA_GLOBALSINDEX);
    m_state->setTable(-3);
    m_state->pushString("this");
    m_state->push(-2);
    m_state->setTable(-3);
    lua_State* lua = m_state->getLuaState();
    m_alive = static_cast<bool*>(lua_newuserdata(lua, sizeof(bool)));
    *m_alive = true;
    // This reference keeps m_alive valid; it uses the home state because a borrowed state does not
    // own its thread.
    m_aliveCell = detail::Ref::take(m_state->m_home->getLuaState(), lua);
}

LuaObject::~LuaObject()
{
    if (m_alive)
        *m_alive = false;
    if (!m_state || !m_state->getLuaState() || !m_ref.bound())
        return;
    lua_State* lua = m_state->getLuaState();
    LuaStackRestore guard(lua);
    getRef();
    lua_pushnil(lua);
    lua_rawseti(lua, -2, 0);
}

void LuaObject::registerClosure(const char* name, const LuaFunctor* functor, int (*dispatch)(lua_State*))
{
    LuaStackRestore guard(m_state);
    getRef();
    m_state->pushString(name);
    LuaState::pushClosure(m_state->getLuaState(), *functor, dispatch, &m_aliveCell);
    m_state->setTable(-3);
}

void LuaObject::call(const char* name)
{
    LuaStackRestore guard(m_state);
    pushMember(name);
    m_state->call(0, 0);
}

int LuaObject::resume(const char* name)
{
    // No stack guard here: results or yielded values stay on the stack.
    pushMember(name);
    return m_state->resume(0);
}

void LuaObject::pushArgument(bool value)
{
    m_state->pushBoolean(value);
}

void LuaObject::pushArgument(float value)
{
    m_state->pushNumber(value);
}

void LuaObject::pushArgument(const std::string& value)
{
    m_state->pushString(value);
}

void LuaObject::pushArgument(const char* value)
{
    m_state->pushString(value);
}

void LuaObject::pushArgument(const LuaTable& value)
{
    LuaState::pushTable(m_state->getLuaState(), &value);
}

} // namespace lua
