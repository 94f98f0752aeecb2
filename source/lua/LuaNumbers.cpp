/*
 * Formats numbers without the process locale and reads them from the Lua stack, with a locale
 * switch around the reading of strings.
 */
#include "lua/LuaNumbers.h"

#include "lang/CLocaleScope.h"

#include <lua.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace lua::detail {

std::string numberText(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 14);
    return std::string(buf, r.ptr);
}

double toNumber(lua_State* lua, int index)
{
    // Only strings need parsing, so other types skip the cost of the switch.
    if (lua_type(lua, index) != LUA_TSTRING)
        return lua_tonumber(lua, index);
    lang::CLocaleScope cLocale;
    return lua_tonumber(lua, index);
}

bool isNumber(lua_State* lua, int index)
{
    if (lua_type(lua, index) != LUA_TSTRING)
        return lua_isnumber(lua, index) != 0;
    lang::CLocaleScope cLocale;
    return lua_isnumber(lua, index) != 0;
}

} // namespace lua::detail
