/*
 * Keeps a Lua value alive through a registry slot per holder: a copy pushes the value and takes a
 * slot of its own, a move hands the slot over.
 */
#include "lua/LuaRef.h"

#include <lua.hpp>

#include <utility>

namespace lua::detail {

Ref::Ref(const Ref& other)
{
    if (!other.bound())
        return;
    other.push();
    *this = take(other.m_lua);
}

Ref& Ref::operator=(const Ref& other)
{
    // The copy is made first, so a copy that throws leaves the old reference in place.
    if (this != &other)
        *this = Ref(other);
    return *this;
}

Ref& Ref::operator=(Ref&& other) noexcept
{
    if (this != &other) {
        reset();
        std::swap(m_lua, other.m_lua);
        std::swap(m_ref, other.m_ref);
    }
    return *this;
}

Ref Ref::take(lua_State* lua, lua_State* from)
{
    return Ref(lua, luaL_ref(from, LUA_REGISTRYINDEX));
}

void Ref::push(lua_State* on) const
{
    if (bound())
        lua_rawgeti(on, LUA_REGISTRYINDEX, m_ref);
    else
        lua_pushnil(on);
}

void Ref::release() noexcept
{
    luaL_unref(m_lua, LUA_REGISTRYINDEX, m_ref);
    m_lua = nullptr;
    m_ref = -1;
}

} // namespace lua::detail
