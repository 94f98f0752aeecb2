#pragma once

struct lua_State;

// The restricted os library: clock, date, difftime and time only.
namespace lua::detail {

int luaopen_os(lua_State* lua);
int os_clock(lua_State* lua);
int os_date(lua_State* lua);
int os_difftime(lua_State* lua);
int os_time(lua_State* lua);

} // namespace lua::detail
