#pragma once

#include <lua.hpp>

// Natives a test script calls to tell how far it got: noteTick() counts its calls,
// and noteCloser() makes a value whose collector notes the interpreter's close, when
// the script keeps it to the end.
namespace scriptnotes {

inline bool closed = false;
inline int ticks = 0;

inline int noteClose(lua_State*)
{
    closed = true;
    return 0;
}

inline int noteTick(lua_State*)
{
    ++ticks;
    return 0;
}

inline int noteCloser(lua_State* L)
{
    lua_newuserdata(L, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &noteClose);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    return 1;
}

inline void registerNotes(lua_State* L)
{
    lua_register(L, "noteCloser", &noteCloser);
    lua_register(L, "noteTick", &noteTick);
}

inline void reset()
{
    closed = false;
    ticks = 0;
}

} // namespace scriptnotes
