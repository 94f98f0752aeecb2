#pragma once

#include "lua/LuaState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace bindtest {

// A fresh engine Lua state with the given modules open; chunks run raw, so a
// script error's value arrives unchanged.
class Script
{
public:
    // Scripts see a closed table for an engine value's metatable; tests reach what
    // the binding's own code reads through rawmetatable(x), and make a userdata of no
    // binding with foreign().
    Script()
    {
        lua_register(L(), "rawmetatable", &rawMetatable);
        lua_register(L(), "foreign", &foreign);
    }

    lua_State* L() const { return m_state.getLuaState(); }

    void open(lua_CFunction luaopen)
    {
        const int top = lua_gettop(L());
        lua_pushcfunction(L(), luaopen);
        if (lua_pcall(L(), 0, 0, 0) != 0)
            ADD_FAILURE() << "open failed: " << lua_tostring(L(), -1);
        lua_settop(L(), top);
    }

    // The first result of code as Lua's tostring shows it, or "error: " and the message.
    std::string run(const std::string& code)
    {
        const int top = lua_gettop(L());
        std::string out;
        if (luaL_loadstring(L(), code.c_str()) != 0 || lua_pcall(L(), 0, 1, 0) != 0) {
            out = std::string("error: ") + (lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?");
        } else {
            lua_getglobal(L(), "tostring");
            lua_pushvalue(L(), -2);
            lua_call(L(), 1, 1);
            out = lua_tostring(L(), -1);
        }
        lua_settop(L(), top);
        return out;
    }

    // The error message of code, or "(no error)".
    std::string error(const std::string& code)
    {
        const std::string r = run(code);
        return r.rfind("error: ", 0) == 0 ? r.substr(7) : "(no error)";
    }

    void collect() { lua_gc(L(), LUA_GCCOLLECT, 0); }

    // Whether code's first result is the number expected (NaN matching NaN).
    bool sameNumber(const std::string& code, double expected)
    {
        lua_pushnumber(L(), expected);
        lua_setglobal(L(), "expected");
        return run("local r = (function() " + code
                   + " end)() "
                     "return type(r) == 'number' and (r == expected or (r ~= r and expected ~= expected))")
            == "true";
    }

private:
    static int rawMetatable(lua_State* lua)
    {
        if (!lua_getmetatable(lua, 1))
            lua_pushnil(lua);
        return 1;
    }

    static int foreign(lua_State* lua)
    {
        lua_newuserdata(lua, 0);
        return 1;
    }

    lua::LuaState m_state;
};

struct Case
{
    const char* script;
    std::string expected;
};

} // namespace bindtest
