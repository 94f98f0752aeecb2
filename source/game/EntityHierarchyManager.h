#pragma once

#include <unordered_map>
#include <vector>

namespace game {

class Entity;
class EntityHierarchyListener;

// The attached entities in depth-first pre-order; an entity's index is its
// hierarchy position.
class EntityHierarchyManager
{
public:
    using EntityList = std::vector<Entity*>;

    // Duplicates are kept: a listener registered twice is told twice. One registered
    // during a notice hears it too.
    void registerHierachyListener(EntityHierarchyListener* listener);
    // Every occurrence goes; during a notice it is only skipped from then on, so the
    // others keep their turn.
    void unregisterHierachyListener(EntityHierarchyListener* listener);

    void attachEntity(Entity* entity);
    void detachEntity(Entity* entity);

    // The last entity of entity's subtree in pre-order before stop.
    static Entity* getLast(Entity* entity, Entity* stop);
    // The pre-order predecessor in the whole tree, null for a root.
    static Entity* getPrevious(Entity* entity);
    EntityList::iterator getInsertPosition(Entity* previous);
    EntityList::iterator getRemovePosition(Entity* entity);
    void setHierarchyPositions(unsigned int from);

    const EntityList& entities() const noexcept { return m_entities; }

private:
    template <class F>
    void notify(F&& f);
    bool atPosition(const Entity* entity) const noexcept;
    // The first occurrence of entity, or the end.
    EntityList::iterator find(Entity* entity);

    EntityList m_entities;
    // How often each listed entity is listed.
    std::unordered_map<const Entity*, unsigned int> m_listed;
    // Null where a listener left during a notice, until the outermost notice ends.
    std::vector<EntityHierarchyListener*> m_listeners;
    int m_notifying = 0;
};

} // namespace game
