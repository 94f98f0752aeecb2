#include "lua/LuaCallScope.h"

#include "lua/LuaBoundary.h"
#include "lua/LuaState.h"

#include <lua.hpp>

namespace lua {

LuaCallScope::LuaCallScope(LuaState* state) : m_lua(state->getLuaState()), m_top(lua_gettop(m_lua))
{
    // The handler, and room for a call's function and arguments.
    lua_checkstack(m_lua, LUA_MINSTACK);
    detail::pushMessageHandler(m_lua);
    m_handler = lua_gettop(m_lua);
}

LuaCallScope::~LuaCallScope()
{
    lua_settop(m_lua, m_top);
}

void LuaCallScope::call(int nargs, int nresults)
{
    const int status = lua_pcall(m_lua, nargs, nresults, m_handler);
    // Only Lua errors go through the handler; memory and handler failures do not.
    if (status != 0)
        detail::throwFailure(m_lua, status == LUA_ERRRUN);
}

} // namespace lua
