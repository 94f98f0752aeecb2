/*
 * Copies, assigns and calls handles to Lua functions. A handle pairs a registry reference with the
 * home state, and both are set or cleared together, so bound can tell a usable handle from an
 * empty one.
 */
#include "lua/LuaFunction.h"

#include "lua/LuaState.h"

#include <lua.hpp>

namespace lua {

LuaFunction::LuaFunction(LuaState* state, int index) : m_state(nullptr)
{
    if (!state)
        return;
    lua_State* lua = state->getLuaState();
    lua_pushvalue(lua, index);
    m_ref = detail::Ref::take(state->m_home->getLuaState(), lua);
    // A state over a script's coroutine lives for one native call; the handle outlives it.
    m_state = state->m_home;
}

// The unnamed int only tells this constructor apart from the one taking a stack index.
LuaFunction::LuaFunction(LuaState* state, int ref, int) noexcept
    : m_state(state->m_home), m_ref(state->m_home->getLuaState(), ref)
{
}

LuaFunction::LuaFunction(const LuaFunction& other) : lang::Object(), m_state(nullptr)
{
    if (!other.bound())
        return;
    m_ref = other.m_ref;
    m_state = other.m_state;
}

LuaFunction& LuaFunction::operator=(const LuaFunction& other)
{
    if (this == &other)
        return *this;
    if (!other.bound()) {
        m_ref.reset();
        m_state = nullptr;
        return *this;
    }
    m_ref = other.m_ref;
    m_state = other.m_state;
    return *this;
}

LuaFunction::~LuaFunction() = default;

bool LuaFunction::bound() const noexcept
{
    return m_state && m_state->getLuaState() && m_ref.bound();
}

void LuaFunction::operator()()
{
    // The call expects the function on top of the stack, with no arguments above it.
    getRef();
    m_state->call(0, 0);
}

void LuaFunction::getRef() const
{
    lua_rawgeti(m_state->getLuaState(), LUA_REGISTRYINDEX, m_ref.id());
}

} // namespace lua
