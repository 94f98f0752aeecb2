#pragma once

#include "game/Resources.h"
#include "game/Sprite.h"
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
    // What a name draws, in one cache line: the registry's entry and, for a sprite, a
    // copy of its draw data. The copy stays true while the entry does: a sprite's draw
    // data never changes, and it leaves the registry only with a change of names.
    struct alignas(64) Entry
    {
        Resources::SpriteRef ref;
        // Meaningful for a sprite only.
        Sprite::DrawData sprite;
    };

    // lua: the interpreter's main thread, which outlives the cache.
    SpriteNameCache(lua_State* lua, const Resources& resources);
    ~SpriteNameCache();
    SpriteNameCache(const SpriteNameCache&) = delete;
    SpriteNameCache& operator=(const SpriteNameCache&) = delete;

    // What the string at pos of lua names (the caller checked it is a string); kind 0
    // for a name the registry does not hold. Valid until the next find.
    const Entry& find(lua_State* lua, int pos)
    {
        if (m_version != m_resources.spriteNamesVersion())
            clear();
        const char* key = lua_tolstring(lua, pos, nullptr);
        for (size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            const char* k = m_keys[i];
            if (k == key)
                return m_entries[i];
            if (!k)
                return miss(lua, pos, key);
        }
    }

    int size() const { return m_count; }

private:
    // Slots at first, and the most: past half of those the cache starts again.
    static constexpr size_t kFirstSlots = 128;
    static constexpr size_t kMostSlots = 16384;

    size_t slotOf(const char* key) const { return size_t((uintptr_t(key) * 0x9E3779B97F4A7C15ull) >> 40) & m_mask; }

    const Entry& miss(lua_State* lua, int pos, const char* key);
    size_t insert(const char* key, const Entry& entry);
    void clear();

    lua_State* m_lua;
    const Resources& m_resources;
    // Keys apart from their entries, so that a probe reads few cache lines.
    std::vector<const char*> m_keys;
    std::vector<Entry> m_entries;
    size_t m_mask;
    // The answer for a name that is not kept.
    Entry m_unkept{};
    // Keys to true, for every cached string.
    lua::detail::Ref m_held;
    unsigned m_version;
    int m_count = 0;
};

static_assert(sizeof(SpriteNameCache::Entry) == 64);

} // namespace game
