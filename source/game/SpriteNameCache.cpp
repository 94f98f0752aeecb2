#include "game/SpriteNameCache.h"

#include <algorithm>
#include <string_view>

namespace game {

SpriteNameCache::SpriteNameCache(lua_State* lua, const Resources& resources)
    : m_lua(lua), m_resources(resources), m_slots(new Slot[kSlots]()), m_version(resources.spriteNamesVersion())
{
}

SpriteNameCache::~SpriteNameCache() = default;

const Resources::SpriteEntry* SpriteNameCache::miss(lua_State* lua, int pos, const char* key, size_t slot)
{
    if (m_count >= kMaxNames) {
        clear();
        slot = slotOf(key);
    }
    // Up to the first zero byte, as a name has always been read.
    const Resources::SpriteEntry* entry = m_resources.findSpriteEntry(std::string_view(key));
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
    while (m_slots[slot].key)
        slot = (slot + 1) & (kSlots - 1);
    m_slots[slot] = Slot{key, entry};
    ++m_count;
    return entry;
}

void SpriteNameCache::clear()
{
    std::fill(m_slots.get(), m_slots.get() + kSlots, Slot{nullptr, nullptr});
    m_count = 0;
    m_held.reset();
    m_version = m_resources.spriteNamesVersion();
}

} // namespace game
