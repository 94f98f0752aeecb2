/*
 * Binds a reference to the presence record its entity shares, or to none for null.
 */
#include "game/EntityRef.h"

#include "game/Entity.h"

namespace game {

EntityRef::EntityRef(Entity* entity) : m_presence(entity ? entity->presence() : nullptr) {}

EntityRef& EntityRef::operator=(Entity* entity)
{
    m_presence = entity ? entity->presence() : nullptr;
    return *this;
}

} // namespace game
