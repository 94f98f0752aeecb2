#pragma once

#include "lua/LuaKey.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaTable.h"

#include <lua.hpp>

#include <cmath>
#include <string>

namespace lua {

class LuaState;

// A key copied onto the stack once for a run of reads of many tables: a read then
// copies a stack slot instead of reading the registry. It stays where it is until
// the stack is cut below it (by the view made before it ending); an empty key
// pushes nothing and reads nil.
class LuaKeySlot
{
public:
    LuaKeySlot(lua_State* lua, const LuaKey& key);

    bool bound() const noexcept { return m_index != 0; }
    int index() const noexcept { return m_index; }

private:
    int m_index = 0;
};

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
    // A view of nil that a walk rebinds to one table after another.
    explicit LuaTableView(LuaState* state);
    // parent[key], read raw.
    LuaTableView(const LuaTableView& parent, const LuaKey& key);
    LuaTableView(const LuaTableView& parent, const std::string& key);
    ~LuaTableView() { lua_settop(m_lua, m_top); }

    LuaTableView(const LuaTableView&) = delete;
    LuaTableView& operator=(const LuaTableView&) = delete;

    // Views table instead, in the same stack slot; views and key slots made after
    // this one must have ended. The room the view took when it was made is kept:
    // calls into Lua in between leave it.
    void rebind(const LuaTable& table)
    {
        lua_settop(m_lua, m_top);
        if (table.m_state == m_state ? table.m_ref.bound() : table.bound())
            lua_rawgeti(m_lua, LUA_REGISTRYINDEX, table.m_ref.id());
        else
            lua_pushnil(m_lua);
        m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
    }

    bool isTable() const noexcept { return m_table; }
    // The stack index of the viewed value.
    int index() const noexcept { return m_index; }
    // A handle of the table; unbound for a view of no table.
    LuaTable table() const;

    // Pushes the raw value under key (a LuaKey or a LuaKeySlot).
    template <class Key>
    void push(const Key& key) const
    {
        if (m_table && key.bound()) {
            pushKey(key);
            lua_rawget(m_lua, m_index);
        } else {
            lua_pushnil(m_lua);
        }
    }
    // The value's Lua type (LuaState::Type).
    template <class Key>
    int type(const Key& key) const
    {
        push(key);
        const int t = lua_type(m_lua, -1);
        lua_settop(m_lua, -2);
        return t;
    }
    // A boolean true (LuaTable::isBoolean and getBoolean both).
    template <class Key>
    bool isTrue(const Key& key) const
    {
        push(key);
        const bool value = lua_type(m_lua, -1) == LUA_TBOOLEAN && lua_toboolean(m_lua, -1);
        lua_settop(m_lua, -2);
        return value;
    }
    // A number, or a string that reads as one.
    template <class Key>
    bool isNumber(const Key& key) const
    {
        push(key);
        const bool value = detail::isNumber(m_lua, -1);
        lua_settop(m_lua, -2);
        return value;
    }
    // 0 when not a number.
    template <class Key>
    float getNumber(const Key& key) const
    {
        push(key);
        const float value = detail::toFloat(detail::toNumber(m_lua, -1));
        lua_settop(m_lua, -2);
        return value;
    }
    // isNumber and getNumber in one read; out is left alone when it is not a number.
    template <class Key>
    bool number(const Key& key, float& out) const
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
    template <class Key>
    float numberOr(const Key& key, float fallback) const
    {
        float value = fallback;
        number(key, value);
        return value;
    }
    // The value when it is a number, as stored: no string is read as one. A string
    // sets isString, when given, so that the caller can read it as number does.
    template <class Key>
    bool storedNumber(const Key& key, double& out, bool* isString = nullptr) const
    {
        push(key);
        const int t = lua_type(m_lua, -1);
        if (t == LUA_TNUMBER)
            out = lua_tonumber(m_lua, -1);
        if (isString)
            *isString = t == LUA_TSTRING;
        lua_settop(m_lua, -2);
        return t == LUA_TNUMBER;
    }
    // Whether setNumber(value) would store exactly stored, the sign of a zero included,
    // so that a write can be left out.
    static bool stores(double stored, float value)
    {
        const double written = value;
        return stored == written && std::signbit(stored) == std::signbit(written);
    }
    template <class Key>
    void setNumber(const Key& key, float value)
    {
        if (!m_table || !key.bound())
            return;
        pushKey(key);
        lua_pushnumber(m_lua, value);
        lua_rawset(m_lua, m_index);
    }
    template <class Key>
    void setBoolean(const Key& key, bool value)
    {
        if (!m_table || !key.bound())
            return;
        pushKey(key);
        lua_pushboolean(m_lua, value);
        lua_rawset(m_lua, m_index);
    }

private:
    void pushKey(const LuaKey& key) const { lua_rawgeti(m_lua, LUA_REGISTRYINDEX, key.ref()); }
    void pushKey(const LuaKeySlot& key) const { lua_pushvalue(m_lua, key.index()); }
    // number for the string on top of the stack.
    bool readString(float& out) const;

    LuaState* m_state;
    lua_State* m_lua;
    int m_top;
    int m_index;
    bool m_table;
};

} // namespace lua
