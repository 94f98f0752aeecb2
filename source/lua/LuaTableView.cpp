/*
 * Keeps one table on the Lua stack so that repeated raw reads and writes need no registry lookup
 * for it. A constructor notes the stack top, makes room, pushes exactly one value and records
 * whether it is a table. A child view reads through its parent's slot and sits above it.
 */
#include "lua/LuaTableView.h"

#include "lua/LuaNumbers.h"
#include "lua/LuaState.h"


namespace lua {

LuaKeySlot::LuaKeySlot(lua_State* lua, const LuaKey& key)
{
    if (!key.bound())
        return;
    lua_checkstack(lua, 1);
    key.push(lua);
    // Stack indices counted from the bottom start at 1, so 0 stays free to mean unbound.
    m_index = lua_gettop(lua);
}

LuaTableView::LuaTableView(LuaState* state, const LuaTable& table)
    : m_state(state), m_lua(state->getLuaState()), m_top(lua_gettop(m_lua))
{
    // The view, and a key and a value above it.
    lua_checkstack(m_lua, 3);
    if (table.bound())
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, table.m_ref.id());
    else
        lua_pushnil(m_lua);
    m_index = m_top + 1;
    m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
}

LuaTableView::LuaTableView(LuaState* state) : m_state(state), m_lua(state->getLuaState()), m_top(lua_gettop(m_lua))
{
    lua_checkstack(m_lua, 3);
    lua_pushnil(m_lua);
    m_index = m_top + 1;
    m_table = false;
}

LuaTableView::LuaTableView(const LuaTableView& parent, const LuaKey& key)
    : m_state(parent.m_state), m_lua(parent.m_lua), m_top(lua_gettop(m_lua))
{
    lua_checkstack(m_lua, 3);
    // push adds one value in every case, nil for a parent that is no table or an unbound key, so
    // the slot is m_top + 1.
    parent.push(key);
    m_index = m_top + 1;
    m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
}

LuaTableView::LuaTableView(const LuaTableView& parent, const std::string& key)
    : m_state(parent.m_state), m_lua(parent.m_lua), m_top(lua_gettop(m_lua))
{
    lua_checkstack(m_lua, 3);
    if (parent.m_table) {
        lua_pushlstring(m_lua, key.data(), key.size());
        lua_rawget(m_lua, parent.m_index);
    } else {
        lua_pushnil(m_lua);
    }
    m_index = m_top + 1;
    m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
}

LuaTable LuaTableView::table() const
{
    return m_table ? m_state->toTable(m_index) : LuaTable();
}

bool LuaTableView::readString(float& out) const
{
    // out is written only after this test, which lets numberOr keep its fallback.
    if (!detail::isNumber(m_lua, -1))
        return false;
    out = detail::toFloat(detail::toNumber(m_lua, -1));
    return true;
}

} // namespace lua
