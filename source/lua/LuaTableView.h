#pragma once

#include "lua/LuaKey.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaTable.h"

#include <lua.hpp>

#include <string>

namespace lua {

class LuaState;

// One table pushed once for a run of raw reads and writes by interned keys, where a
// LuaTable would push the table and hash the key on every access. Reads and tests
// give what LuaTable's by-name operations give. A view of a value that is no table
// reads nil and ignores writes. The stack is put back when the view goes, so views
// end in the reverse order of their making. The frame's hot paths use it, so its
// small operations are inline.
class LuaTableView
{
public:
    // Pushes the table; an unbound handle gives a view of nil.
    LuaTableView(LuaState* state, const LuaTable& table);
    // parent[key], read raw.
    LuaTableView(const LuaTableView& parent, const LuaKey& key);
    LuaTableView(const LuaTableView& parent, const std::string& key);
    ~LuaTableView() { lua_settop(m_lua, m_top); }

    LuaTableView(const LuaTableView&) = delete;
    LuaTableView& operator=(const LuaTableView&) = delete;

    bool isTable() const noexcept { return m_table; }
    // The stack index of the viewed value.
    int index() const noexcept { return m_index; }
    // A handle of the table; unbound for a view of no table.
    LuaTable table() const;

    // Pushes the raw value under key.
    void push(const LuaKey& key) const
    {
        if (m_table && key.bound()) {
            lua_rawgeti(m_lua, LUA_REGISTRYINDEX, key.ref());
            lua_rawget(m_lua, m_index);
        } else {
            lua_pushnil(m_lua);
        }
    }
    // The value's Lua type (LuaState::Type).
    int type(const LuaKey& key) const
    {
        push(key);
        const int t = lua_type(m_lua, -1);
        lua_settop(m_lua, -2);
        return t;
    }
    // A boolean true (LuaTable::isBoolean and getBoolean both).
    bool isTrue(const LuaKey& key) const
    {
        push(key);
        const bool value = lua_type(m_lua, -1) == LUA_TBOOLEAN && lua_toboolean(m_lua, -1);
        lua_settop(m_lua, -2);
        return value;
    }
    // A number, or a string that reads as one.
    bool isNumber(const LuaKey& key) const;
    // 0 when not a number.
    float getNumber(const LuaKey& key) const;
    // isNumber and getNumber in one read; out is left alone when it is not a number.
    bool number(const LuaKey& key, float& out) const
    {
        push(key);
        const int t = lua_type(m_lua, -1);
        bool is = t == LUA_TNUMBER;
        if (is)
            out = detail::toFloat(lua_tonumber(m_lua, -1));
        else if (t == LUA_TSTRING)
            is = readString(out);
        lua_settop(m_lua, -2);
        return is;
    }
    float numberOr(const LuaKey& key, float fallback) const
    {
        float value = fallback;
        number(key, value);
        return value;
    }
    // The value when it is a number, as stored: no string is read as one.
    bool storedNumber(const LuaKey& key, double& out) const
    {
        push(key);
        const bool is = lua_type(m_lua, -1) == LUA_TNUMBER;
        if (is)
            out = lua_tonumber(m_lua, -1);
        lua_settop(m_lua, -2);
        return is;
    }
    // Whether setNumber(value) would store exactly stored, the sign of a zero included,
    // so that a write can be left out.
    static bool stores(double stored, float value);
    void setNumber(const LuaKey& key, float value)
    {
        if (!m_table || !key.bound())
            return;
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, key.ref());
        lua_pushnumber(m_lua, value);
        lua_rawset(m_lua, m_index);
    }
    void setBoolean(const LuaKey& key, bool value)
    {
        if (!m_table || !key.bound())
            return;
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, key.ref());
        lua_pushboolean(m_lua, value);
        lua_rawset(m_lua, m_index);
    }

private:
    // number for the string on top of the stack.
    bool readString(float& out) const;

    LuaState* m_state;
    lua_State* m_lua;
    int m_top;
    int m_index;
    bool m_table;
};

} // namespace lua
