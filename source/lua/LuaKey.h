#pragma once

#include "lua/LuaRef.h"

#include <lua.hpp>

#include <string>

namespace lua {

class LuaState;

// A string interned once and held by a registry reference, for keys and names used
// every frame: pushing it reads one array slot instead of hashing the text again.
// An empty holder pushes nil. It must be released before its interpreter is closed.
class LuaKey
{
public:
    LuaKey() noexcept = default;
    LuaKey(LuaState* state, const std::string& text);

    bool bound() const noexcept { return m_ref.bound(); }
    void push(lua_State* lua) const
    {
        if (bound())
            lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
        else
            lua_pushnil(lua);
    }
    // Its registry reference; negative when empty.
    int ref() const noexcept { return m_ref.id(); }

private:
    detail::Ref m_ref;
};

} // namespace lua
