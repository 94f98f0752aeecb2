#pragma once

#include "lua/LuaTable.h"

struct lua_State;

namespace lua {

class LuaKey;
class LuaState;

// One table pushed once for a run of raw reads and writes by interned keys, where a
// LuaTable would push the table and hash the key on every access. Reads and tests
// give what LuaTable's by-name operations give. A view of a value that is no table
// reads nil and ignores writes. The stack is put back when the view goes, so views
// end in the reverse order of their making.
class LuaTableView
{
public:
    // Pushes the table; an unbound handle gives a view of nil.
    LuaTableView(LuaState* state, const LuaTable& table);
    // parent[key], read raw.
    LuaTableView(const LuaTableView& parent, const LuaKey& key);
    ~LuaTableView();

    LuaTableView(const LuaTableView&) = delete;
    LuaTableView& operator=(const LuaTableView&) = delete;

    bool isTable() const noexcept { return m_table; }
    // The stack index of the viewed value.
    int index() const noexcept { return m_index; }
    // A handle of the table; unbound for a view of no table.
    LuaTable table() const;

    // The value's Lua type (LuaState::Type).
    int type(const LuaKey& key) const;
    // A boolean true (LuaTable::isBoolean and getBoolean both).
    bool isTrue(const LuaKey& key) const;
    // A number, or a string that reads as one.
    bool isNumber(const LuaKey& key) const;
    // 0 when not a number.
    float getNumber(const LuaKey& key) const;
    // isNumber and getNumber in one read; out is left alone when it is not a number.
    bool number(const LuaKey& key, float& out) const;
    float numberOr(const LuaKey& key, float fallback) const
    {
        float value = fallback;
        number(key, value);
        return value;
    }
    void setNumber(const LuaKey& key, float value);
    // setNumber, left out when the value there is that number already (the same zero).
    void updateNumber(const LuaKey& key, float value);
    void setBoolean(const LuaKey& key, bool value);
    // Pushes the raw value under key.
    void push(const LuaKey& key) const;

private:
    LuaState* m_state;
    lua_State* m_lua;
    int m_top;
    int m_index;
    bool m_table;
};

} // namespace lua
