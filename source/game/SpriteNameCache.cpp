#include "game/SpriteNameCache.h"

#include <algorithm>
#include <string_view>

namespace game {

SpriteNameCache::SpriteNameCache(lua_State* lua, const Resources& resources)
    : m_lua(lua), m_resources(resources), m_slots(kFirstSlots, Slot{nullptr, {}}), m_mask(kFirstSlots - 1),
      m_version(resources.spriteNamesVersion())
{
}

SpriteNameCache::~SpriteNameCache() = default;

Resources::SpriteRef SpriteNameCache::miss(lua_State* lua, int pos, const char* key)
{
    // Up to the first zero byte, as a name has always been read.
    const Resources::SpriteRef sprite = m_resources.findSpriteRef(std::string_view(key));
    // The string is held before its slot is filled: a Lua error here leaves no slot
    // whose string could go.
    if (!m_held.bound()) {
        lua_createtable(lua, 0, 64);
        m_held = lua::detail::Ref::take(m_lua, lua);
    }
    m_held.push(lua);
    lua_pushvalue(lua, pos);
    lua_pushboolean(lua, 1);
    lua_rawset(lua, -3);
    lua_pop(lua, 1);
    if (size_t(m_count + 1) * 2 > m_slots.size()) {
        if (m_slots.size() < kMostSlots) {
            std::vector<Slot> old(m_slots.size() * 2, Slot{nullptr, {}});
            old.swap(m_slots);
            m_mask = m_slots.size() - 1;
            m_count = 0;
            for (const Slot& s : old)
                if (s.key)
                    insert(s.key, s.sprite);
        } else {
            // Names made afresh all the time: start again rather than grow without end.
            clear();
            return sprite;
        }
    }
    insert(key, sprite);
    return sprite;
}

void SpriteNameCache::insert(const char* key, Resources::SpriteRef sprite)
{
    size_t i = slotOf(key);
    while (m_slots[i].key)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{key, sprite};
    ++m_count;
}

void SpriteNameCache::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), Slot{nullptr, {}});
    m_count = 0;
    m_held.reset();
    m_version = m_resources.spriteNamesVersion();
}

} // namespace game
