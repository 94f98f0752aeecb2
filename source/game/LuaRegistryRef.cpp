/*
 * Holds Lua values through registry references and learns when their interpreter has closed, so
 * that a late release does not touch a dead state. An anchor in the registry leads to the
 * interpreter's cell, and its finaliser clears the cell's thread at the close. Copies of a
 * reference share one Holder, which frees the registry slot only while that thread is set.
 */
#include "game/LuaRegistryRef.h"

#include <lua.hpp>

namespace game {

namespace detail {

namespace {

// Just the address matters: as a light userdata key it cannot clash with luaL_ref's integer keys
// or with string keys.
const char s_anchorKey = 0;

// The anchor's finaliser, run when the interpreter closes.
int closeInterpreter(lua_State* lua)
{
    auto** slot = static_cast<LuaInterpreter**>(lua_touserdata(lua, 1));
    if (slot && *slot) {
        LuaInterpreter* cell = *slot;
        *slot = nullptr;
        // Cleared before the release, because Holders may keep the cell beyond the close and read
        // a null thread as closed.
        cell->thread = nullptr;
        cell->release();
    }
    return 0;
}

} // namespace

LuaInterpreter* luaInterpreter(lua_State* lua)
{
    void* key = const_cast<char*>(&s_anchorKey);
    lua_pushlightuserdata(lua, key);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    if (lua_istable(lua, -1)) {
        lua_rawgeti(lua, -1, 1);
        auto** slot = static_cast<LuaInterpreter**>(lua_touserdata(lua, -1));
        // The finaliser empties the slot, so a lookup after it has run gives null, not a released
        // cell.
        LuaInterpreter* cell = slot ? *slot : nullptr;
        lua_pop(lua, 2);
        return cell;
    }
    lua_pop(lua, 1);
    // {finalised anchor, thread}: the thread lives exactly as long as the registry.
    lua_pushlightuserdata(lua, key);
    lua_createtable(lua, 2, 0);
    auto** slot = static_cast<LuaInterpreter**>(lua_newuserdata(lua, sizeof(LuaInterpreter*)));
    *slot = nullptr;
    lua_createtable(lua, 0, 1);
    lua_pushcfunction(lua, &closeInterpreter);
    lua_setfield(lua, -2, "__gc");
    lua_setmetatable(lua, -2);
    lua_rawseti(lua, -2, 1);
    lua_State* thread = lua_newthread(lua);
    lua_rawseti(lua, -2, 2);
    lua_rawset(lua, LUA_REGISTRYINDEX);
    auto* cell = new LuaInterpreter();
    cell->thread = thread;
    // This reference belongs to the anchor and is given back in closeInterpreter.
    cell->addReference();
    *slot = cell;
    return cell;
}

} // namespace detail

struct LuaRegistryRef::Holder : public lang::Object
{
    Holder(detail::LuaInterpreter* i, int r) : interpreter(i), ref(r) {}
    ~Holder() override
    {
        if (interpreter && interpreter->thread)
            luaL_unref(interpreter->thread, LUA_REGISTRYINDEX, ref);
    }

    lang::Ptr<detail::LuaInterpreter> interpreter;
    int ref;
};

// A negative ref, such as LUA_NOREF or LUA_REFNIL, also names no interpreter, so nothing is
// released for it.
LuaRegistryRef::LuaRegistryRef(lua_State* lua, int ref)
    : m_holder(new Holder(lua && ref >= 0 ? detail::luaInterpreter(lua) : nullptr, ref))
{
}

LuaRegistryRef::LuaRegistryRef(const LuaRegistryRef& other) = default;
LuaRegistryRef::LuaRegistryRef(LuaRegistryRef&& other) noexcept = default;
LuaRegistryRef& LuaRegistryRef::operator=(const LuaRegistryRef& other) = default;
LuaRegistryRef& LuaRegistryRef::operator=(LuaRegistryRef&& other) noexcept = default;
LuaRegistryRef::~LuaRegistryRef() = default;

int LuaRegistryRef::id() const noexcept
{
    return m_holder ? m_holder->ref : LUA_NOREF;
}

const detail::LuaInterpreter* LuaRegistryRef::interpreter() const noexcept
{
    return m_holder ? m_holder->interpreter.ptr() : nullptr;
}

bool LuaRegistryRef::usableIn(const detail::LuaInterpreter* current) const noexcept
{
    if (!m_holder || !current)
        return false;
    return !m_holder->interpreter || m_holder->interpreter.ptr() == current;
}

void LuaRegistryRef::push(lua_State* lua) const
{
    lua_rawgeti(lua, LUA_REGISTRYINDEX, id());
}

void LuaRegistryRef::replace(lua_State* lua)
{
    if (!m_holder) {
        lua_pop(lua, 1);
        return;
    }
    // A reference of no named interpreter was taken in the one it is used through.
    lua_State* owner = m_holder->interpreter ? m_holder->interpreter->thread : lua;
    if (owner)
        luaL_unref(owner, LUA_REGISTRYINDEX, m_holder->ref);
    // The Holder keeps its interpreter, so lua must belong to that one. Every copy sees the new
    // id, as they share the Holder.
    m_holder->ref = luaL_ref(lua, LUA_REGISTRYINDEX);
}

} // namespace game
