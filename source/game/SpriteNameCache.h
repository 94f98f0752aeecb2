#pragma once

#include "game/Resources.h"
#include "lua/LuaRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

namespace game {

// Sprite names that scripts draw by, resolved once per interned Lua string: a script
// passes the same string object every frame, so its address is the key. Every cached
// string is held by a table of the cache, so no other string can take its address
// while it is cached. Everything is dropped when the registry's names change.
class SpriteNameCache
{
public:
    // lua: the interpreter's main thread, which outlives the cache.
    SpriteNameCache(lua_State* lua, const Resources& resources);
    ~SpriteNameCache();
    SpriteNameCache(const SpriteNameCache&) = delete;
    SpriteNameCache& operator=(const SpriteNameCache&) = delete;

    // What the string at pos of lua names (the caller checked it is a string); kind 0
    // for a name the registry does not hold.
    Resources::SpriteRef find(lua_State* lua, int pos)
    {
        if (m_version != m_resources.spriteNamesVersion())
            clear();
        const char* key = lua_tolstring(lua, pos, nullptr);
        for (size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.key == key)
                return s.sprite;
            if (!s.key)
                return miss(lua, pos, key);
        }
    }

    int size() const { return m_count; }

private:
    struct Slot
    {
        const char* key;
        Resources::SpriteRef sprite;
    };

    // Slots at first, and the most: past half of those the cache starts again.
    static constexpr size_t kFirstSlots = 128;
    static constexpr size_t kMostSlots = 16384;

    size_t slotOf(const char* key) const { return size_t((uintptr_t(key) * 0x9E3779B97F4A7C15ull) >> 40) & m_mask; }

    Resources::SpriteRef miss(lua_State* lua, int pos, const char* key);
    void insert(const char* key, Resources::SpriteRef sprite);
    void clear();

    lua_State* m_lua;
    const Resources& m_resources;
    std::vector<Slot> m_slots;
    size_t m_mask;
    // Keys to true, for every cached string.
    lua::detail::Ref m_held;
    unsigned m_version;
    int m_count = 0;
};

} // namespace game
