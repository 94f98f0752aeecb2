#pragma once

#include "lua/LuaFunctor.h"

#include <lua.hpp>

// The per-call part of bound-method dispatch, inline so that a call costs a few
// interpreter calls and no more.
namespace lua::detail {

// Throws lua::LuaException for a method of a destroyed native object.
[[noreturn]] void objectGone(lua_State* lua);

// The running closure's record.
inline const Dispatch& dispatchRecord(lua_State* lua)
{
    const auto* record = static_cast<const Dispatch*>(lua_touserdata(lua, lua_upvalueindex(1)));
    if (record->alive && !*record->alive)
        objectGone(lua);
    return *record;
}

} // namespace lua::detail
