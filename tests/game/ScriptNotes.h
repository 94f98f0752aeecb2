#pragma once

#include <lua.hpp>

// Natives a test script calls to tell how far it got: noteTick() counts its calls,
// and noteClose, the __gc of a value only the interpreter's close collects, notes
// that close.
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

inline void registerNotes(lua_State* L)
{
    lua_register(L, "noteClose", &noteClose);
    lua_register(L, "noteTick", &noteTick);
}

inline void reset()
{
    closed = false;
    ticks = 0;
}

} // namespace scriptnotes
