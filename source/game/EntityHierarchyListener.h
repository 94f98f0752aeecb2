#pragma once

namespace game {

class Entity;

// Told when an entity enters or leaves the hierarchy order, after the renumbering.
class EntityHierarchyListener
{
public:
    virtual void attachEntity(Entity* entity) = 0;
    virtual void detachEntity(Entity* entity) = 0;
};

} // namespace game
