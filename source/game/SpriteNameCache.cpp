#include "game/SpriteNameCache.h"

#include <algorithm>
#include <string_view>

namespace game {

SpriteNameCache::SpriteNameCache(lua_State* lua, const Resources& resources)
    : m_lua(lua), m_resources(resources), m_keys(kFirstSlots, nullptr), m_entries(kFirstSlots),
      m_mask(kFirstSlots - 1), m_version(resources.spriteNamesVersion())
{
}

SpriteNameCache::~SpriteNameCache() = default;

const SpriteNameCache::Entry& SpriteNameCache::miss(lua_State* lua, int pos, const char* key)
{
    Entry entry{};
    // Up to the first zero byte, as a name has always been read.
    entry.ref = m_resources.findSpriteRef(std::string_view(key));
    if (entry.ref.kind == Resources::SpriteEntry::SPRITE)
        entry.sprite = static_cast<const Sprite*>(entry.ref.object)->getDrawData();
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
    if (size_t(m_count + 1) * 2 > m_keys.size()) {
        if (m_keys.size() < kMostSlots) {
            std::vector<const char*> oldKeys(m_keys.size() * 2, nullptr);
            std::vector<Entry> oldEntries(m_keys.size() * 2);
            oldKeys.swap(m_keys);
            oldEntries.swap(m_entries);
            m_mask = m_keys.size() - 1;
            m_count = 0;
            for (size_t i = 0; i < oldKeys.size(); ++i)
                if (oldKeys[i])
                    insert(oldKeys[i], oldEntries[i]);
        } else {
            // Names made afresh all the time: start again rather than grow without end.
            clear();
            m_unkept = entry;
            return m_unkept;
        }
    }
    return m_entries[insert(key, entry)];
}

size_t SpriteNameCache::insert(const char* key, const Entry& entry)
{
    size_t i = slotOf(key);
    while (m_keys[i])
        i = (i + 1) & m_mask;
    m_keys[i] = key;
    m_entries[i] = entry;
    ++m_count;
    return i;
}

void SpriteNameCache::clear()
{
    std::fill(m_keys.begin(), m_keys.end(), nullptr);
    m_count = 0;
    m_held.reset();
    m_version = m_resources.spriteNamesVersion();
}

} // namespace game
