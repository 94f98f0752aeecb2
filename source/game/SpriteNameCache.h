#pragma once

#include "game/Resources.h"
#include "lua/LuaRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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

    // The entry for the string at pos of lua (the caller checked it is a string),
    // null for a name the registry does not hold.
    const Resources::SpriteEntry* find(lua_State* lua, int pos)
    {
        if (m_version != m_resources.spriteNamesVersion())
            clear();
        const char* key = lua_tolstring(lua, pos, nullptr);
        for (size_t i = slotOf(key);; i = (i + 1) & (kSlots - 1)) {
            const Slot& s = m_slots[i];
            if (s.key == key)
                return s.entry;
            if (!s.key)
                return miss(lua, pos, key, i);
        }
    }

    int size() const { return m_count; }

private:
    struct Slot
    {
        const char* key;
        const Resources::SpriteEntry* entry;
    };

    static constexpr size_t kSlots = 1024;
    // Beyond this many names the cache starts again, so probes stay short.
    static constexpr int kMaxNames = int(kSlots / 2);

    static size_t slotOf(const char* key)
    {
        return size_t((uintptr_t(key) * 0x9E3779B97F4A7C15ull) >> 54) & (kSlots - 1);
    }

    const Resources::SpriteEntry* miss(lua_State* lua, int pos, const char* key, size_t slot);
    void clear();

    lua_State* m_lua;
    const Resources& m_resources;
    std::unique_ptr<Slot[]> m_slots;
    // Keys to true, for every cached string.
    lua::detail::Ref m_held;
    unsigned m_version;
    int m_count = 0;
};

} // namespace game
