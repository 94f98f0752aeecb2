/*
 * Interns the text through the given state and anchors it with a reference taken on the home
 * state.
 */
#include "lua/LuaKey.h"

#include "lua/LuaState.h"

#include <lua.hpp>

namespace lua {

LuaKey::LuaKey(LuaState* state, const std::string& text)
{
    lua_State* lua = state->getLuaState();
    lua_pushlstring(lua, text.data(), text.size());
    m_ref = detail::Ref::take(state->m_home->getLuaState(), lua);
}

} // namespace lua
