#include "lua/LuaTableView.h"

#include "lua/LuaKey.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaState.h"

#include <lua.hpp>

#include <cmath>

namespace lua {

LuaTableView::LuaTableView(LuaState* state, const LuaTable& table)
    : m_state(state), m_lua(state->getLuaState()), m_top(lua_gettop(m_lua))
{
    // The view, and a key and a value above it.
    lua_checkstack(m_lua, 3);
    LuaState::pushTable(m_lua, &table);
    m_index = m_top + 1;
    m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
}

LuaTableView::LuaTableView(const LuaTableView& parent, const LuaKey& key)
    : m_state(parent.m_state), m_lua(parent.m_lua), m_top(lua_gettop(m_lua))
{
    lua_checkstack(m_lua, 3);
    parent.push(key);
    m_index = m_top + 1;
    m_table = lua_type(m_lua, m_index) == LUA_TTABLE;
}

LuaTableView::~LuaTableView()
{
    lua_settop(m_lua, m_top);
}

LuaTable LuaTableView::table() const
{
    return m_table ? m_state->toTable(m_index) : LuaTable();
}

namespace {

void pushKey(lua_State* lua, const LuaKey& key)
{
    if (key.bound())
        lua_rawgeti(lua, LUA_REGISTRYINDEX, key.ref());
    else
        lua_pushnil(lua);
}

} // namespace

void LuaTableView::push(const LuaKey& key) const
{
    if (!m_table) {
        lua_pushnil(m_lua);
        return;
    }
    pushKey(m_lua, key);
    lua_rawget(m_lua, m_index);
}

int LuaTableView::type(const LuaKey& key) const
{
    push(key);
    const int type = lua_type(m_lua, -1);
    lua_pop(m_lua, 1);
    return type;
}

bool LuaTableView::isTrue(const LuaKey& key) const
{
    push(key);
    const bool value = lua_type(m_lua, -1) == LUA_TBOOLEAN && lua_toboolean(m_lua, -1);
    lua_pop(m_lua, 1);
    return value;
}

bool LuaTableView::isNumber(const LuaKey& key) const
{
    push(key);
    const bool value = detail::isNumber(m_lua, -1);
    lua_pop(m_lua, 1);
    return value;
}

float LuaTableView::getNumber(const LuaKey& key) const
{
    push(key);
    const float value = detail::toFloat(detail::toNumber(m_lua, -1));
    lua_pop(m_lua, 1);
    return value;
}

bool LuaTableView::number(const LuaKey& key, float& out) const
{
    push(key);
    const int type = lua_type(m_lua, -1);
    bool is = type == LUA_TNUMBER;
    if (is)
        out = detail::toFloat(lua_tonumber(m_lua, -1));
    else if (type == LUA_TSTRING && (is = detail::isNumber(m_lua, -1)))
        out = detail::toFloat(detail::toNumber(m_lua, -1));
    lua_pop(m_lua, 1);
    return is;
}

void LuaTableView::setNumber(const LuaKey& key, float value)
{
    if (!m_table)
        return;
    pushKey(m_lua, key);
    lua_pushnumber(m_lua, value);
    lua_rawset(m_lua, m_index);
}

void LuaTableView::updateNumber(const LuaKey& key, float value)
{
    if (!m_table)
        return;
    push(key);
    const double stored = value;
    const double old = lua_type(m_lua, -1) == LUA_TNUMBER ? lua_tonumber(m_lua, -1) : std::nan("");
    lua_pop(m_lua, 1);
    const bool same = old == stored && std::signbit(old) == std::signbit(stored);
    if (!same)
        setNumber(key, value);
}

void LuaTableView::setBoolean(const LuaKey& key, bool value)
{
    if (!m_table)
        return;
    pushKey(m_lua, key);
    lua_pushboolean(m_lua, value);
    lua_rawset(m_lua, m_index);
}

} // namespace lua
